/*
 * Draws an engine frame into an offscreen framebuffer with OpenGL, to be read back or stretched
 * onto the window afterwards. render() runs the passes in a fixed order: collect() gathers what
 * reaches into the camera's view, drawWorld() sorts and batches it, drawFog() reads the depth that
 * pass left, and drawUi() lays the canvases on top from one vertex list. GPU copies of meshes and
 * compute buffers are cached by the address of their source, stamped with the frame that last used
 * them and dropped when they go unused. Vertex and instance data are compared with the last
 * upload, so an unchanged scene sends nothing again. A GL context must be current from create() to
 * the end of the destructor.
 */
#include "engine/render/Renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "engine/ComputeBuffer.h"
#include "engine/Engine.h"
#include "engine/Light.h"
#include "engine/Material.h"
#include "engine/Mesh.h"
#include "engine/MeshFilter.h"
#include "engine/MeshRenderer.h"
#include "engine/SpriteRenderer.h"
#include "engine/render/FontAtlas.h"
#include "engine/render/Shaders.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"

namespace engine::render {

namespace {

// Texture units: the UI's atlas and the fog's depth on 0, the hex maps above.
constexpr GLint UNIT_HUMIDITY = 1, UNIT_IN_SIGHT = 2, UNIT_SEEN = 3;
// drawWorld uploads both light arrays at this size whatever the number in use, with zeros in the
// unused slots, and sends the real count beside them.
constexpr int MAX_LIGHTS = 2;
// Both the interval between sweeps and the age at which an entry goes, so an unused entry outlives
// its last use by 121 to 240 frames: one last used in frame 119 goes at frame 240, one used in
// frame 120 at frame 360.
constexpr int64_t PRUNE_EVERY_FRAMES = 120;
// The attribute offsets set in create and the values addQuad appends must follow this layout.
constexpr int UI_FLOATS_PER_VERTEX = 8;  // x, y, u, v, r, g, b, a

// Column-major 4 x 4 matrices, as GL takes them.
struct Mat4 {
    // Starts as the identity, which viewProjection relies on: it leaves the bottom row of the view
    // matrix, and of an orthographic projection, as 0, 0, 0, 1.
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Row and column are swapped into column-major storage: the x translation at row 0, column 3
    // is m[12].
    float& at(int row, int col) { return m[col * 4 + row]; }
    float at(int row, int col) const { return m[col * 4 + row]; }
};

// The product a * b, which applies b to a column vector first and a second.
Mat4 multiply(const Mat4& a, const Mat4& b) {
    Mat4 out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += a.at(r, k) * b.at(k, c);
            out.at(r, c) = s;
        }
    return out;
}

// Returns false and leaves out untouched when the matrix has no usable inverse; drawFog then skips
// its pass.
bool invert(const Mat4& in, Mat4& out) {
    // Gauss-Jordan on a copy, with partial pivoting.
    double a[4][8];
    // The right half starts as the identity and goes through the same row steps as the left, so it
    // holds the inverse once the left half has become the identity.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 8; ++c) a[r][c] = c < 4 ? in.at(r, c) : (c - 4 == r ? 1.0 : 0.0);
    for (int c = 0; c < 4; ++c) {
        int pivot = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
        // Even the largest candidate is practically zero here, so the matrix is singular and the
        // division below would blow up.
        if (std::fabs(a[pivot][c]) < 1e-12) return false;
        if (pivot != c)
            for (int k = 0; k < 8; ++k) std::swap(a[c][k], a[pivot][k]);
        // Copied out first, because the loop overwrites a[c][c] on its way along the row; f below
        // is copied for the same reason.
        const double d = a[c][c];
        for (int k = 0; k < 8; ++k) a[c][k] /= d;
        // Clears the column in the rows above the pivot as well as below it, so no back
        // substitution is needed.
        for (int r = 0; r < 4; ++r) {
            if (r == c) continue;
            const double f = a[r][c];
            for (int k = 0; k < 8; ++k) a[r][k] -= f * a[c][k];
        }
    }
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out.at(r, c) = static_cast<float>(a[r][c + 4]);
    return true;
}

// The camera's view and projection, so that a world point lands on the pixel Camera::worldToScreenPoint
// gives for it and at the depth of its distance along the camera's forward axis.
Mat4 viewProjection(const Camera& cam) {
    // Only the rotation and position of the transform enter the view matrix; a scale on the
    // camera's object has no effect.
    const Transform& t = cam.transform();
    const Vector3 right = t.rotation() * Vector3::right, up = t.rotation() * Vector3::up,
                  forward = t.rotation() * Vector3::forward, pos = t.position();
    Mat4 view;
    // Forward is taken as it is, not negated as in the usual GL view matrix, so view-space z grows
    // away from the camera.
    const Vector3 axes[3] = {right, up, forward};
    for (int r = 0; r < 3; ++r) {
        view.at(r, 0) = axes[r].x;
        view.at(r, 1) = axes[r].y;
        view.at(r, 2) = axes[r].z;
        // Minus the camera's position measured along this axis, which puts the camera at the
        // origin of view space.
        view.at(r, 3) = -(axes[r].x * pos.x + axes[r].y * pos.y + axes[r].z * pos.z);
    }
    // The far plane is kept at least 0.01 beyond the near one, since f - n is a divisor in both
    // projections.
    const float n = cam.nearClipPlane, f = std::max(cam.farClipPlane, cam.nearClipPlane + 0.01f);
    // Half the visible height: in world units for an orthographic camera, at distance 1 for a
    // perspective one. The field of view is the full vertical angle in degrees, so 60 gives tan(30
    // degrees), about 0.577.
    const float halfH =
        cam.orthographic ? cam.orthographicSize : std::tan(cam.fieldOfView * 0.5f * 3.14159265f / 180.f);
    const float halfW = halfH * cam.aspect();
    Mat4 proj;
    proj.at(0, 0) = 1.f / halfW;
    proj.at(1, 1) = 1.f / halfH;
    if (cam.orthographic) {
        // Maps the near plane to -1 and the far plane to 1, linearly: with n = 1 and f = 3 the
        // terms are 1 and -2, so z = 1 gives -1 and z = 3 gives 1.
        proj.at(2, 2) = 2.f / (f - n);
        proj.at(2, 3) = -(f + n) / (f - n);
    } else {
        // Also -1 at the near and 1 at the far plane, but after the division by w: with n = 1 and
        // f = 3 the terms are 2 and -3, so z = 1 gives -1 / 1 and z = 3 gives 3 / 3.
        proj.at(2, 2) = (f + n) / (f - n);
        proj.at(2, 3) = -2.f * f * n / (f - n);
        // Makes w the distance along the forward axis, by which GL divides; w = z, not -z, because
        // forward is positive in this view space.
        proj.at(3, 2) = 1.f;
        proj.at(3, 3) = 0.f;
    }
    return multiply(proj, view);
}

// The object's model matrix and the matrix that turns its normals, with an extra uniform scale.
void modelMatrices(const Transform& t, Vector3 extraScale, float* model, float* normal) {
    const Quaternion q = t.rotation();
    const Vector3 l = t.lossyScale();
    const Vector3 s{l.x * extraScale.x, l.y * extraScale.y, l.z * extraScale.z};
    // Each column is a scaled unit axis turned by the rotation, so a point is scaled first, then
    // rotated, then moved by the fourth column.
    const Vector3 cols[3] = {q * Vector3{s.x, 0, 0}, q * Vector3{0, s.y, 0}, q * Vector3{0, 0, s.z}};
    const Vector3 p = t.position();
    for (int c = 0; c < 3; ++c) {
        model[c * 4 + 0] = cols[c].x;
        model[c * 4 + 1] = cols[c].y;
        model[c * 4 + 2] = cols[c].z;
        model[c * 4 + 3] = 0;
    }
    model[12] = p.x, model[13] = p.y, model[14] = p.z, model[15] = 1;
    // Normals take the inverse scale to stay perpendicular to a stretched surface: an axis scaled
    // by 2 gets 0.5. A flattened axis gets 0 instead of an infinite factor. The results are not
    // unit length.
    const float inv[3] = {s.x != 0 ? 1.f / s.x : 0.f, s.y != 0 ? 1.f / s.y : 0.f, s.z != 0 ? 1.f / s.z : 0.f};
    const Vector3 axes[3] = {q * Vector3::right, q * Vector3::up, q * Vector3::forward};
    for (int c = 0; c < 3; ++c) {
        normal[c * 3 + 0] = axes[c].x * inv[c];
        normal[c * 3 + 1] = axes[c].y * inv[c];
        normal[c * 3 + 2] = axes[c].z * inv[c];
    }
}

// Interleaved position and normal.
GLuint uploadVertexArray(const std::vector<float>& vertices, const std::vector<uint32_t>& indices,
                         GLuint& vbo, GLuint& ebo) {
    // The caller gets the buffer names through vbo and ebo, and the vertex array as the result.
    // Indices are 32 bits wide, as the draw calls expect.
    GLuint vao = 0;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), vertices.data(),
                 GL_STATIC_DRAW);
    glGenBuffers(1, &ebo);
    // The vertex array records this binding, so it has to be made while the array is bound and
    // must not be undone before the array is unbound.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)),
                 indices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    // Each vertex is 24 bytes: the position at byte 0 for attribute 0, the normal at byte 12 for
    // attribute 1. The call also ties the attribute to the array buffer bound at this moment.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float),
                          reinterpret_cast<void*>(3 * sizeof(float)));
    glBindVertexArray(0);
    return vao;
}

