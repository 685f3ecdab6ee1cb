/*
 * Holds the GLSL sources of the three passes and the helper that turns a vertex and fragment pair
 * into a linked program. The world pass shades meshes and instanced shapes, the fog pass turns the
 * depth of that picture back into ground positions to darken hexes, and the UI pass draws
 * pixel-space triangles through a glyph atlas. World and fog share one set of hex lookup
 * functions, so both agree on which hex a point belongs to. compileProgram runs each source
 * through compileStage, and infoLog fetches the driver's message when a stage or the link fails.
 */
#include "engine/render/Shaders.h"

#include <vector>

namespace engine::render {

namespace shaders {

// uInstanced picks the source of matrix and colour: attributes 2 to 6, which advance per instance,
// or the uniforms. The four vec4 attributes are the matrix's columns, so the instance data must be
// column-major. Normals leave here unnormalised; the fragment stage normalises them.
const char* const WORLD_VERTEX = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
// Stand-in shapes are drawn instanced: a model matrix and a colour per instance.
layout(location = 2) in vec4 iModel0;
layout(location = 3) in vec4 iModel1;
layout(location = 4) in vec4 iModel2;
layout(location = 5) in vec4 iModel3;
layout(location = 6) in vec4 iColor;
uniform bool uInstanced;
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform mat3 uNormalMatrix;
uniform vec4 uColor;
out vec3 vWorld;
out vec3 vNormal;
out vec4 vColor;
void main() {
    mat4 model = uInstanced ? mat4(iModel0, iModel1, iModel2, iModel3) : uModel;
    vec4 world = model * vec4(aPos, 1.0);
    vWorld = world.xyz;
    vNormal = uInstanced ? mat3(model) * aNormal : uNormalMatrix * aNormal;
    vColor = uInstanced ? iColor : uColor;
    gl_Position = uViewProj * world;
}
)";

// Bit maps of 32-bit words, most significant bit first; a hex (x, y) of a map of side t is number
// x + t * y, and a map of b bits per hex holds value v of hex n at bit n * b + v.
#define HEX_MAP_FUNCTIONS                                                                                \
    "uniform float uHexSize;\n"                                                                          \
    "uniform int uMapSize;\n"                                                                            \
    "bool bitAt(usamplerBuffer map, int i) {\n"                                                          \
    "    int word = i >> 5;\n"                                                                           \
    "    if (i < 0 || word >= textureSize(map)) return false;\n"                                         \
    "    uint bits = texelFetch(map, word).r;\n"                                                         \
    "    return (bits & (1u << uint(31 - (i & 31)))) != 0u;\n"                                           \
    "}\n"                                                                                                \
    "/* The odd-r hex under a point of the ground plane; -1 outside the map. */\n"                       \
    "int hexNumber(vec2 p) {\n"                                                                          \
    "    float qf = (p.x * (1.7320508 / 3.0) - p.y / 3.0) / uHexSize;\n"                                 \
    "    float rf = (p.y * 2.0 / 3.0) / uHexSize;\n"                                                     \
    "    float qi = roundEven(qf), ri = roundEven(rf);\n"                                                \
    "    float dq = qf - qi, dr = rf - ri;\n"                                                            \
    "    if (abs(dq) >= abs(dr)) qi += roundEven(dq + dr * 0.5); else ri += roundEven(dq * 0.5 + dr);\n" \
    "    int r = int(ri);\n"                                                                             \
    "    int x = int(qi) + (r >> 1);\n"                                                                  \
    "    if (x < 0 || r < 0 || x >= uMapSize || r >= uMapSize) return -1;\n"                             \
    "    return x + uMapSize * r;\n"                                                                     \
    "}\n"

// bitAt finds a bit by word and offset: humidity value 2 of hex 7 is bit 7 * 5 + 2 = 37, so word
// 1, mask 1 << 26. An index outside the buffer reads as unset. hexNumber rounds skewed coordinates
// and corrects the one with the larger remainder, then shifts x by half the row. With hex size 1
// and map size 10, point (2.598, 1.5) gives q = 1, r = 1, x = 1 + 0 and number 11. In main the
// first humidity bit set wins, uLightCount must not exceed 2, and ground outside the map counts as
// out of sight.
const char* const WORLD_FRAGMENT = "#version 330 core\n" HEX_MAP_FUNCTIONS R"(
in vec3 vWorld;
in vec3 vNormal;
in vec4 vColor;
out vec4 fragColor;
uniform int uMode;          // 0 terrain, 1 water, 2 lit colour, 3 unlit colour (sprites)
uniform vec3 uAmbient;
uniform int uLightCount;
uniform vec3 uLightDir[2];  // towards which the light shines
uniform vec3 uLightColor[2];
uniform bool uHasHumidity;
uniform usamplerBuffer uHumidity;
uniform bool uHasInSight;
uniform usamplerBuffer uInSight;

const vec3 HUMIDITY[5] = vec3[5](vec3(0.86, 0.78, 0.50), vec3(0.74, 0.72, 0.36), vec3(0.52, 0.70, 0.30),
                                 vec3(0.28, 0.60, 0.24), vec3(0.10, 0.42, 0.16));

vec3 lit(vec3 base, vec3 n) {
    vec3 light = uAmbient;
    for (int i = 0; i < uLightCount; ++i) light += uLightColor[i] * abs(dot(n, -uLightDir[i]));
    return base * light;
}

void main() {
    vec3 n = length(vNormal) > 0.0 ? normalize(vNormal) : vec3(0.0, 1.0, 0.0);
    int hex = hexNumber(vWorld.xz);
    vec3 base = vColor.rgb;
    if (uMode == 0) {
        base = vec3(0.55, 0.50, 0.38);
        if (uHasHumidity && hex >= 0)
            for (int v = 0; v < 5; ++v)
                if (bitAt(uHumidity, hex * 5 + v)) { base = HUMIDITY[v]; break; }
        if (vWorld.y < 4.25) base = mix(vec3(0.76, 0.70, 0.50), base, 0.3);  // shore and seabed
    } else if (uMode == 1) {
        base = vec3(0.12, 0.36, 0.62);
    }
    if (uMode == 3) {
        fragColor = vColor;
        return;
    }
    vec3 colour = uMode == 1 ? base * (uAmbient + vec3(0.75)) : lit(base, n);
    if (uMode != 2 && uHasInSight && !(hex >= 0 && bitAt(uInSight, hex))) {
        // Seen before but not in sight now: greyed.
        float grey = dot(colour, vec3(0.3, 0.59, 0.11));
        colour = mix(vec3(grey), colour, 0.25) * 0.6;
    }
    fragColor = vec4(colour, 1.0);
}
)";

