#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "core/ui/UiBuild.h"
#include "engine/render/MaterialLook.h"

namespace {

namespace look = UiBuild::look;

struct Rgb {
    int r, g, b;
};

// A screenshot as the program wrote it: 8-bit RGBA rows, top row first.
struct Shot {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    Rgb at(int x, int y) const {
        const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
        return {rgba[i], rgba[i + 1], rgba[i + 2]};
    }
    // The share of pixels of the box [x0, x1) x [y0, y1) that pass.
    template <class Test>
    double share(int x0, int y0, int x1, int y1, Test test) const {
        int n = 0, hits = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x, ++n)
                if (test(at(x, y))) ++hits;
        return n ? static_cast<double>(hits) / n : 0.0;
    }
};

std::optional<Shot> readPng(const std::filesystem::path& file) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str())) return std::nullopt;
    image.format = PNG_FORMAT_RGBA;
    Shot shot;
    shot.width = static_cast<int>(image.width);
    shot.height = static_cast<int>(image.height);
    shot.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, shot.rgba.data(), 0, nullptr)) return std::nullopt;
    return shot;
}

// The default run on the local test servers, offscreen, as `client --frames N --screenshot FILE`.
std::optional<Shot> runClient(const std::string& name, int width, int height, int frames,
                              const std::string& extra = "") {
    const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / ("screenshot-" + name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::filesystem::path png = dir / "shot.png";
    // The GL driver, loaded for the screenshot and unloaded at exit, leaves blocks that LeakSanitizer
    // cannot attribute (their module is gone); the runs without a screenshot check the program's own.
    const std::string command = "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" " +
                                std::string(CLIENT_PROGRAM) + " --frames " + std::to_string(frames) +
                                " --size " + std::to_string(width) + "x" + std::to_string(height) +
                                " --screenshot " + png.string() + " --data-path " + (dir / "data").string() +
                                " " + extra + " > " + (dir / "log.txt").string() + " 2>&1";
    if (std::system(command.c_str()) != 0) {
        ADD_FAILURE() << "the program failed, see " << (dir / "log.txt");
        return std::nullopt;
    }
    return readPng(png);
}

bool near(Rgb a, engine::Color c) {
    const auto ch = [](float v) { return static_cast<int>(v * 255.f + 0.5f); };
    return std::abs(a.r - ch(c.r)) <= 3 && std::abs(a.g - ch(c.g)) <= 3 && std::abs(a.b - ch(c.b)) <= 3;
}
bool textLike(Rgb p) {
    return p.r > 170 && p.g > 170 && p.b > 160;
}
bool pureWhite(Rgb p) {
    return p.r >= 250 && p.g >= 250 && p.b >= 250;
}

// What the HUD of frame 600 shows, in the places the HUD's layout gives them, at a desktop's and at a
// phone's landscape size: the six amounts of the resource bar as text, the menu buttons down the right
// edge, and the map's middle (the capital) free of the empty white square of an unplaced element.
TEST(Screenshot, TheHudStandsAtTheScreenEdgesAndTheCapitalIsClear) {
    for (const auto& [w, h] : {std::pair{1280, 720}, std::pair{2400, 1080}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        const std::optional<Shot> shot = runClient("hud-" + std::to_string(w), w, h, 600);
        ASSERT_TRUE(shot);
        ASSERT_EQ(shot->width, w);

        // The resource bar across the top right: an icon, then the amount, for each resource.
        constexpr float STEP = 108.f;
        const float barLeft =
            static_cast<float>(w) - look::MARGIN - (6.f * STEP + look::SMALL_BUTTON + look::GAP);
        for (int k = 0; k < 6; ++k) {
            SCOPED_TRACE("resource " + std::to_string(k));
            const int x0 = static_cast<int>(barLeft + 6.f + static_cast<float>(k) * STEP + 30.f);
            const double text = shot->share(x0, 18, x0 + 60, 54, textLike);
            EXPECT_GT(text, 0.004) << "no amount drawn at x " << x0;  // one digit is about 1%
            EXPECT_LT(text, 0.6) << "a flat box, not text, at x " << x0;
        }

        // The menu buttons, each in its own stand-in colour, one under the other at the right edge.
        const char* buttons[] = {"OpenRow",        "ResearchButton", "PremiumButton",
                                 "VellmarkButton", "CraftingButton", "CampaignButton",
                                 "ProfileButton",  "RankingButton",  "HomeButton"};
        const int x = w - static_cast<int>(look::MARGIN + look::BUTTON / 2.f);
        for (int k = 0; k < 9; ++k) {
            const int y = static_cast<int>(look::MARGIN + look::BAR + 2.f * look::GAP +
                                           static_cast<float>(k) * (look::BUTTON + 6.f) + look::BUTTON / 2.f);
            const engine::Color want =
                engine::render::MaterialLook::spriteStandIn(std::string("ui/hud_button_") + buttons[k]);
            EXPECT_TRUE(near(shot->at(x, y), want)) << buttons[k] << " not at " << x << ", " << y;
        }

        // The middle of the screen, where the camera starts over the capital: no white square, and
        // the capital's banner with its name just above it.
        EXPECT_LT(shot->share(w / 2 - 50, h / 2 - 50, w / 2 + 50, h / 2 + 50, pureWhite), 0.2);
        EXPECT_GT(shot->share(w / 2 - 120, h / 2 - 70, w / 2 + 120, h / 2, textLike), 0.01)
            << "no banner over the capital";
    }
}

// Entering the capital shows the city view's camera: the map's terrain, all over the left middle of
// the map's picture, is gone from the city's (the capital's farm screen is opened in it).
TEST(Screenshot, TheCityViewDrawsInPlaceOfTheMap) {
    const auto terrain = [](Rgb p) { return std::max({p.r, p.g, p.b}) > 70; };
    const std::optional<Shot> map = runClient("map", 1280, 720, 300);
    const std::optional<Shot> city = runClient("city", 1280, 720, 300, "--open-menu Farm");
    ASSERT_TRUE(map && city);
    EXPECT_GT(map->share(280, 260, 520, 560, terrain), 0.5);
    EXPECT_LT(city->share(280, 260, 520, 560, terrain), 0.05);
}

// Each screen as "--open-menu NAME" opens it, at a phone's landscape size: it covers the bare map of
// the same run in its own area (the whole screen, or a pop-up's centred panel), and its title bar
// holds drawn text, not a blank bar.
TEST(Screenshot, EachScreenCoversTheMapInItsAreaAndDrawsItsTitle) {
    struct Screen {
        const char* name;
        bool popUp;
    };
    constexpr Screen SCREENS[] = {
        {"Profile", false},    {"Vellmarks", false},       {"Home", false},       {"Settings", false},
        {"Credits", false},    {"Chat", false},            {"Rankings", false},   {"Vellmark", false},
        {"SeasonPass", false}, {"PremiumOverview", false}, {"Forge", false},      {"Research", false},
        {"TownHall", false},   {"CrownCrafting", false},   {"Farm", false},       {"Storage", false},
        {"Market", false},     {"Barracks", false},        {"Harbor", false},     {"CityName", true},
    };
    constexpr int W = 1280, H = 720;
    const auto differs = [](Rgb a, Rgb b) {
        return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 24;
    };
    const std::optional<Shot> map = runClient("bare-map", W, H, 600);
    ASSERT_TRUE(map);
    // Three programs at a time: each run takes its own seconds of real time.
    constexpr size_t AT_ONCE = 3;
    const size_t count = std::size(SCREENS);
    for (size_t first = 0; first < count; first += AT_ONCE) {
        std::vector<std::future<std::optional<Shot>>> runs;
        for (size_t k = first; k < std::min(count, first + AT_ONCE); ++k)
            runs.push_back(std::async(std::launch::async, [name = SCREENS[k].name] {
                return runClient(std::string("title-") + name, W, H, 600, std::string("--open-menu ") + name);
            }));
        for (size_t k = first; k < std::min(count, first + AT_ONCE); ++k) {
            const Screen& screen = SCREENS[k];
            SCOPED_TRACE(screen.name);
            const std::optional<Shot> shot = runs[k - first].get();
            ASSERT_TRUE(shot);
            const int x0 = screen.popUp ? (W - static_cast<int>(look::POP_UP.x)) / 2 : 0;
            const int y0 = screen.popUp ? (H - static_cast<int>(look::POP_UP.y)) / 2 : 0;
            const int x1 = W - x0, y1 = H - y0;
            int n = 0, changed = 0;
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x, ++n)
                    if (differs(shot->at(x, y), map->at(x, y))) ++changed;
            EXPECT_GT(static_cast<double>(changed) / n, 0.5) << "the map shows through";
            // The title: the bar's backing, and text on it left of the close button.
            const int barBottom = y0 + static_cast<int>(look::TITLE_BAR);
            const int textLeft = x0 + static_cast<int>(look::MARGIN);
            EXPECT_GT(shot->share(x0, y0, x1, barBottom, [](Rgb p) { return near(p, look::TITLE); }), 0.5)
                << "no title bar";
            const double text = shot->share(textLeft, y0 + 8, textLeft + 200, barBottom - 8, textLike);
            EXPECT_GT(text, 0.01) << "no title text";
            EXPECT_LT(text, 0.6) << "a flat box, not text";
        }
    }
}

}  // namespace