// Gives a vertex array a buffer of per-instance model matrices and colours (20 floats an instance).
GLuint attachInstanceBuffer(GLuint vao) {
    // The buffer is created without storage; drawWorld and drawShape fill it before an instanced
    // draw.
    GLuint vbo = 0;
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    // Attributes 2 to 5 are the four columns of the model matrix and 6 is the colour, at bytes 0,
    // 16, 32, 48 and 64 of an 80-byte instance. The same order is appended in collect and
    // drawWorld.
    for (GLuint a = 0; a < 5; ++a) {
        glEnableVertexAttribArray(2 + a);
        glVertexAttribPointer(2 + a, 4, GL_FLOAT, GL_FALSE, 20 * sizeof(float),
                              reinterpret_cast<void*>(static_cast<uintptr_t>(a * 4 * sizeof(float))));
        // Steps the attribute once per instance instead of once per vertex.
        glVertexAttribDivisor(2 + a, 1);
    }
    glBindVertexArray(0);
    return vbo;
}

// A unit box standing on the ground plane: x and z in -0.5 .. 0.5, y in 0 .. 1.
GLuint makeBox(int& count, int& vertexCount) {
    // Every face has four vertices of its own, so its normal stays flat up to the edges: 24
    // vertices and 36 indices in all.
    std::vector<float> v;
    std::vector<uint32_t> idx;
    const float faces[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const auto& n : faces) {
        // Two axes spanning the face.
        float a[3] = {n[1] != 0 ? 1.f : 0.f, n[1] == 0 ? 1.f : 0.f, 0};
        // For the two z faces the first axis becomes x; the x faces keep y and the y faces keep x,
        // so it always lies in the face.
        if (n[2] != 0) a[0] = 1, a[1] = 0;
        // The cross product of the normal and the first axis gives the second axis of the face.
        const float b[3] = {n[1] * a[2] - n[2] * a[1], n[2] * a[0] - n[0] * a[2], n[0] * a[1] - n[1] * a[0]};
        const auto base = static_cast<uint32_t>(v.size() / 6);
        // The corners run round the face, (-,-), (+,-), (+,+), (-,+), so that the two triangles
        // below can share the diagonal from corner 0 to corner 2.
        for (int k = 0; k < 4; ++k) {
            const float sa = (k == 1 || k == 2) ? 0.5f : -0.5f, sb = k >= 2 ? 0.5f : -0.5f;
            const float p[3] = {n[0] * 0.5f + a[0] * sa + b[0] * sb, n[1] * 0.5f + a[1] * sa + b[1] * sb,
                                n[2] * 0.5f + a[2] * sa + b[2] * sb};
            // The corners are worked out around the origin; the added 0.5 lifts the box so that it
            // stands on y = 0.
            v.insert(v.end(), {p[0], p[1] + 0.5f, p[2], n[0], n[1], n[2]});
        }
        idx.insert(idx.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    GLuint vbo = 0, ebo = 0;
    count = static_cast<int>(idx.size());
    vertexCount = static_cast<int>(v.size() / 6);
    return uploadVertexArray(v, idx, vbo, ebo);
}

// A cone standing on the ground plane: base radius 0.5, apex at height 1.
GLuint makeCone(int& count, int& vertexCount) {
    // Each side is one triangle with its own copy of the apex, because the apex needs a different
    // normal per side. The cone is open underneath.
    constexpr int SIDES = 12;
    std::vector<float> v;
    std::vector<uint32_t> idx;
    for (int i = 0; i < SIDES; ++i) {
        const float a0 = 6.2831853f * i / SIDES, a1 = 6.2831853f * (i + 1) / SIDES, am = (a0 + a1) * 0.5f;
        // A side that falls 1 while going out 0.5 has its normal along (1, 0.5), which at unit
        // length is 0.894 outwards and 0.447 up. It is taken at the side's middle angle, so each
        // side is shaded flat.
        const float nx = std::cos(am) * 0.894f, ny = 0.447f, nz = std::sin(am) * 0.894f;
        const auto base = static_cast<uint32_t>(v.size() / 6);
        v.insert(v.end(), {0.5f * std::cos(a0), 0, 0.5f * std::sin(a0), nx, ny, nz});
        v.insert(v.end(), {0.5f * std::cos(a1), 0, 0.5f * std::sin(a1), nx, ny, nz});
        v.insert(v.end(), {0, 1, 0, nx, ny, nz});
        idx.insert(idx.end(), {base, base + 1, base + 2});
    }
    GLuint vbo = 0, ebo = 0;
    count = static_cast<int>(idx.size());
    vertexCount = static_cast<int>(v.size() / 6);
    return uploadVertexArray(v, idx, vbo, ebo);
}

// A unit quad in the XY plane, centred, facing -z: where a sprite is drawn.
GLuint makeQuad(int& count, int& vertexCount) {
    // One unit in size, so that the sprite's size passed as a scale in collect gives its extent in
    // world units.
    const std::vector<float> v = {-0.5f, -0.5f, 0, 0, 0, -1, 0.5f,  -0.5f, 0, 0, 0, -1,
                                  0.5f,  0.5f,  0, 0, 0, -1, -0.5f, 0.5f,  0, 0, 0, -1};
    const std::vector<uint32_t> idx = {0, 1, 2, 0, 2, 3};
    GLuint vbo = 0, ebo = 0;
    count = static_cast<int>(idx.size());
    vertexCount = static_cast<int>(v.size() / 6);
    return uploadVertexArray(v, idx, vbo, ebo);
}

// The sphere around a sphere of the given centre and radius in a model's space, in world space: the
// centre moved by the model matrix, the radius grown by the matrix's largest axis.
void worldSphere(const float* model, const float* centre, float radius, Vector3& worldCentre,
                 float& worldRadius) {
    worldCentre = {model[0] * centre[0] + model[4] * centre[1] + model[8] * centre[2] + model[12],
                   model[1] * centre[0] + model[5] * centre[1] + model[9] * centre[2] + model[13],
                   model[2] * centre[0] + model[6] * centre[1] + model[10] * centre[2] + model[14]};
    float axis = 0;
    // Compares squared column lengths and takes one root at the end. The longest axis makes the
    // sphere large enough under uneven scale: a box of radius 0.866 scaled by (1, 2, 1) gets
    // 1.732.
    for (int c = 0; c < 3; ++c)
        axis = std::max(axis, model[c * 4] * model[c * 4] + model[c * 4 + 1] * model[c * 4 + 1] +
                                  model[c * 4 + 2] * model[c * 4 + 2]);
    worldRadius = radius * std::sqrt(axis);
}

}  // namespace

// The camera's view volume as six planes (a, b, c, d) with the inside where a x + b y + c z + d >= 0,
// taken from the rows of the view-projection matrix.
struct Renderer::Frustum {
    float planes[6][4];
    explicit Frustum(const Mat4& vp) {
        // A point is inside the view when x, y and z each lie between -w and w, which gives two
        // planes per axis: w + x >= 0 and w - x >= 0. Row 3 of the matrix yields w, and rows 0 to
        // 2 yield x, y and z.
        for (int axis = 0; axis < 3; ++axis)
            for (int side = 0; side < 2; ++side) {
                float* p = planes[axis * 2 + side];
                const float sign = side == 0 ? 1.f : -1.f;
                for (int c = 0; c < 4; ++c) p[c] = vp.at(3, c) + sign * vp.at(axis, c);
                // With a unit normal the plane's value is a distance in world units, which
                // reaches() can compare with a radius.
                const float len = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
                if (len > 0)
                    for (float& v : planes[axis * 2 + side]) v /= len;
            }
    }
    // Whether any of the sphere lies inside.
    bool reaches(Vector3 c, float r) const {
        // Rejects a sphere only when it lies wholly behind a single plane. One just outside a
        // corner of the volume can still pass, which costs a draw but never drops something
        // visible.
        for (const auto& p : planes)
            if (p[0] * c.x + p[1] * c.y + p[2] * c.z + p[3] < -r) return false;
        return true;
    }
};

// The GPU copy of one mesh, with its sphere for culling. meshFor rebuilds it when the address or
// number of the mesh's vertices, or the number of its indices, no longer matches.
struct Renderer::GpuMesh {
    // Weak, so the cache does not keep a mesh alive, and an entry whose mesh is gone can be told
    // from a new mesh at the same address.
    std::weak_ptr<Mesh> source;
    // Only compared with the mesh's current address, never read through.
    const void* vertexData = nullptr;
    size_t vertexCount = 0, indexCount = 0;
    float centre[3] = {0, 0, 0}, radius = 0;  // a sphere around every vertex, in the mesh's space
    GLuint vao = 0, vbo = 0, ebo = 0;
    // Where the mesh drawn by several renderers of one material is drawn from at once.
    GLuint instanceVbo = 0;
    // The instance data of the group being drawn, and a copy of what instanceVbo holds now; the
    // upload is skipped when they are equal.
    std::vector<float> instances, uploaded;
    int64_t lastSeen = 0;
    // Needs the GL context. GL ignores a name of 0, so a copy that was only partly built can be
    // destroyed too.
    ~GpuMesh() {
        glDeleteVertexArrays(1, &vao);
        glDeleteBuffers(1, &vbo);
        glDeleteBuffers(1, &ebo);
        glDeleteBuffers(1, &instanceVbo);
    }
};

// The GPU copy of a compute buffer, with the texture through which the shaders read it.
struct Renderer::GpuBuffer {
    GLuint buffer = 0, texture = 0;
    // Starts at -1 so that a buffer reporting 0 uploads still differs and gets its first upload.
    int64_t uploads = -1;
    size_t words = 0;
    int64_t lastSeen = 0;
    ~GpuBuffer() {
        glDeleteTextures(1, &texture);
        glDeleteBuffers(1, &buffer);
    }
};

// One mesh renderer in view, for the current frame only. The pointers refer to entries of the
// meshes and looks caches and to the engine's material, so those must stay in place until drawing
// is over.
struct Renderer::DrawItem {
    GpuMesh* mesh = nullptr;
    size_t order = 0;         // of collection, so that sorting keeps it among equals
    size_t materialRank = 0;  // where its material first comes among the frame's items
    // Equal for renderers that share a mesh, which makes it the key that groups them in drawWorld.
    GLuint vao = 0;
    int indexCount = 0, vertexCount = 0;
    float model[16];
    float normal[9];
    const Material* material = nullptr;
    const MaterialLook* look = nullptr;
};

struct Renderer::Programs {
    GLuint world = 0, fog = 0, ui = 0;
    struct {
        // create() fills these structs by position, so a new field must be added at the same place
        // in its initialiser.
        GLint model, viewProj, normal, mode, color, ambient, lightCount, lightDir, lightColor, hasHumidity,
            humidity, hasInSight, inSight, hexSize, mapSize, instanced;
    } w{};
    struct {
        GLint depth, inverse, seen, brightness, hexSize, mapSize;
    } f{};
    struct {
        GLint screen, atlas;
    } u{};
    ~Programs() {
        glDeleteProgram(world);
        glDeleteProgram(fog);
        glDeleteProgram(ui);
    }
};

std::string Renderer::defaultFontFile() {
    return RENDER_FONT_FILE;
}

// Returns null on failure, with error handed to the step that failed to describe it. Later steps
// rely on earlier ones: uniform locations need linked programs, and the instance buffers need the
// shapes' vertex arrays.
std::unique_ptr<Renderer> Renderer::create(const std::string& fontFile, std::string& error) {
    std::unique_ptr<Renderer> r(new Renderer());
    r->programs = std::make_unique<Programs>();
    Programs& p = *r->programs;
    p.world = compileProgram("world", shaders::WORLD_VERTEX, shaders::WORLD_FRAGMENT, error);
    if (!p.world) return nullptr;
    p.fog = compileProgram("fog of war", shaders::FOG_VERTEX, shaders::FOG_FRAGMENT, error);
    if (!p.fog) return nullptr;
    p.ui = compileProgram("ui", shaders::UI_VERTEX, shaders::UI_FRAGMENT, error);
    if (!p.ui) return nullptr;
    r->font = FontAtlas::load(fontFile, error);
    if (!r->font) return nullptr;

    const auto loc = [](GLuint prog, const char* name) { return glGetUniformLocation(prog, name); };
    // A uniform the linked program does not use yields -1, which the glUniform calls ignore.
    p.w = {loc(p.world, "uModel"),       loc(p.world, "uViewProj"), loc(p.world, "uNormalMatrix"),
           loc(p.world, "uMode"),        loc(p.world, "uColor"),    loc(p.world, "uAmbient"),
           loc(p.world, "uLightCount"),  loc(p.world, "uLightDir"), loc(p.world, "uLightColor"),
           loc(p.world, "uHasHumidity"), loc(p.world, "uHumidity"), loc(p.world, "uHasInSight"),
           loc(p.world, "uInSight"),     loc(p.world, "uHexSize"),  loc(p.world, "uMapSize"),
           loc(p.world, "uInstanced")};
    p.f = {loc(p.fog, "uDepth"),      loc(p.fog, "uInverseViewProj"), loc(p.fog, "uSeen"),
           loc(p.fog, "uBrightness"), loc(p.fog, "uHexSize"),         loc(p.fog, "uMapSize")};
    p.u = {loc(p.ui, "uScreen"), loc(p.ui, "uAtlas")};

    // A one-word zero map stands in for a map that is not bound.
    const uint32_t zero = 0;
    glGenBuffers(1, &r->emptyBuffer);
    glBindBuffer(GL_TEXTURE_BUFFER, r->emptyBuffer);
    glBufferData(GL_TEXTURE_BUFFER, sizeof zero, &zero, GL_STATIC_DRAW);
    glGenTextures(1, &r->emptyBufferTexture);
    glBindTexture(GL_TEXTURE_BUFFER, r->emptyBufferTexture);
    // The same format as bufferTexture gives the real maps, so the shader's samplers can read
    // either.
    glTexBuffer(GL_TEXTURE_BUFFER, GL_R32UI, r->emptyBuffer);

    r->box.vao = makeBox(r->box.indexCount, r->box.vertexCount);
    r->cone.vao = makeCone(r->cone.indexCount, r->cone.vertexCount);
    r->sprite.vao = makeQuad(r->sprite.indexCount, r->sprite.vertexCount);
    // Spheres around the unit shapes: the box and the cone stand on the ground plane, the quad is centred.
    r->box.middleY = r->cone.middleY = 0.5f;
    // From the middle of the box to a corner: sqrt(0.25 + 0.25 + 0.25), about 0.866.
    r->box.radius = std::sqrt(0.75f);
    // From half the cone's height to its base rim: sqrt(0.25 + 0.25), about 0.707; the apex is
    // only 0.5 away.
    r->cone.radius = std::sqrt(0.5f);
    r->sprite.radius = std::sqrt(0.5f);
    for (Shape* shape : {&r->box, &r->cone, &r->sprite}) {
        shape->instanceVbo = attachInstanceBuffer(shape->vao);
        // Room for 4096 instances of 20 floats, so that an ordinary frame does not reallocate;
        // more still fit by growing.
        shape->instances.reserve(20 * 4096);
        shape->uploaded.reserve(20 * 4096);
    }
    r->fogMaterial = MaterialLook::FOG_MATERIAL;
    // Has no attributes: drawFog passes no vertex data, but a core profile draws nothing without a
    // vertex array bound.
    glGenVertexArrays(1, &r->fogVao);
    glGenVertexArrays(1, &r->uiVao);
    glGenBuffers(1, &r->uiVbo);
    glBindVertexArray(r->uiVao);
    glBindBuffer(GL_ARRAY_BUFFER, r->uiVbo);
    // 32 bytes a vertex: position at byte 0, texture coordinates at 8, colour at 16.
    constexpr GLsizei stride = UI_FLOATS_PER_VERTEX * sizeof(float);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(2 * sizeof(float)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(4 * sizeof(float)));
    glBindVertexArray(0);

    // Capacity kept from frame to frame, since the lists are cleared and not freed. 64 * 1024 UI
    // floats are 8192 vertices, or 1365 quads of six.
    r->drawItems.reserve(4096);
    r->materialOrder.reserve(64);
    r->uiVertices.reserve(64 * 1024);
    r->uiUploaded.reserve(64 * 1024);
    r->canvasOrder.reserve(64);
    r->meshes.reserve(1024);
    r->buffers.reserve(64);
    r->looks.reserve(256);
    return r;
}

Renderer::~Renderer() {
    // The caches and the font go first, and the programs go with the other members after this
    // body, so the context has to outlive the whole destructor.
    meshes.clear();
    buffers.clear();
    font.reset();
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &colorTexture);
    glDeleteTextures(1, &depthTexture);
    glDeleteTextures(1, &emptyBufferTexture);
    glDeleteBuffers(1, &emptyBuffer);
    for (Shape* shape : {&box, &cone, &sprite}) {
        glDeleteVertexArrays(1, &shape->vao);
        glDeleteBuffers(1, &shape->instanceVbo);
    }
    glDeleteVertexArrays(1, &fogVao);
    glDeleteVertexArrays(1, &uiVao);
    glDeleteBuffers(1, &uiVbo);
}