// Makes one triangle that covers the view from gl_VertexID alone, so the draw needs three vertices
// and no vertex buffer. IDs 0, 1 and 2 give corners (0,0), (2,0) and (0,2), which land at clip
// positions (-1,-1), (3,-1) and (-1,3). Inside the view vUv runs from 0 to 1.
const char* const FOG_VERTEX = R"(#version 330 core
out vec2 vUv;
void main() {
    vec2 corner = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);
    vUv = corner;
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";

const char* const FOG_FRAGMENT = "#version 330 core\n" HEX_MAP_FUNCTIONS R"(
in vec2 vUv;
out vec4 fragColor;
uniform sampler2D uDepth;
uniform mat4 uInverseViewProj;
uniform usamplerBuffer uSeen;
uniform float uBrightness;
void main() {
    float depth = texture(uDepth, vUv).r;
    float dark = 1.0 - clamp(uBrightness, 0.0, 1.0);
    if (depth < 1.0) {
        vec4 world = uInverseViewProj * vec4(vUv * 2.0 - 1.0, depth * 2.0 - 1.0, 1.0);
        int hex = hexNumber(world.xz / world.w);
        if (hex < 0 || !bitAt(uSeen, hex)) dark = 0.9;  // never seen
    }
    fragColor = vec4(0.02, 0.02, 0.04, dark);
}
)";

// Positions are pixels with y growing upwards: on a 200 by 100 screen, (100, 0) maps to clip (0,
// -1), the middle of the bottom edge.
const char* const UI_VERTEX = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = vec4(aPos / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

// The atlas's red channel is coverage and scales only alpha. A plain quad goes through the same
// lookup, so its uv must point at a fully covered texel to come out solid.
const char* const UI_FRAGMENT = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
out vec4 fragColor;
uniform sampler2D uAtlas;
void main() {
    fragColor = vec4(vColor.rgb, vColor.a * texture(uAtlas, vUv).r);
}
)";

#undef HEX_MAP_FUNCTIONS

}  // namespace shaders

namespace {

// The flag selects the program or shader queries, since GL keeps their logs apart.
std::string infoLog(GLuint object, bool program) {
    GLint length = 0;
    program ? glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length)
            : glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    // The reported length includes the terminating zero and is 0 when there is no log; at least
    // one zeroed byte keeps text.data() a valid C string.
    std::vector<char> text(static_cast<size_t>(length > 1 ? length : 1), '\0');
    program ? glGetProgramInfoLog(object, length, nullptr, text.data())
            : glGetShaderInfoLog(object, length, nullptr, text.data());
    // Built from the pointer, so the string ends at the first zero instead of carrying the
    // terminator along.
    std::string log(text.data());
    while (!log.empty() && (log.back() == '\n' || log.back() == ' ')) log.pop_back();
    return log;
}

// Returns a shader the caller must delete, or 0 with the driver's message in log. The log is
// untouched on success.
GLuint compileStage(GLenum stage, const char* source, std::string& log) {
    GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok == GL_TRUE) return shader;
    // The log belongs to the shader object, so it is read before the deletion.
    log = infoLog(shader, false);
    glDeleteShader(shader);
    return 0;
}

}  // namespace

// The caller owns the returned program. The name serves only to label the message, and error is
// written only on failure. Each failing path deletes the objects made so far.
GLuint compileProgram(const std::string& name, const char* vertexSource, const char* fragmentSource,
                      std::string& error) {
    std::string log;
    GLuint vs = compileStage(GL_VERTEX_SHADER, vertexSource, log);
    if (!vs) {
        error = "shader " + name + " does not compile (vertex stage): " + log;
        return 0;
    }
    GLuint fs = compileStage(GL_FRAGMENT_SHADER, fragmentSource, log);
    if (!fs) {
        glDeleteShader(vs);
        error = "shader " + name + " does not compile (fragment stage): " + log;
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // Deleting an attached shader only marks it; GL frees it once the program goes, so on either
    // outcome of the link nothing more needs releasing here.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        error = "shader " + name + " does not link: " + infoLog(program, true);
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

}  // namespace engine::render
