#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The layers bottom up, each with the folders under src/ that make it. A layer may include its own
// headers and those of every layer before it in this table, nothing after it.
struct Layer {
    const char* name;
    std::vector<const char*> folders;
};
const std::vector<Layer> LAYERS = {
    {"engine", {"engine"}},           {"platform", {"platform"}}, {"core", {"core"}},
    {"account", {"account"}},         {"world", {"world"}},       {"map", {"map"}},
    {"interaction", {"interaction"}}, {"menus", {"menus/city"}},  {"social", {"menus/social", "menus/home"}},
    {"guidance", {"guidance"}},       {"campaign", {"campaign"}}, {"scenes", {"scenes"}},
};

// The position in LAYERS of the layer that holds a path relative to src/; none outside every layer.
std::optional<size_t> layerOf(const std::string& path) {
    std::optional<size_t> best;
    size_t bestLength = 0;
    for (size_t i = 0; i < LAYERS.size(); ++i) {
        for (const char* folder : LAYERS[i].folders) {
            const std::string prefix = std::string(folder) + "/";
            if (path.rfind(prefix, 0) == 0 && prefix.size() > bestLength) {
                best = i;
                bestLength = prefix.size();
            }
        }
    }
    return best;
}

struct Include {
    std::string file;  // relative to src/
    int line = 0;
    std::string target;  // as written, relative to src/
};

// Every #include "..." under src/ that names a file under src/.
std::vector<Include> projectIncludes(const fs::path& src) {
    static const std::regex directive(R"re(^\s*#\s*include\s*"([^"]+)")re");
    std::vector<Include> out;
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
        if (!entry.is_regular_file()) continue;
        const std::string ext = entry.path().extension().string();
        if (ext != ".h" && ext != ".cpp" && ext != ".hpp" && ext != ".inl") continue;
        const std::string file = fs::relative(entry.path(), src).generic_string();
        std::ifstream in(entry.path());
        std::string text;
        for (int line = 1; std::getline(in, text); ++line) {
            std::smatch m;
            if (std::regex_search(text, m, directive) && fs::exists(src / m[1].str()))
                out.push_back({file, line, m[1].str()});
        }
    }
    std::sort(out.begin(), out.end(), [](const Include& a, const Include& b) {
        return std::tie(a.file, a.line) < std::tie(b.file, b.line);
    });
    return out;
}

}  // namespace

TEST(Layers, NoIncludeRunsUpTheLayers) {
    const fs::path src = fs::path(SOURCE_DIR) / "src";
    ASSERT_TRUE(fs::is_directory(src)) << src;
    const auto includes = projectIncludes(src);
    ASSERT_FALSE(includes.empty());

    std::map<std::pair<size_t, size_t>, int> edges;
    std::ostringstream upward, outside;
    for (const Include& inc : includes) {
        const auto from = layerOf(inc.file), to = layerOf(inc.target);
        if (!from || !to) {
            outside << "  " << inc.file << ":" << inc.line << " includes \"" << inc.target
                    << "\": a file outside every layer\n";
            continue;
        }
        if (*from != *to) ++edges[{*from, *to}];
        if (*to > *from)
            upward << "  " << inc.file << ":" << inc.line << " (" << LAYERS[*from].name << ") includes \""
                   << inc.target << "\" (" << LAYERS[*to].name << ")\n";
    }

    // The edges between layers, for whoever reads the log.
    std::cout << "include edges between layers:\n";
    for (const auto& [edge, count] : edges)
        std::cout << "  " << LAYERS[edge.first].name << " -> " << LAYERS[edge.second].name << ": " << count
                  << (edge.second > edge.first ? "  (up)" : "") << "\n";

    EXPECT_TRUE(outside.str().empty()) << "files under src/ that belong to no layer:\n" << outside.str();
    EXPECT_TRUE(upward.str().empty())
        << "includes that run up the layers (engine, platform, core, account, "
           "world, map, interaction, menus, social, guidance, campaign, scenes):\n"
        << upward.str();
}

TEST(Layers, EveryPathBelongsToTheLayerOfItsFolder) {
    struct Case {
        const char* path;
        std::optional<std::string> layer;
    };
    const Case cases[] = {
        {"core/net/MyHTTPClient.h", "core"},   {"menus/city/GoldenPassMenu.h", "menus"},
        {"menus/social/ChatMenu.h", "social"}, {"world/model/Player.h", "world"},
        {"scenes/Scenes.cpp", "scenes"},       {"worldly/X.h", std::nullopt},
        {"menus/X.h", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto i = layerOf(c.path);
        EXPECT_EQ(i ? std::optional<std::string>(LAYERS[*i].name) : std::nullopt, c.layer);
    }
}

// The render backend is linked only by the program and its own tests: nothing else under src/ names it.
TEST(Layers, OnlyTheRenderBackendIncludesItself) {
    const fs::path src = fs::path(SOURCE_DIR) / "src";
    std::ostringstream found;
    for (const Include& inc : projectIncludes(src))
        if (inc.target.rfind("engine/render/", 0) == 0 && inc.file.rfind("engine/render/", 0) != 0)
            found << "  " << inc.file << ":" << inc.line << " includes \"" << inc.target << "\"\n";
    EXPECT_TRUE(found.str().empty()) << "files outside the render backend that include it:\n" << found.str();
}