void Renderer::resize(int w, int h) {
    // The usual case in each frame; textures are reallocated only when the size changes or on the
    // first call.
    if (w == fbWidth && h == fbHeight && framebuffer) return;
    fbWidth = w;
    fbHeight = h;
    if (!framebuffer) glGenFramebuffers(1, &framebuffer);
    if (!colorTexture) glGenTextures(1, &colorTexture);
    if (!depthTexture) glGenTextures(1, &depthTexture);
    glBindTexture(GL_TEXTURE_2D, colorTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // The default minifying filter wants mipmaps, without which the texture would be incomplete
    // and could not be sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, depthTexture);
    // A texture and not a renderbuffer, because drawFog samples the depth after the world is
    // drawn.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, w, h, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colorTexture, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depthTexture, 0);
}

// Cached by address, with a null material as a key of its own. The look is derived from the
// material's name on first sight only.
const MaterialLook& Renderer::lookOf(const Material* material) {
    auto it = looks.find(material);
    if (it != looks.end()) return it->second;
    MaterialLook look = material ? MaterialLook::of(material->name()) : MaterialLook{};
    if (!material) look.shape = MaterialLook::Shape::NONE;  // a renderer without a material shows no stand-in
    return looks.emplace(material, look).first->second;
}

Renderer::GpuMesh* Renderer::meshFor(const std::shared_ptr<Mesh>& mesh) {
    auto& slot = meshes[mesh.get()];
    GpuMesh* g = slot.get();
    // The address alone does not prove it is the same mesh, as a new one can be allocated where an
    // old one was freed; the weak pointer settles that.
    const bool same = g && !g->source.expired() && g->source.lock() == mesh &&
                      g->vertexData == mesh->vertices.data() && g->vertexCount == mesh->vertices.size() &&
                      g->indexCount == mesh->triangles.size();
    if (!same) {
        // Replacing the entry destroys the old copy and its GL objects.
        slot = std::make_unique<GpuMesh>();
        g = slot.get();
        g->source = mesh;
        g->vertexData = mesh->vertices.data();
        g->vertexCount = mesh->vertices.size();
        g->indexCount = mesh->triangles.size();
        // Normals count only when there is one per vertex; otherwise every vertex gets an upward
        // one.
        const bool hasNormals = mesh->normals.size() == mesh->vertices.size();
        Vector3 lo = mesh->vertices.empty() ? Vector3::zero : mesh->vertices.front(), hi = lo;
        for (const Vector3& p : mesh->vertices) {
            lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
            hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
        }
        // The sphere is centred on the middle of the bounding box and reaches to the farthest
        // vertex. Vertices at x = 0 and x = 4 on one line give centre 2 and radius 2. An empty
        // mesh gives radius 0.
        const Vector3 mid = (lo + hi) * 0.5f;
        g->centre[0] = mid.x, g->centre[1] = mid.y, g->centre[2] = mid.z;
        float far2 = 0;
        for (const Vector3& p : mesh->vertices) far2 = std::max(far2, (p - mid).sqrMagnitude());
        g->radius = std::sqrt(far2);
        std::vector<float> v;
        v.reserve(mesh->vertices.size() * 6);
        for (size_t i = 0; i < mesh->vertices.size(); ++i) {
            const Vector3 p = mesh->vertices[i], n = hasNormals ? mesh->normals[i] : Vector3::up;
            v.insert(v.end(), {p.x, p.y, p.z, n.x, n.y, n.z});
        }
        std::vector<uint32_t> idx;
        idx.reserve(mesh->triangles.size());
        // An index that is negative or past the last vertex becomes 0, so the GPU does not read
        // beyond the vertex buffer.
        for (int32_t t : mesh->triangles)
            idx.push_back(t >= 0 && static_cast<size_t>(t) < mesh->vertices.size() ? static_cast<uint32_t>(t)
                                                                                   : 0u);
        g->vao = uploadVertexArray(v, idx, g->vbo, g->ebo);
        g->instanceVbo = attachInstanceBuffer(g->vao);
        ++counters.meshUploads;
    }
    // Keeps the entry from being pruned in render().
    g->lastSeen = frameNumber;
    return g;
}

GLuint Renderer::bufferTexture(const ComputeBuffer* buffer) {
    // 0 means that there is no map: drawWorld then binds the zero map and clears the shader's
    // flag, and drawFog skips its pass.
    if (!buffer || buffer->isReleased() || buffer->count() == 0) return 0;
    auto& slot = buffers[buffer];
    if (!slot) {
        slot = std::make_unique<GpuBuffer>();
        glGenBuffers(1, &slot->buffer);
        glGenTextures(1, &slot->texture);
    }
    GpuBuffer& g = *slot;
    // A new upload count or a new size means the CPU data moved on since the last copy.
    if (g.uploads != buffer->uploadCount() || g.words != buffer->count()) {
        glBindBuffer(GL_TEXTURE_BUFFER, g.buffer);
        glBufferData(GL_TEXTURE_BUFFER, static_cast<GLsizeiptr>(buffer->count() * ComputeBuffer::STRIDE),
                     buffer->data().data(), GL_DYNAMIC_DRAW);
        // This lands on whichever texture unit is active, so callers fetch all their textures
        // first and bind them to their units afterwards.
        glBindTexture(GL_TEXTURE_BUFFER, g.texture);
        glTexBuffer(GL_TEXTURE_BUFFER, GL_R32UI, g.buffer);
        g.uploads = buffer->uploadCount();
        g.words = buffer->count();
        ++counters.bufferUploads;
    }
    g.lastSeen = frameNumber;
    return g.texture;
}

// Fills drawItems and the three shapes' instance lists, which drawWorld has just cleared. The
// casts below rely on each drawn list holding only components of its kind.
void Renderer::collect(Engine& eng, const Frustum& view) {
    // Adds a stand-in shape's instance when its sphere reaches into the view.
    const auto addInstance = [&](Shape& shape, const Transform& t, Vector3 scale, const Color& c) {
        float model[16], normal[9];
        modelMatrices(t, scale, model, normal);
        const float middle[3] = {0.f, shape.middleY, 0.f};
        Vector3 at;
        float radius = 0;
        worldSphere(model, middle, shape.radius, at, radius);
        if (!view.reaches(at, radius)) {
            ++counters.culled;
            return;
        }
        // 16 matrix floats and 4 colour floats, the layout attachInstanceBuffer describes.
        shape.instances.insert(shape.instances.end(), model, model + 16);
        shape.instances.insert(shape.instances.end(), {c.r, c.g, c.b, c.a});
    };
    for (Component* c : eng.drawnList(Engine::Drawn::SPRITE)) {
        const auto* s = static_cast<const SpriteRenderer*>(c);
        if (!s->isActiveAndEnabled()) continue;  // destroyed during the frame
        const Color tint = MaterialLook::spriteStandIn(s->sprite) * s->color;
        // Fully transparent sprites are dropped before the view test and do not count as culled.
        if (tint.a <= 0.f) continue;
        addInstance(sprite, s->transform(), {s->size.x, s->size.y, 1.f}, tint);
    }
    for (Component* c : eng.drawnList(Engine::Drawn::MESH)) {
        const auto* r = static_cast<const MeshRenderer*>(c);
        if (!r->isActiveAndEnabled()) continue;
        const MaterialLook& look = lookOf(r->sharedMaterial);
        // The fog material is not drawn on an object; drawFog lays it over the whole screen.
        if (look.shader == MaterialLook::Shader::FOG) continue;
        const MeshFilter* filter = r->gameObject().getComponent<MeshFilter>();
        if (filter && filter->mesh && !filter->mesh->triangles.empty()) {
            // Uploaded and kept while shown, in the view or not, so that turning the camera uploads nothing.
            GpuMesh* g = meshFor(filter->mesh);
            DrawItem item;
            item.mesh = g;
            // Its index in the list before sorting, unique within the frame.
            item.order = drawItems.size();
            item.material = r->sharedMaterial;
            item.look = &look;
            item.vao = g->vao;
            item.indexCount = static_cast<int>(g->indexCount);
            item.vertexCount = static_cast<int>(g->vertexCount);
            modelMatrices(r->transform(), Vector3::one, item.model, item.normal);
            Vector3 at;
            float radius = 0;
            worldSphere(item.model, g->centre, g->radius, at, radius);
            if (!view.reaches(at, radius)) {
                ++counters.culled;
                continue;
            }
            drawItems.push_back(item);
        } else if (look.shape != MaterialLook::Shape::NONE && !filter) {
            addInstance(look.shape == MaterialLook::Shape::CONE ? cone : box, r->transform(),
                        Vector3::one * look.size, look.color);
        }
    }
}

void Renderer::render(Engine& eng) {
    ++frameNumber;
    counters.drawCalls = 0;
    counters.vertices = counters.uiVertices = counters.culled = 0;
    // At least 1 x 1, as a framebuffer with an attachment of zero size is incomplete.
    resize(std::max(1, eng.app().screenWidth), std::max(1, eng.app().screenHeight));
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, fbWidth, fbHeight);
    glClearColor(0.03f, 0.04f, 0.06f, 1.f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    Camera* cam = Camera::main();
    // Without a main camera the first of all cameras serves; with none at all, only the UI is
    // drawn over the clear colour.
    if (!cam && !Camera::allCameras().empty()) cam = Camera::allCameras().front();
    if (cam) {
        // Both passes share one matrix, so the inverse used by the fog matches the depth the world
        // wrote.
        const Mat4 vp = viewProjection(*cam);
        drawWorld(eng, vp.m);
        drawFog(eng, vp.m);
    }
    drawUi(eng);

    // Comes after drawing, because the draw items hold plain pointers to cached meshes.
    if (frameNumber % PRUNE_EVERY_FRAMES == 0) {
        std::erase_if(meshes, [&](const auto& e) {
            return e.second->source.expired() || e.second->lastSeen + PRUNE_EVERY_FRAMES < frameNumber;
        });
        // Buffers are judged by age alone, as their entries hold no link that would tell when the
        // source is gone.
        std::erase_if(buffers,
                      [&](const auto& e) { return e.second->lastSeen + PRUNE_EVERY_FRAMES < frameNumber; });
    }
}

void Renderer::drawWorld(Engine& eng, const float* viewProj) {
    drawItems.clear();
    box.instances.clear();
    cone.instances.clear();
    sprite.instances.clear();
    float lightDir[MAX_LIGHTS * 3] = {}, lightColor[MAX_LIGHTS * 3] = {};
    int lights = 0;
    Mat4 vp;
    std::memcpy(vp.m, viewProj, sizeof vp.m);
    collect(eng, Frustum(vp));
    // Directional lights anywhere in the scene; the first two made count.
    for (Component* c : eng.drawnList(Engine::Drawn::LIGHT)) {
        const auto* l = static_cast<const Light*>(c);
        if (lights >= MAX_LIGHTS) break;
        if (!l->isActiveAndEnabled() || l->type != Light::Type::DIRECTIONAL) continue;
        const Vector3 d = l->transform().forward();
        lightDir[lights * 3] = d.x, lightDir[lights * 3 + 1] = d.y, lightDir[lights * 3 + 2] = d.z;
        // Intensity is multiplied into the colour, so the shader receives one value per light.
        lightColor[lights * 3] = l->color.r * l->intensity;
        lightColor[lights * 3 + 1] = l->color.g * l->intensity;
        lightColor[lights * 3 + 2] = l->color.b * l->intensity;
        ++lights;
    }

    const Programs& p = *programs;
    glUseProgram(p.world);
    glEnable(GL_DEPTH_TEST);
    // With LEQUAL, of two surfaces at the same depth the one drawn later shows.
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    // makeBox and makeCone wind their triangles in opposite directions, so culling either side
    // would make one of them lose its outer faces.
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glUniformMatrix4fv(p.w.viewProj, 1, GL_FALSE, viewProj);
    const Color ambient = eng.scene().renderSettings.ambientLight;
    glUniform3f(p.w.ambient, ambient.r, ambient.g, ambient.b);
    glUniform1i(p.w.lightCount, lights);
    glUniform3fv(p.w.lightDir, MAX_LIGHTS, lightDir);
    glUniform3fv(p.w.lightColor, MAX_LIGHTS, lightColor);
    glUniform1i(p.w.humidity, UNIT_HUMIDITY);
    glUniform1i(p.w.inSight, UNIT_IN_SIGHT);
    glUniform1i(p.w.instanced, 0);

    // By material in the order the materials first come (the terrain before the water under it, so
    // that the depth test spares the water's hidden pixels), then by mesh: a material is bound once,
    // and the renderers of one mesh and material are drawn with one instanced call.
    materialOrder.clear();
    // Ranks each material by first appearance. The linear search suits a short list of materials.
    for (DrawItem& item : drawItems) {
        auto it = std::find(materialOrder.begin(), materialOrder.end(), item.material);
        item.materialRank = static_cast<size_t>(it - materialOrder.begin());
        if (it == materialOrder.end()) materialOrder.push_back(item.material);
    }
    // std::sort is not stable, so the collection order breaks ties. That also keeps instances in
    // the same order from frame to frame, without which unchanged data would compare as different
    // and be uploaded again.
    std::sort(drawItems.begin(), drawItems.end(), [](const DrawItem& a, const DrawItem& b) {
        if (a.materialRank != b.materialRank) return a.materialRank < b.materialRank;
        if (a.vao != b.vao) return a.vao < b.vao;
        return a.order < b.order;
    });
    const Material* bound = nullptr;
    // A null material is valid and equals the initial value of bound, so this flag makes sure the
    // first item still sets its uniforms.
    bool first = true;
    for (size_t i = 0; i < drawItems.size();) {
        const DrawItem& item = drawItems[i];
        size_t end = i + 1;
        // Finds the end of the run with the same material and mesh. Sorting has made equals
        // adjacent, and i jumps to end after the draw.
        while (end < drawItems.size() && drawItems[end].material == item.material &&
               drawItems[end].vao == item.vao)
            ++end;
        if (first || item.material != bound) {
            first = false;
            bound = item.material;
            const MaterialLook& look = *item.look;
            // The shader's mode: 0 terrain, 1 water, 2 plain colour; 3, for sprites, is set
            // further down.
            const int mode = look.shader == MaterialLook::Shader::TERRAIN ? 0
                             : look.shader == MaterialLook::Shader::WATER ? 1
                                                                          : 2;
            glUniform1i(p.w.mode, mode);
            glUniform4f(p.w.color, look.color.r, look.color.g, look.color.b, look.color.a);
            GLuint humidity = 0, inSight = 0;
            float hexSize = 1.f;
            int mapSize = 0;
            // Only terrain and water read the maps. The others, and a null material, get the
            // defaults above.
            if (bound && mode != 2) {
                humidity = bufferTexture(bound->getBuffer("_humidity"));
                inSight = bufferTexture(bound->getBuffer("_halfvision"));
                hexSize = bound->getFloat("_hexsize").value_or(1.f);
                mapSize = bound->getInt("_mapsize").value_or(0);
            }
            glUniform1i(p.w.hasHumidity, humidity != 0);
            glUniform1i(p.w.hasInSight, inSight != 0);
            glUniform1f(p.w.hexSize, hexSize);
            glUniform1i(p.w.mapSize, mapSize);
            glActiveTexture(GL_TEXTURE0 + UNIT_HUMIDITY);
            glBindTexture(GL_TEXTURE_BUFFER, humidity ? humidity : emptyBufferTexture);
            glActiveTexture(GL_TEXTURE0 + UNIT_IN_SIGHT);
            glBindTexture(GL_TEXTURE_BUFFER, inSight ? inSight : emptyBufferTexture);
        }
        glBindVertexArray(item.vao);
        // A lone object goes through the two matrix uniforms and leaves the instance buffer alone.
        if (end - i == 1) {
            glUniformMatrix4fv(p.w.model, 1, GL_FALSE, item.model);
            glUniformMatrix3fv(p.w.normal, 1, GL_FALSE, item.normal);
            glDrawElements(GL_TRIANGLES, item.indexCount, GL_UNSIGNED_INT, nullptr);
        } else {
            // The buffer belongs to the mesh, so a mesh drawn in groups under two materials
            // refills it for each. glBufferData replaces the contents without disturbing the draw
            // already issued.
            GpuMesh& g = *item.mesh;
            g.instances.clear();
            const Color& c = item.look->color;
            for (size_t k = i; k < end; ++k) {
                g.instances.insert(g.instances.end(), drawItems[k].model, drawItems[k].model + 16);
                g.instances.insert(g.instances.end(), {c.r, c.g, c.b, c.a});
            }
            glBindBuffer(GL_ARRAY_BUFFER, g.instanceVbo);
            if (g.instances != g.uploaded) {
                glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(g.instances.size() * sizeof(float)),
                             g.instances.data(), GL_DYNAMIC_DRAW);
                g.uploaded = g.instances;
                ++counters.bufferUploads;
            }
            glUniform1i(p.w.instanced, 1);
            glDrawElementsInstanced(GL_TRIANGLES, item.indexCount, GL_UNSIGNED_INT, nullptr,
                                    static_cast<GLsizei>(end - i));
            // Back to single draws, which the next run may need.
            glUniform1i(p.w.instanced, 0);
        }
        ++counters.drawCalls;
        // Counts vertices once per instance: 3 copies of a 24-vertex mesh add 72.
        counters.vertices += static_cast<int64_t>(item.vertexCount) * static_cast<int64_t>(end - i);
        i = end;
    }
    glUniform1i(p.w.mode, 2);
    glUniform1i(p.w.hasInSight, 0);
    // Stays on for all three shapes; the next frame's drawWorld switches it off before its meshes.
    glUniform1i(p.w.instanced, 1);
    drawShape(box);
    drawShape(cone);
    // Sprites unlit and see-through, over the solid world.
    glUniform1i(p.w.mode, 3);
    glEnable(GL_BLEND);
    // Colour is blended by the source's alpha, while the alpha already in the framebuffer is kept.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    // Sprites are still tested against the world's depth but write none, so they do not hide one
    // another, and drawFog sees the depth of what lies behind them.
    glDepthMask(GL_FALSE);
    drawShape(sprite);
    // Must be on again before the next frame, since glClear obeys the depth mask and would
    // otherwise keep the old depth.
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glBindVertexArray(0);
}

