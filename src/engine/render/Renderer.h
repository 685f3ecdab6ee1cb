#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/render/FontAtlas.h"
#include "engine/render/Gl.h"
#include "engine/render/MaterialLook.h"
#include "engine/Rect.h"
#include "engine/ui/TextLayout.h"

namespace engine {
class ComputeBuffer;
class Engine;
class GameObject;
class Material;
class Mesh;
class Canvas;
class RichText;
}  // namespace engine

namespace engine::render {

// Draws what the engine holds after a frame: the main camera's view of every active mesh renderer
// (with its mesh, or a stand-in shape when its object has none), lit by the scene's ambient light
// and directional lights, and of every sprite renderer, as the engine lists them; an object whose
// bounding sphere lies wholly outside the view is left out, and the renderers of one mesh and material
// are drawn with one instanced call; the GPU buffers bound to materials by property
// name; then every enabled canvas's images and texts over it in screen space. Sprites and images exist
// only by name, so each name stands for a flat colour of its own, tinted as the engine says. It reads the
// engine's data only and calls no game code. The picture is made in an offscreen framebuffer of the engine's
// screen size, from which it is read back or shown on a window.
//
// Meshes and buffers are uploaded when they are new or changed (a buffer's upload count moved, a
// mesh's arrays were replaced or resized); a mesh stays uploaded while an active renderer shows it, in
// the view or not, and is dropped some frames after none does. A frame in which nothing changed
// allocates nothing and uploads nothing. Needs a current GL context on the calling thread, the main thread.
class Renderer {
public:
    struct Stats {
        int64_t meshUploads = 0;    // since creation
        int64_t bufferUploads = 0;  // GPU buffers and the UI's vertices
        int64_t drawCalls = 0;      // last frame
        int64_t vertices = 0;       // last frame: the world's, of every mesh, shape and sprite drawn
        int64_t uiVertices = 0;     // last frame: the fog pass's and the canvases'
        int64_t culled = 0;         // last frame: world objects left out as outside the view
    };

    // Null and the cause in error when a shader does not compile or the font cannot be read.
    static std::unique_ptr<Renderer> create(const std::string& fontFile, std::string& error);
    static std::string defaultFontFile();
    ~Renderer();

    // Draws the engine's present state at its screen size (AppInfo's width and height).
    void render(Engine& eng);
    int width() const { return fbWidth; }
    int height() const { return fbHeight; }
    // The last picture as 8-bit RGBA rows, top row first.
    std::vector<uint8_t> readPixels() const;
    // Copies the last picture onto the default framebuffer (a window's), scaled to its size.
    void blitToScreen(int screenWidth, int screenHeight) const;
    const Stats& stats() const { return counters; }

private:
    Renderer() = default;
    struct GpuMesh;
    struct GpuBuffer;
    struct DrawItem;
    struct Programs;

    void resize(int w, int h);
    struct Frustum;
    void collect(Engine& eng, const Frustum& view);
    void drawWorld(Engine& eng, const float* viewProj);
    void drawFog(Engine& eng, const float* viewProj);
    void drawUi(Engine& eng);
    void collectUi(GameObject& obj, float alpha, const Canvas& canvas);
    void addQuad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
                 const float* rgba);
    // A label's text laid out in its screen box.
    void addText(const RichText& label, const Rect& box, float canvasScale, const float* rgba);
    GpuMesh* meshFor(const std::shared_ptr<Mesh>& mesh);
    GLuint bufferTexture(const ComputeBuffer* buffer);
    const MaterialLook& lookOf(const Material* material);

    std::unique_ptr<Programs> programs;
    std::unique_ptr<FontAtlas> font;
    GLuint framebuffer = 0, colorTexture = 0, depthTexture = 0;
    int fbWidth = 0, fbHeight = 0;
    GLuint emptyBuffer = 0, emptyBufferTexture = 0;
    // Stand-in shapes, drawn instanced; the instance data is uploaded only when it changed.
    struct Shape {
        GLuint vao = 0, instanceVbo = 0;
        int indexCount = 0, vertexCount = 0;
        float radius = 0;  // of the sphere around the unit shape, centred at its middle
        float middleY = 0;
        std::vector<float> instances, uploaded;  // 16 floats of model matrix, 4 of colour, per instance
    };
    Shape box, cone, sprite;
    void drawShape(Shape& shape);
    std::string fogMaterial;
    GLuint fogVao = 0;
    GLuint uiVao = 0, uiVbo = 0;
    size_t uiUploadedFloats = 0;
    std::unordered_map<const Mesh*, std::unique_ptr<GpuMesh>> meshes;
    std::unordered_map<const ComputeBuffer*, std::unique_ptr<GpuBuffer>> buffers;
    std::unordered_map<const Material*, MaterialLook> looks;
    std::vector<DrawItem> drawItems;
    std::vector<const Material*> materialOrder;  // scratch of drawWorld
    std::vector<float> uiVertices, uiUploaded;
    TextLayout textLayout;  // scratch of addText, so that laying out text allocates nothing once warm
    // Where addQuad clips to (screen pixels), when clipping.
    bool clipping = false;
    Rect clipRect;
    std::vector<const Canvas*> canvasOrder;
    int64_t frameNumber = 0;
    Stats counters;
};

}  // namespace engine::render
