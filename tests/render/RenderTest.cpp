/*
 * Renders small engine scenes offscreen and judges them by the pixels read back and by the
 * renderer's counters. A fixture builds a hex terrain, a unit, a flag and a button in an engine of
 * its own for each test, while the GL context and renderer are shared by the whole program. Tests
 * change objects or bit maps, draw again and compare the pictures, finding the pixel to look at by
 * projecting world points through the scene's camera. A derived fixture covers the scene with
 * black to look at one text label at a time. Because the renderer outlives a test, upload counts
 * are compared with a reading taken earlier in the same test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Camera.h"
#include "engine/Component.h"
#include "engine/ComputeBuffer.h"
#include "engine/Engine.h"
#include "engine/Material.h"
#include "engine/Mesh.h"
#include "engine/MeshFilter.h"
#include "engine/MeshRenderer.h"
#include "engine/SpriteRenderer.h"
#include "engine/render/GlContext.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shaders.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "render/OffscreenGpu.h"

using namespace engine;

namespace {

constexpr int W = 320, H = 240;
constexpr int MAP = 16;  // hexes per side of the bit maps
// Distance from a hex's centre to its corner, about 13.86, chosen so that a hex is 24 wide: the
// width is the square root of 3 times this.
constexpr float HEX_SIZE = 24.f / 1.7320508f;
// Neighbouring rows lie one and a half corner distances apart, about 20.78, as rows of pointed
// hexes interlock.
constexpr float ROW = HEX_SIZE * 1.5f;
constexpr float GROUND = 5.01f;

struct Hex {
    int x, y;
};
constexpr Hex DESERT_HEX{3, 4}, JUNGLE_HEX{6, 4}, FAR_HEX{8, 8}, UNIT_HEX{5, 6}, FLAG_HEX{2, 7};

// Odd rows are shifted right by half a hex: the desert hex (3, 4) lies at x 72, z 83.1, and the
// flag's hex (2, 7) at x 60 rather than 48.
Vector3 centre(Hex h) {
    return {(static_cast<float>(h.x) + ((h.y & 1) ? 0.5f : 0.f)) * 24.f, GROUND,
            static_cast<float>(h.y) * ROW};
}

// Sets value v of hex h in a map of b bits per hex, most significant bit of a word first.
void setBit(std::vector<uint32_t>& words, Hex h, int bits, int v) {
    // With 5 bits per hex, value 0 of hex (3, 4) is bit (3 + 64) * 5 = 335, which is word 10, bit
    // 16 counted from the lowest. The bits of one hex may straddle two words, which does no harm
    // as each is placed by itself.
    const int i = (h.x + MAP * h.y) * bits + v;
    words[static_cast<size_t>(i / 32)] |= 1u << (31 - i % 32);
}

struct Rgb {
    int r, g, b;
};

OffscreenGpu& gpu() {
    return offscreenGpu();
}

// One terrain chunk whose hexes are plain but for a desert and a jungle hex, the sea under it, an
// enemy unit without a model, and an overlay button with a label; every hex seen and in sight.
class RenderScene : public ::testing::Test {
protected:
    // Builds the scene anew for each test. Tests rely on the object names given here, which they
    // look up again with findObject.
    void SetUp() override {
        // A fatal failure here keeps the test body from running, so the tests need not check the
        // renderer again.
        ASSERT_TRUE(gpu().renderer) << gpu().error;
        eng.app().screenWidth = W;
        eng.app().screenHeight = H;
        eng.scene().renderSettings.ambientLight = Color::white;  // no lights: colours come out as made

        GameObject* cam = eng.createObject("cam");
        cam->setTag(Camera::MAIN_CAMERA_TAG);
        cam->transform().localPosition = {120.f, 190.f, -60.f};
        cam->transform().lookAt({120.f, GROUND, 90.f});
        camera = cam->addComponent<Camera>();

        // The 256 hexes take 40 words at five bits each and 8 words at one bit each; both divide
        // evenly, so no word is left partly used.
        humidity.assign(MAP * MAP * 5 / 32, 0u);
        inSight.assign(MAP * MAP / 32, 0u);
        seen.assign(MAP * MAP / 32, 0u);
        for (int y = 0; y < MAP; ++y)
            for (int x = 0; x < MAP; ++x) {
                const Hex h{x, y};
                // Exactly one of a hex's five bits is set, and its position is the humidity: 0
                // gives the desert, 4 the jungle and 2 the plain look.
                const int v = x == DESERT_HEX.x && y == DESERT_HEX.y   ? 0
                              : x == JUNGLE_HEX.x && y == JUNGLE_HEX.y ? 4
                                                                       : 2;
                setBit(humidity, h, 5, v);
                setBit(inSight, h, 1, 0);
                setBit(seen, h, 1, 0);
            }
        Material& terrain = eng.materials().get("materials/terrain");
        Material& fog = eng.materials().get("materials/fog_of_war");
        // The buffers are kept in the fixture so that a test can change a word and send the map
        // again.
        humidityBuffer = bind(terrain, "_humidity", humidity);
        inSightBuffer = bind(terrain, "_halfvision", inSight);
        seenBuffer = bind(fog, "_novision", seen);
        for (Material* m : {&terrain, &fog}) {
            m->setFloat("_hexsize", HEX_SIZE);
            m->setInt("_mapsize", MAP);
        }

        GameObject* chunk = eng.createObject("Terrain");
        auto mesh = std::make_shared<Mesh>();
        // One flat quad at ground height. It covers only part of the 16 by 16 map, but the centres
        // of the named hexes all lie on it.
        mesh->vertices = {
            {-12.f, GROUND, -12.f}, {-12.f, GROUND, 200.f}, {240.f, GROUND, 200.f}, {240.f, GROUND, -12.f}};
        mesh->triangles = {0, 1, 2, 0, 2, 3};
        mesh->recalculateNormals();
        chunk->addComponent<MeshFilter>()->mesh = mesh;
        chunk->addComponent<MeshRenderer>()->sharedMaterial = &terrain;

        // It gets a renderer but no mesh filter, so the renderer has to supply the shape it is
        // drawn with.
        GameObject* unit = eng.createObject("Unit");
        unit->transform().localPosition = centre(UNIT_HEX);
        unit->addComponent<MeshRenderer>()->sharedMaterial =
            &eng.materials().get("materials/units/antike_infantry/2");

        // A flag over a hex, upright, facing the camera's side.
        GameObject* flag = eng.createObject("Flag");
        flag->transform().localPosition = centre(FLAG_HEX) + Vector3{0.f, 6.f, 0.f};
        auto* sprite = flag->addComponent<SpriteRenderer>();
        sprite->size = {10.f, 8.f};
        sprite->color = {0.f, 0.f, 1.f, 1.f};

        GameObject* canvas = eng.createObject("Canvas");
        canvas->addComponent<RectTransform>();
        canvas->addComponent<Canvas>();
        GameObject* button = eng.createObject("Button", canvas);
        buttonRect = button->addComponent<RectTransform>();
        // Anchors and pivot at the bottom left make the position the lower left corner, so the
        // button spans x 200 to 300 and y 20 to 60 in canvas units.
        buttonRect->anchorMin = buttonRect->anchorMax = {0.f, 0.f};
        buttonRect->pivot = {0.f, 0.f};
        buttonRect->anchoredPosition = {200.f, 20.f};
        buttonRect->sizeDelta = {100.f, 40.f};
        button->addComponent<Image>()->color = {1.f, 0.9f, 0.f, 1.f};
        button->addComponent<Button>();
        GameObject* label = eng.createObject("Label", button);
        auto* labelRect = label->addComponent<RectTransform>();
        // Anchors at opposite corners with no extra size stretch the label over exactly the
        // button's rectangle.
        labelRect->anchorMin = {0.f, 0.f};
        labelRect->anchorMax = {1.f, 1.f};
        labelRect->sizeDelta = {0.f, 0.f};
        auto* text = label->addComponent<RichText>();
        text->text = "OK";
        text->fontSize = 28.f;
        text->alignment = RichText::Alignment::CENTER;
        // Magenta shares full red with the yellow fill and differs in blue, which is how the
        // button test tells the two apart.
        text->color = {1.f, 0.f, 1.f, 1.f};
        eng.runFrames(1);
    }

    // Returns the same buffer it hands to the material, so setData on the result changes what the
    // material draws with.
    std::shared_ptr<ComputeBuffer> bind(Material& m, const char* property,
                                        const std::vector<uint32_t>& words) {
        auto b = std::make_shared<ComputeBuffer>(words.size());
        b->setData(words);
        m.setBuffer(property, b);
        return b;
    }

    // Draws the scene as it stands without running an engine frame, so update() of components is
    // not called between two pictures. The result is RGBA with the top row first.
    std::vector<uint8_t> draw() {
        gpu().renderer->render(eng);
        return gpu().renderer->readPixels();
    }

    // A pixel at engine screen coordinates (origin bottom left).
    static Rgb at(const std::vector<uint8_t>& px, int x, int y) {
        // The rows are flipped here: the bottom left pixel (0, 0) starts at byte 239 * 320 * 4 =
        // 305920. There is no range check, so x must be within 0 to 319 and y within 0 to 239.
        const size_t i = (static_cast<size_t>(H - 1 - y) * W + static_cast<size_t>(x)) * 4;
        return {px[i], px[i + 1], px[i + 2]};
    }
    // Drops the depth, so it suits points known to lie in front of the camera.
    Vector2 onScreen(Vector3 world) const {
        const Vector3 s = camera->worldToScreenPoint(world);
        return {s.x, s.y};
    }
    Rgb atWorld(const std::vector<uint8_t>& px, Vector3 world) const {
        const Vector2 s = onScreen(world);
        return at(px, static_cast<int>(s.x), static_cast<int>(s.y));
    }
    // How far from the hex's centre on screen its corners lie, at most.
    float screenRadius(Hex h) const {
        // Perspective puts the six corners at different distances on screen, so the largest is
        // taken. The angles start at 30 degrees, which places corners straight ahead and behind
        // along z, matching the row spacing.
        const Vector2 c = onScreen(centre(h));
        float r = 0;
        for (int k = 0; k < 6; ++k) {
            const float a = (30.f + 60.f * static_cast<float>(k)) * 3.14159265f / 180.f;
            const Vector2 p =
                onScreen(centre(h) + Vector3{HEX_SIZE * std::cos(a), 0.f, HEX_SIZE * std::sin(a)});
            r = std::max(r, std::hypot(p.x - c.x, p.y - c.y));
        }
        return r;
    }

    // The engine owns the objects; the raw pointers below stay valid as long as a test does not
    // destroy what they point to.
    Engine eng;
    Camera* camera = nullptr;
    RectTransform* buttonRect = nullptr;
    std::vector<uint32_t> humidity, inSight, seen;
    std::shared_ptr<ComputeBuffer> humidityBuffer, inSightBuffer, seenBuffer;
};

// Checks each channel by itself, so a failure names the channel that is off.
void expectNear(Rgb got, Rgb want, int tolerance) {
    EXPECT_NEAR(got.r, want.r, tolerance);
    EXPECT_NEAR(got.g, want.g, tolerance);
    EXPECT_NEAR(got.b, want.b, tolerance);
}

int brightness(Rgb c) {
    return c.r + c.g + c.b;
}

TEST_F(RenderScene, HexCentresUnitAndFlagShowTheirColours) {
    const auto px = draw();
    struct Case {
        const char* what;
        Vector3 world;
        Rgb want;
    };
    // The unit and the flag are sampled above their hex's centre, at 3.5 and 6, to hit the upright
    // shape instead of the ground at its foot.
    const Case cases[] = {
        {"desert hex", centre(DESERT_HEX), {219, 199, 128}},
        {"jungle hex", centre(JUNGLE_HEX), {26, 107, 41}},
        {"plain hex", centre(FAR_HEX), {133, 179, 77}},
        {"enemy unit", centre(UNIT_HEX) + Vector3{0.f, 3.5f, 0.f}, {230, 38, 31}},
        {"flag sprite", centre(FLAG_HEX) + Vector3{0.f, 6.f, 0.f}, {0, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expectNear(atWorld(px, c.world), c.want, 8);
    }
}

// Takes a picture before and after clearing one bit, then looks at every pixel of the screen, so
// that a wrong bit order or row offset, which would darken some other hex, is caught.
TEST_F(RenderScene, ClearingAVisionBitDarkensOnlyThatHex) {
    struct Case {
        const char* what;
        std::vector<uint32_t>* words;
        std::shared_ptr<ComputeBuffer>* buffer;
        float maxBrightness;  // of the lit hex's
    };
    const Case cases[] = {{"out of sight: greyed", &inSight, &inSightBuffer, 0.75f},
                          {"never seen: dark", &seen, &seenBuffer, 0.2f}};
    // Each round puts the words and the buffer back at its end; otherwise the second case would
    // start with the desert hex already greyed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint32_t> before = *c.words;
        const auto lit = draw();
        // Hex (3, 4) is number 67, so its bit is in word 2, at position 28 from the lowest: the
        // same order as in setBit.
        const int n = DESERT_HEX.x + MAP * DESERT_HEX.y;
        (*c.words)[static_cast<size_t>(n / 32)] &= ~(1u << (31 - n % 32));
        (*c.buffer)->setData(*c.words);
        const auto dark = draw();

        // With the desert at 219 + 199 + 128 = 546, the greyed hex must stay below about 409 and
        // the unseen one below about 109.
        EXPECT_LT(static_cast<float>(brightness(atWorld(dark, centre(DESERT_HEX)))),
                  static_cast<float>(brightness(atWorld(lit, centre(DESERT_HEX)))) * c.maxBrightness);
        const Vector2 mid = onScreen(centre(DESERT_HEX));
        // Two pixels of slack, for corners that fall between pixels.
        const float radius = screenRadius(DESERT_HEX) + 2.f;
        int changed = 0, far = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const Rgb a = at(lit, x, y), b = at(dark, x, y);
                if (a.r == b.r && a.g == b.g && a.b == b.b) continue;
                ++changed;
                if (std::hypot(static_cast<float>(x) - mid.x, static_cast<float>(y) - mid.y) > radius) ++far;
            }
        // Without this lower bound, the check for changes beyond the hex would also pass on a
        // picture where hardly anything changed.
        EXPECT_GT(changed, 50);
        EXPECT_EQ(far, 0) << "pixels changed beyond the hex, of " << changed;
        *c.words = before;
        (*c.buffer)->setData(*c.words);
    }
}

TEST_F(RenderScene, ButtonAndLabelStayInsideTheirRect) {
    const auto px = draw();
    const Rect r = buttonRect->screenRect();
    int fill = 0, label = 0, outside = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const Rgb c = at(px, x, y);
            // The fill comes out near 255, 230, 0. The red limit of 240 keeps the scene's other
            // colours out, the nearest being the unit with 230.
            const bool isFill = c.r > 240 && c.g > 215 && c.b < 20;
            const bool isLabel = c.r > 240 && c.b > 60;  // magenta, or blended towards the yellow fill
            if (!isFill && !isLabel) continue;
            isFill ? ++fill : ++label;
            // Half a pixel is added to test the pixel's middle, so a pixel on the rectangle's edge
            // is counted on the side where its centre lies.
            if (!r.contains({static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f})) ++outside;
        }
    // Half of the button's 4000 pixels, which leaves room for those the label covers.
    EXPECT_GT(fill, 100 * 40 / 2);
    EXPECT_GT(label, 40);
    EXPECT_EQ(outside, 0);
}

TEST_F(RenderScene, LongTextWrapsInsideItsRectInTheColourOfItsTag) {
    GameObject* box = eng.createObject("Note", eng.findObject("Canvas"));
    auto* rect = box->addComponent<RectTransform>();
    // Places the note at x 10 to 100 and y 120 to 230, clear of the button. The text is too long
    // for one line of 90.
    rect->anchorMin = rect->anchorMax = rect->pivot = {0.f, 0.f};
    rect->anchoredPosition = {10.f, 120.f};
    rect->sizeDelta = {90.f, 110.f};
    auto* note = box->addComponent<RichText>();
    note->text = "<color=#00FFFF>one two three four five</color>";
    note->fontSize = 18.f;
    const auto px = draw();
    const Rect r = rect->screenRect();
    int cyan = 0, outside = 0, rows = 0;
    for (int y = 0; y < H; ++y) {
        bool inRow = false;
        for (int x = 0; x < W; ++x) {
            const Rgb c = at(px, x, y);
            // The text gets its cyan from the tag alone, as no colour is set on the component. If
            // the tag were ignored, the count below would fall short.
            if (!(c.r < 60 && c.g > 150 && c.b > 150)) continue;
            ++cyan;
            inRow = true;
            if (!r.contains({static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f})) ++outside;
        }
        // Adds one for a pixel row with any cyan in it, however many such pixels it has.
        rows += inRow;
    }
    EXPECT_GT(cyan, 100);
    EXPECT_EQ(outside, 0);
    EXPECT_GT(rows, 40);  // three lines or more of 18-pixel text, not one
}

// A label alone on a black screen: its rectangle, and what it drew.
struct LabelShot {
    Rect rect;
    std::vector<uint8_t> px;
    // Pixels that pass the test, inside and outside the rectangle.
    template <class Pred>
    std::pair<int, int> count(Pred ink) const {
        // The predicate gets the colour of a pixel; the result is the inside count first, the
        // outside count second. Rows are flipped as in the scene's own pixel lookup, because the
        // rectangle has its origin at the bottom left.
        int in = 0, out = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const size_t i = (static_cast<size_t>(H - 1 - y) * W + static_cast<size_t>(x)) * 4;
                if (!ink(Rgb{px[i], px[i + 1], px[i + 2]})) continue;
                rect.contains({static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f}) ? ++in : ++out;
            }
        return {in, out};
    }
};

// White text on black has grey edges; the middle level counts a pixel as ink when it is more than
// about half covered.
bool whiteInk(Rgb c) {
    return c.r > 128 && c.g > 128 && c.b > 128;
}

class RenderLabel : public RenderScene {
protected:
    // Draws one label in the given rectangle over black and returns its screen rectangle with the
    // picture. The setup function runs after the defaults are set and may override them.
    LabelShot shoot(const std::string& text, Rect where, const std::function<void(RichText&)>& setup = {}) {
        // The previous label is switched off, so that calling this several times in one test never
        // shows two texts at once.
        if (probe) probe->setActive(false);
        GameObject* canvas = eng.findObject("Canvas");
        // Made once per test and before the first label. It is a later child of the canvas than
        // the button and an earlier one than the labels, so it hides the scene but not the text.
        if (!backdrop) {
            backdrop = eng.createObject("Backdrop", canvas);
            auto* r = backdrop->addComponent<RectTransform>();
            r->anchorMin = {0, 0};
            r->anchorMax = {1, 1};
            r->sizeDelta = {0, 0};
            backdrop->addComponent<Image>()->color = Color::black;
        }
        probe = eng.createObject("Probe", canvas);
        auto* rect = probe->addComponent<RectTransform>();
        rect->anchorMin = rect->anchorMax = rect->pivot = {0.f, 0.f};
        rect->anchoredPosition = {where.x, where.y};
        rect->sizeDelta = {where.width, where.height};
        auto* label = probe->addComponent<RichText>();
        label->text = text;
        label->fontSize = 24;
        label->color = Color::white;
        if (setup) setup(*label);
        return {rect->screenRect(), draw()};
    }
    GameObject* backdrop = nullptr;
    GameObject* probe = nullptr;
};

TEST_F(RenderLabel, TagsTheGameWritesDrawAndOtherBracketsShowAsWritten) {
    const Rect box{20, 100, 280, 40};
    // A named colour draws in that colour.
    const auto green = shoot("<color=green>Gold</color>", box).count([](Rgb c) { return c.g > 150 && c.r < 80 && c.b < 80; });
    EXPECT_GT(green.first, 30);
    // The tag is left unclosed on purpose: the colour has to last to the end of the text.
    EXPECT_GT(shoot("<color=red>-5", box).count([](Rgb c) { return c.r > 150 && c.g < 80 && c.b < 80; }).first, 10);
    // An escaped "<" draws as the bracket itself.
    const int bracket = shoot("<", box).count(whiteInk).first;
    EXPECT_GT(bracket, 5);
    // The counts can be compared exactly because both texts are drawn in the same box at the same
    // size.
    EXPECT_EQ(shoot("<noparse><</noparse>", box).count(whiteInk).first, bracket);
    // A missing language key's marker shows whole, brackets and all.
    const int word = shoot("MISSING", box).count(whiteInk).first;
    // Both brackets must be drawn: with one of them lost, the ink would come to no more than about
    // the word and a single bracket.
    EXPECT_GT(shoot("<MISSING>", box).count(whiteInk).first, word + bracket);
}

TEST_F(RenderLabel, TextStaysInsideItsRectangleInEveryOverflowMode) {
    const std::string longText = "The caravan from the eastern hills brings iron, horses and news of the war";
    const Rect box{30, 80, 150, 40};  // room for one line of 24-pixel text
    struct Case {
        const char* name;
        std::function<void(RichText&)> setup;
    };
    // The first entry has no setup and so shows the component's default behaviour. The second is
    // used again below by its index, so the order matters.
    const Case cases[] = {
        {"wrapped and clipped at the bottom", {}},
        {"truncated with an ellipsis",
         [](RichText& t) {
             t.overflowMode = RichText::OverflowMode::ELLIPSIS;
             t.wordWrapping = false;
         }},
        {"shrunk to fit",
         [](RichText& t) {
             t.autoSize = true;
             t.fontSizeMin = 6;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LabelShot shot = shoot(longText, box, c.setup);
        const auto [in, out] = shot.count(whiteInk);
        // Some ink is required, since a label that drew nothing would also have none outside.
        EXPECT_GT(in, 100);
        EXPECT_EQ(out, 0);
    }
    // The ellipsis: the last columns of ink are three low dots, not a letter's stroke.
    const LabelShot cut = shoot(longText, box, cases[1].setup);
    // The start values lie beyond the picture on the opposite side, so the first ink pixel
    // replaces all three. As y grows upwards, top is the largest y and bottom the smallest.
    int right = -1, top = -1, bottom = H;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (whiteInk(at(cut.px, x, y))) {
                right = std::max(right, x);
                top = std::max(top, y);
                bottom = std::min(bottom, y);
            }
    // Stops here when there is no ink, as the bounds would then mean nothing.
    ASSERT_GE(right, 0);
    // The highest ink within the last three columns. If the ink ran from y 85 to 105, it would
    // have to stay below 95: dots near the baseline do, an upright letter does not.
    int lastTop = -1;
    for (int y = 0; y < H; ++y)
        for (int x = right - 2; x <= right; ++x)
            if (whiteInk(at(cut.px, x, y))) lastTop = std::max(lastTop, y);
    EXPECT_LT(lastTop, bottom + (top - bottom) / 2) << "the text ends in a letter, not in dots";
    // The box ends at x 180, so the ink must reach past 150; a cut made much too early fails.
    EXPECT_GT(right, static_cast<int>(box.xMax()) - 30) << "the cut line runs close to the right edge";

    // Told to overflow, the text goes on below.
    const LabelShot spill = shoot(longText, box, [](RichText& t) { t.overflowMode = RichText::OverflowMode::OVERFLOW; });
    // The second number counts the ink outside the rectangle, which the modes above had to keep at
    // zero.
    EXPECT_GT(spill.count(whiteInk).second, 50);
}

TEST(RenderFailures, NameTheirCause) {
    // Shaders compile only with a current GL context, but the scene is not needed, so this is a
    // plain test without the fixture.
    ASSERT_TRUE(gpu().context) << gpu().error;
    std::string error;
    // The vertex shader uses an undeclared name. Failure shows as program 0 with the reason in the
    // error string.
    EXPECT_EQ(render::compileProgram("broken", "#version 330 core\nvoid main() { nonsense; }",
                                     "#version 330 core\nvoid main() {}", error),
              0u);
    EXPECT_NE(error.find("shader broken does not compile"), std::string::npos) << error;
    // Emptied so that the next check cannot be met by the message of the shader.
    error.clear();
    EXPECT_EQ(render::Renderer::create("/nonexistent/font.ttf", error), nullptr);
    EXPECT_NE(error.find("font /nonexistent/font.ttf cannot be read"), std::string::npos) << error;
}

TEST_F(RenderScene, AFrameWithoutChangesUploadsNothing) {
    // The first picture may upload whatever the new scene needs; the counts are taken after it, so
    // they cover the second picture alone.
    draw();
    const render::Renderer::Stats before = gpu().renderer->stats();
    draw();
    EXPECT_EQ(gpu().renderer->stats().meshUploads, before.meshUploads);
    EXPECT_EQ(gpu().renderer->stats().bufferUploads, before.bufferUploads);
}

TEST_F(RenderScene, ObjectsWhollyOutsideTheViewAreLeftOutAndTheRestDrawn) {
    draw();
    const render::Renderer::Stats shown = gpu().renderer->stats();
    // The baseline must be zero for the count of 3 below to stand for just the added objects.
    EXPECT_EQ(shown.culled, 0) << "everything of the scene lies in the view";

    // A unit behind the camera, one beyond the right edge, and a mesh far below the ground.
    Material& unitLook = eng.materials().get("materials/units/antike_infantry/2");
    // The camera stands at z -60 and looks towards larger z, so z -400 is behind it.
    for (Vector3 at : {Vector3{120.f, GROUND, -400.f}, Vector3{2000.f, GROUND, 90.f}}) {
        GameObject* o = eng.createObject("Away");
        o->transform().localPosition = at;
        o->addComponent<MeshRenderer>()->sharedMaterial = &unitLook;
    }
    GameObject* deep = eng.createObject("Deep");
    auto mesh = std::make_shared<Mesh>();
    // The object itself stays at the origin and only its vertices lie deep down, so leaving it out
    // requires bounds taken from the mesh, not from the object's position.
    mesh->vertices = {{0.f, -900.f, 0.f}, {10.f, -900.f, 0.f}, {0.f, -900.f, 10.f}};
    mesh->triangles = {0, 1, 2};
    deep->addComponent<MeshFilter>()->mesh = mesh;
    deep->addComponent<MeshRenderer>()->sharedMaterial = &eng.materials().get("materials/terrain");
    const auto px = draw();
    EXPECT_EQ(gpu().renderer->stats().culled, 3);
    // Equal vertices and draw calls show that the three objects cost nothing and that nothing of
    // the scene was dropped with them.
    EXPECT_EQ(gpu().renderer->stats().vertices, shown.vertices);
    EXPECT_EQ(gpu().renderer->stats().drawCalls, shown.drawCalls);

    // A unit whose middle lies off screen but whose box reaches in is drawn.
    GameObject* edge = eng.createObject("Edge");
    // A point two pixels past the right edge at half height, 150 deep. Its x and z are kept and
    // its height is set to the ground.
    const Vector3 rightEdge = camera->screenToWorldPoint({static_cast<float>(W) + 2.f, H * 0.5f, 150.f});
    edge->transform().localPosition = {rightEdge.x, GROUND, rightEdge.z};
    edge->addComponent<MeshRenderer>()->sharedMaterial = &unitLook;
    draw();
    // Still 3, so the fourth object was not left out, and the vertex count has to rise for it.
    EXPECT_EQ(gpu().renderer->stats().culled, 3);
    EXPECT_GT(gpu().renderer->stats().vertices, shown.vertices);
    // This looks at the picture taken before the edge unit was added, to show that the scene's own
    // unit was still drawn while others were left out.
    expectNear(atWorld(px, centre(UNIT_HEX) + Vector3{0.f, 3.5f, 0.f}), {230, 38, 31}, 8);
}

// What a frame made, switched off and destroyed shows in the next picture; a mesh stays uploaded
// while its renderer is active, also while it is out of the view.
TEST_F(RenderScene, TheFrameChangesOfObjectsShowInTheNextPicture) {
    const Vector3 unitTop = centre(UNIT_HEX) + Vector3{0.f, 3.5f, 0.f};
    // The same height above the plain hex where a unit will appear; before the frame it must show
    // bare ground.
    const Vector3 farTop = centre(FAR_HEX) + Vector3{0.f, 3.5f, 0.f};
    const Vector3 flagAt = centre(FLAG_HEX) + Vector3{0.f, 6.f, 0.f};
    const Rgb red{230, 38, 31}, plain{133, 179, 77}, blue{0, 0, 255};
    GameObject* unit = eng.findObject("Unit");
    GameObject* flag = eng.findObject("Flag");
    ASSERT_TRUE(unit && flag);
    const auto before = draw();
    expectNear(atWorld(before, unitTop), red, 8);
    expectNear(atWorld(before, flagAt), blue, 8);
    expectNear(atWorld(before, farTop), plain, 8);

    // Runs a function once, from inside an engine frame, and then drops it, so the changes are
    // made during update rather than between frames.
    struct Actor final : Component {
        std::function<void()> act;
        void update(float) override {
            if (act) act();
            act = nullptr;
        }
    };
    auto* actor = eng.createObject("Actor")->addComponent<Actor>();
    // Captures the test's locals by reference, so the frame that runs it must come before they go
    // out of scope, as it does below.
    actor->act = [&] {
        GameObject* made = eng.createObject("Made");
        made->transform().localPosition = centre(FAR_HEX);
        made->addComponent<MeshRenderer>()->sharedMaterial =
            &eng.materials().get("materials/units/antike_infantry/2");
        flag->setActive(false);
        // The local pointer to the unit must not be used after this frame.
        eng.destroy(unit);
    };
    eng.runFrames(1);
    const auto after = draw();
    expectNear(atWorld(after, farTop), red, 8);
    {
        SCOPED_TRACE("the destroyed unit and the switched-off flag are gone");
        // With the unit gone, the line of sight through the point 3.5 above the ground meets the
        // terrain about 3.6 further back, still within the same plain hex.
        expectNear(atWorld(after, unitTop), plain, 8);
        expectNear(atWorld(after, flagAt), plain, 8);
    }

    // The terrain turned away from the camera for longer than a mesh is kept unseen, and back: no upload.
    GameObject* terrain = eng.findObject("Terrain");
    ASSERT_TRUE(terrain);
    // Moved away rather than switched off: the renderer stays active, which is the condition for
    // keeping the mesh uploaded.
    terrain->transform().localPosition = {0.f, -5000.f, 0.f};
    // Read after the last picture, so the count covers the 300 pictures without the terrain and
    // the one with it back.
    const int64_t uploads = gpu().renderer->stats().meshUploads;
    for (int i = 0; i < 300; ++i) draw();
    terrain->transform().localPosition = Vector3::zero;
    const auto back = draw();
    EXPECT_EQ(gpu().renderer->stats().meshUploads, uploads);
    expectNear(atWorld(back, centre(DESERT_HEX)), {219, 199, 128}, 8);
}

TEST_F(RenderScene, RenderersOfOneMeshAndMaterialDrawInOneCall) {
    draw();
    const render::Renderer::Stats alone = gpu().renderer->stats();
    // A small flat square over a hex, shared by two renderers of the unit's material.
    auto square = std::make_shared<Mesh>();
    // Both objects share this one mesh and the one material, which is what lets them be drawn
    // together.
    square->vertices = {{-5.f, 0.f, -5.f}, {-5.f, 0.f, 5.f}, {5.f, 0.f, 5.f}, {5.f, 0.f, -5.f}};
    square->triangles = {0, 1, 2, 0, 2, 3};
    square->recalculateNormals();
    for (Hex h : {DESERT_HEX, JUNGLE_HEX}) {
        GameObject* o = eng.createObject("Square");
        // Raised by 1 so that the square lies above the terrain and hides the hex's own colour.
        o->transform().localPosition = centre(h) + Vector3{0.f, 1.f, 0.f};
        o->addComponent<MeshFilter>()->mesh = square;
        o->addComponent<MeshRenderer>()->sharedMaterial = &eng.materials().get("materials/units/antike_infantry/2");
    }
    const auto px = draw();
    // Two more objects add a single call, while the vertices are counted per instance: 2 times 4
    // makes the 8 below.
    EXPECT_EQ(gpu().renderer->stats().drawCalls, alone.drawCalls + 1);
    EXPECT_EQ(gpu().renderer->stats().vertices, alone.vertices + 8);
    // Both hexes must show the unit's red, which fails if the two instances were drawn at the same
    // place.
    for (Hex h : {DESERT_HEX, JUNGLE_HEX}) expectNear(atWorld(px, centre(h) + Vector3{0.f, 1.f, 0.f}), {230, 38, 31}, 8);
    // Nothing moved: the instances are not uploaded again.
    const render::Renderer::Stats drawn = gpu().renderer->stats();
    draw();
    EXPECT_EQ(gpu().renderer->stats().bufferUploads, drawn.bufferUploads);
}

}  // namespace