// Expects the world program in use with its instanced flag on and its mode set.
void Renderer::drawShape(Shape& shape) {
    if (shape.instances.empty()) return;
    glBindBuffer(GL_ARRAY_BUFFER, shape.instanceVbo);
    if (shape.instances != shape.uploaded) {
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(shape.instances.size() * sizeof(float)),
                     shape.instances.data(), GL_DYNAMIC_DRAW);
        shape.uploaded = shape.instances;
        ++counters.bufferUploads;
    }
    glBindVertexArray(shape.vao);
    // 20 floats an instance, as collect appends them.
    const auto count = static_cast<GLsizei>(shape.instances.size() / 20);
    glDrawElementsInstanced(GL_TRIANGLES, shape.indexCount, GL_UNSIGNED_INT, nullptr, count);
    ++counters.drawCalls;
    counters.vertices += static_cast<int64_t>(shape.vertexCount) * count;
}

// Runs after drawWorld, whose depth it reads. Without a fog material, a filled map or an
// invertible matrix it returns before touching any GL pass state, and the world stays uncovered.
void Renderer::drawFog(Engine& eng, const float* viewProj) {
    const Material* fog = eng.materials().find(fogMaterial);
    if (!fog) return;
    const GLuint seen = bufferTexture(fog->getBuffer("_novision"));
    if (!seen) return;
    Mat4 vp, inverse;
    std::memcpy(vp.m, viewProj, sizeof vp.m);
    if (!invert(vp, inverse)) return;
    const Programs& p = *programs;
    // The depth is read, not written, so it leaves the framebuffer for the pass.
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    glUseProgram(p.fog);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, depthTexture);
    glActiveTexture(GL_TEXTURE0 + UNIT_SEEN);
    glBindTexture(GL_TEXTURE_BUFFER, seen);
    glUniform1i(p.f.depth, 0);
    glUniform1i(p.f.seen, UNIT_SEEN);
    glUniformMatrix4fv(p.f.inverse, 1, GL_FALSE, inverse.m);
    glUniform1f(p.f.brightness, fog->getFloat("brightness").value_or(1.f));
    glUniform1f(p.f.hexSize, fog->getFloat("_hexsize").value_or(1.f));
    glUniform1i(p.f.mapSize, fog->getInt("_mapsize").value_or(0));
    glBindVertexArray(fogVao);
    // One triangle of three vertices without attributes; the vertex shader has to place them
    // itself.
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++counters.drawCalls;
    counters.uiVertices += 3;
    glBindVertexArray(0);
    // The next frame clears and tests depth through this attachment, so it has to be restored. The
    // early returns all come before it is detached.
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depthTexture, 0);
}

// y grows upwards but v downwards: v0 belongs to the top edge y1 and v1 to the bottom edge y0.
// clipping and clipRect are set by collectUi before each graphic.
void Renderer::addQuad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
                       const float* c) {
    if (clipping) {
        // Cut to the clip rectangle, with the texture coordinates cut in proportion.
        const float cx0 = std::max(x0, clipRect.xMin()), cx1 = std::min(x1, clipRect.xMax());
        const float cy0 = std::max(y0, clipRect.yMin()), cy1 = std::min(y1, clipRect.yMax());
        // Nothing is left inside the clip rectangle; merely touching its edge counts as outside.
        if (cx1 <= cx0 || cy1 <= cy0) return;
        // Texture units per pixel, guarded against a quad of no width or height. With x from 0 to
        // 10, u from 0 to 1 and a clip starting at x = 4, du is 0.1 and u0 becomes 0.4. The old
        // edges are needed for this, so they are replaced only afterwards.
        const float du = x1 > x0 ? (u1 - u0) / (x1 - x0) : 0.f, dv = y1 > y0 ? (v0 - v1) / (y1 - y0) : 0.f;
        u0 += (cx0 - x0) * du, u1 -= (x1 - cx1) * du;
        v1 += (cy0 - y0) * dv, v0 -= (y1 - cy1) * dv;
        x0 = cx0, x1 = cx1, y0 = cy0, y1 = cy1;
    }
    // Two triangles as six full vertices, since the UI is drawn without an index buffer.
    const float corners[6][4] = {{x0, y0, u0, v1}, {x1, y0, u1, v1}, {x1, y1, u1, v0},
                                 {x0, y0, u0, v1}, {x1, y1, u1, v0}, {x0, y1, u0, v0}};
    for (const auto& k : corners)
        uiVertices.insert(uiVertices.end(), {k[0], k[1], k[2], k[3], c[0], c[1], c[2], c[3]});
}

void Renderer::addText(const RichText& label, const Rect& box, float canvasScale, const float* rgba) {
    // textLayout is reused by every label, so its lines and glyphs are valid only until the next
    // call.
    textLayout.layoutOnScreen(label, box, {rgba[0], rgba[1], rgba[2], rgba[3]}, canvasScale);
    const int px = textLayout.pixelSize();
    const auto& glyphs = textLayout.glyphs();
    for (const TextLayout::Line& line : textLayout.lines())
        for (size_t k = line.begin; k < line.end; ++k) {
            const TextLayout::Glyph& placed = glyphs[k];
            const FontAtlas::Glyph* g = font->glyph(placed.codePoint, px);
            // Skips a glyph the atlas does not provide and one without pixels, such as a space.
            if (!g || g->width <= 0 || g->height <= 0) continue;
            // Rounded to whole pixels so that the glyph's texels fall on screen pixels and stay
            // sharp. gy is the top edge; the quad reaches down by the glyph's height.
            const float gx = std::round(placed.x + g->left), gy = std::round(line.baseline + g->top);
            const float color[4] = {placed.color.r, placed.color.g, placed.color.b, placed.color.a};
            addQuad(gx, gy - g->height, gx + g->width, gy, g->u0, g->v0, g->u1, g->v1, color);
        }
}

// Walks the tree parent first, so children are drawn over their parents and later siblings over
// earlier ones. alpha is passed by value, so a group fades its own subtree and not its siblings.
void Renderer::collectUi(GameObject& obj, float alpha, const Canvas& canvas) {
    // The object's own flag is enough here: the walk never enters an inactive parent, and drawUi
    // checks the ancestors of the root.
    if (!obj.activeSelf() || obj.isDestroyed()) return;
    // Done in a loop of its own, so a group also fades graphics that come before it in the
    // component list.
    for (const auto& c : obj.components())
        if (auto* g = dynamic_cast<const CanvasGroup*>(c.get()); g && g->enabled()) alpha *= g->alpha;
    for (const auto& c : obj.components()) {
        auto* graphic = dynamic_cast<const Graphic*>(c.get());
        if (!graphic || !graphic->enabled() || graphic->isDestroyed()) continue;
        RectTransform* rt = graphic->rectTransform();
        if (!rt) continue;
        const Rect r = rt->screenRect();
        const auto* image = dynamic_cast<const Image*>(graphic);
        const Color tint =
            image ? MaterialLook::spriteStandIn(image->spriteName) * graphic->color : graphic->color;
        const float rgba[4] = {tint.r, tint.g, tint.b, tint.a * alpha};
        if (rgba[3] <= 0.f) continue;
        const std::optional<Rect> mask = RectMask2D::clipOf(obj);
        clipping = mask.has_value();
        if (mask) clipRect = *mask;
        if (image) {
            // Images take the atlas's white point as texture, which leaves just their tint. That
            // lets them share one draw call with the text and keep their order among it.
            addQuad(r.xMin(), r.yMin(), r.xMax(), r.yMax(), font->whiteU(), font->whiteV(), font->whiteU(),
                    font->whiteV(), rgba);
        } else if (auto* t = dynamic_cast<const RichText*>(graphic); t && !t->text.empty()) {
            // Text that may not overflow is cut to its own rectangle, and to the mask too when
            // there is one.
            if (t->overflowMode != RichText::OverflowMode::OVERFLOW) {
                clipRect = clipping ? Rect::intersection(clipRect, r) : r;
                clipping = true;
            }
            addText(*t, r, canvas.scaleFactor, rgba);
        }
        // Reset so that a clip does not carry over to the next graphic.
        clipping = false;
    }
    for (int i = 0; i < obj.childCount(); ++i) collectUi(*obj.child(i), alpha, canvas);
}

void Renderer::drawUi(Engine&) {
    uiVertices.clear();
    canvasOrder.clear();
    // Only root canvases are listed; a canvas nested in one is reached by collectUi and drawn in
    // tree order with the root's scale factor.
    for (const Canvas* c : Canvas::enabledCanvases())
        if (c->isRootCanvas() && c->gameObject().activeInHierarchy()) canvasOrder.push_back(c);
    // Later in the list lies on top: overlay canvases above the others, then by sorting order, then
    // the canvas enabled later.
    // An insertion sort: stable, and unlike std::stable_sort it needs no buffer; canvases are few.
    const auto below = [](const Canvas* a, const Canvas* b) {
        const bool oa = a->renderMode == Canvas::RenderMode::SCREEN_SPACE_OVERLAY,
                   ob = b->renderMode == Canvas::RenderMode::SCREEN_SPACE_OVERLAY;
        // With one overlay canvas, the other one is below whatever their sorting orders: an
        // overlay of order 0 lies above a different canvas of order 5.
        if (oa != ob) return !oa;
        return a->sortingOrder < b->sortingOrder;
    };
    for (size_t k = 1; k < canvasOrder.size(); ++k)
        for (size_t m = k; m > 0 && below(canvasOrder[m], canvasOrder[m - 1]); --m)
            std::swap(canvasOrder[m], canvasOrder[m - 1]);
    for (const Canvas* c : canvasOrder) collectUi(c->gameObject(), 1.f, *c);
    // Leaves uiUploaded alone, so it still describes the buffer when the UI returns.
    if (uiVertices.empty()) return;

    glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
    if (uiVertices != uiUploaded) {
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(uiVertices.size() * sizeof(float)),
                     uiVertices.data(), GL_DYNAMIC_DRAW);
        uiUploaded = uiVertices;
        ++counters.bufferUploads;
    }
    const Programs& p = *programs;
    // Depth plays no part in the UI; the order of the vertices alone decides what lies on top.
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    glUseProgram(p.ui);
    // UI vertices are in pixels, so the shader needs the framebuffer's size to place them.
    glUniform2f(p.u.screen, static_cast<float>(fbWidth), static_cast<float>(fbHeight));
    glUniform1i(p.u.atlas, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, font->texture());
    glBindVertexArray(uiVao);
    // The whole UI is one draw call, possible because images and text share a program and a
    // texture.
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(uiVertices.size() / UI_FLOATS_PER_VERTEX));
    ++counters.drawCalls;
    counters.uiVertices += static_cast<int64_t>(uiVertices.size() / UI_FLOATS_PER_VERTEX);
    glBindVertexArray(0);
}

// Returns RGBA bytes with the top row first. Before the first render there is no framebuffer, and
// the result is all zeros.
std::vector<uint8_t> Renderer::readPixels() const {
    std::vector<uint8_t> bottomUp(static_cast<size_t>(fbWidth) * fbHeight * 4);
    if (!framebuffer) return bottomUp;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, fbWidth, fbHeight, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    std::vector<uint8_t> out(bottomUp.size());
    const size_t row = static_cast<size_t>(fbWidth) * 4;
    // GL delivers the bottom row first, so the rows are copied in reverse: at height 3, output row
    // 0 comes from row 2.
    for (int y = 0; y < fbHeight; ++y)
        std::memcpy(out.data() + static_cast<size_t>(y) * row,
                    bottomUp.data() + static_cast<size_t>(fbHeight - 1 - y) * row, row);
    return out;
}

void Renderer::blitToScreen(int screenWidth, int screenHeight) const {
    if (!framebuffer) return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // render() sets its own viewport again, so this one need not be restored.
    glViewport(0, 0, screenWidth, screenHeight);
    // Stretches the image to the window without keeping its proportions. Linear filtering is
    // allowed because only colour is copied.
    glBlitFramebuffer(0, 0, fbWidth, fbHeight, 0, 0, screenWidth, screenHeight, GL_COLOR_BUFFER_BIT,
                      GL_LINEAR);
    // Makes the offscreen framebuffer the target for both reading and drawing again, as resize()
    // does not bind it when the size is unchanged.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
}

}  // namespace engine::render
