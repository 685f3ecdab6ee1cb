#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <set>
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

// The map's four folders bottom up. A folder may include its own headers and those of the folders
// before it; the files at the map's root (its part of the in-game registry, the tile queries and
// MapHooks) lie below all four. The views hold the replay timeline, the views and their director; the
// objects the entities' scene objects and their pool; the replay the chunks' activity and the shader
// buffers; the streaming the chunks themselves. A lower folder reaches a higher one through MapHooks.
const std::vector<std::string> MAP_FOLDERS = {"views", "objects", "replay", "streaming"};

// Pairs of translation units of src/map and src/core that still include each other, still to be
// broken. The check fails on any other, and on one of these once it is gone (so the list only shrinks).
const std::set<std::string> KNOWN_TRANSLATION_UNIT_CYCLES = {
    "map/views/EntityContext <-> map/views/UnitInputController",
    "map/views/UnitControlDisplay <-> map/views/UnitInputController",
};

// A source tree: each file relative to src/ with its text.
using Tree = std::map<std::string, std::string>;

Tree readTree(const fs::path& src) {
    Tree tree;
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
        if (!entry.is_regular_file()) continue;
        const std::string ext = entry.path().extension().string();
        if (ext != ".h" && ext != ".cpp" && ext != ".hpp" && ext != ".inl") continue;
        std::ifstream in(entry.path());
        std::ostringstream text;
        text << in.rdbuf();
        tree[fs::relative(entry.path(), src).generic_string()] = text.str();
    }
    return tree;
}

struct Include {
    std::string file;  // relative to src/
    int line = 0;
    std::string target;   // the file it names, relative to src/
    std::string written;  // as written, with its quotes or brackets
};

// Every #include of a file of the tree, in each form the compiler resolves against src/: quoted
// (beside the including file first, then from src/), angle-bracket (from src/) and relative ("../").
std::vector<Include> projectIncludes(const Tree& tree) {
    static const std::regex directive(R"re(^\s*#\s*include\s*([<"])([^>"]+)[>"])re");
    std::vector<Include> out;
    for (const auto& [file, text] : tree) {
        std::istringstream in(text);
        std::string line;
        for (int n = 1; std::getline(in, line); ++n) {
            std::smatch m;
            if (!std::regex_search(line, m, directive)) continue;
            const bool quoted = m[1].str() == "\"";
            const std::string written = m[2].str();
            std::vector<std::string> candidates;
            if (quoted)
                candidates.push_back(
                    (fs::path(file).parent_path() / written).lexically_normal().generic_string());
            candidates.push_back(fs::path(written).lexically_normal().generic_string());
            for (const std::string& c : candidates) {
                if (tree.count(c)) {
                    out.push_back({file, n, c, m[1].str() + written + (quoted ? "\"" : ">")});
                    break;
                }
            }
        }
    }
    return out;
}

// The includes that run up the layers, one line each.
std::vector<std::string> upwardIncludes(const Tree& tree) {
    std::vector<std::string> out;
    for (const Include& inc : projectIncludes(tree)) {
        const auto from = layerOf(inc.file), to = layerOf(inc.target);
        if (from && to && *to > *from)
            out.push_back(inc.file + ":" + std::to_string(inc.line) + " (" + LAYERS[*from].name +
                          ") includes " + inc.written + " (" + LAYERS[*to].name + ")");
    }
    return out;
}

// Forward declarations of a class that only a higher layer defines: the lower layer names what it must
// not know. A name defined in the declaring layer or below (or nowhere) is not one.
std::vector<std::string> upwardForwardDeclarations(const Tree& tree) {
    static const std::regex definition(R"re((?:^|\n)[ \t]*(?:class|struct)\s+(\w+)(?:\s+final)?\s*[:{])re");
    static const std::regex declaration(R"re(^\s*(?:class|struct)\s+(\w+)\s*;)re");
    std::map<std::string, size_t> lowestDefinition;
    for (const auto& [file, text] : tree) {
        const auto layer = layerOf(file);
        if (!layer) continue;
        for (std::sregex_iterator it(text.begin(), text.end(), definition), end; it != end; ++it) {
            auto [at, added] = lowestDefinition.emplace((*it)[1].str(), *layer);
            if (!added) at->second = std::min(at->second, *layer);
        }
    }
    std::vector<std::string> out;
    for (const auto& [file, text] : tree) {
        const auto layer = layerOf(file);
        if (!layer) continue;
        std::istringstream in(text);
        std::string line;
        for (int n = 1; std::getline(in, line); ++n) {
            std::smatch m;
            if (!std::regex_search(line, m, declaration)) continue;
            const auto def = lowestDefinition.find(m[1].str());
            if (def != lowestDefinition.end() && def->second > *layer)
                out.push_back(file + ":" + std::to_string(n) + " (" + LAYERS[*layer].name + ") declares " +
                              m[1].str() + " (" + LAYERS[def->second].name + ")");
        }
    }
    return out;
}

// The includes inside the map that run up its folder order, as "file -> target".
std::vector<std::string> mapFolderIncludes(const Tree& tree) {
    auto rank = [](const std::string& path) -> std::optional<size_t> {
        if (path.rfind("map/", 0) != 0) return std::nullopt;
        const std::string rest = path.substr(4);
        const size_t slash = rest.find('/');
        if (slash == std::string::npos) return 0;  // the map's root, below the folders
        const auto it = std::find(MAP_FOLDERS.begin(), MAP_FOLDERS.end(), rest.substr(0, slash));
        if (it == MAP_FOLDERS.end()) return std::nullopt;
        return 1 + static_cast<size_t>(it - MAP_FOLDERS.begin());
    };
    std::vector<std::string> out;
    for (const Include& inc : projectIncludes(tree)) {
        const auto from = rank(inc.file), to = rank(inc.target);
        if (from && to && *to > *from) out.push_back(inc.file + " -> " + inc.target);
    }
    return out;
}

// Pairs of translation units under a folder that include each other's header (X.cpp includes Y.h while
// Y.cpp includes X.h), as "X <-> Y" by their paths without extension.
std::vector<std::string> translationUnitCycles(const Tree& tree, const std::string& folder) {
    auto unitOf = [](const std::string& path) { return path.substr(0, path.rfind('.')); };
    std::set<std::pair<std::string, std::string>> uses;  // (X, Y): X.cpp includes Y.h
    for (const Include& inc : projectIncludes(tree)) {
        if (inc.file.size() < 4 || inc.file.substr(inc.file.size() - 4) != ".cpp") continue;
        if (inc.target.size() < 2 || inc.target.substr(inc.target.size() - 2) != ".h") continue;
        const std::string x = unitOf(inc.file), y = unitOf(inc.target);
        if (x != y && tree.count(y + ".cpp")) uses.insert({x, y});
    }
    std::vector<std::string> out;
    for (const auto& [x, y] : uses)
        if (x < y && x.rfind(folder + "/", 0) == 0 && y.rfind(folder + "/", 0) == 0 && uses.count({y, x}))
            out.push_back(x + " <-> " + y);
    return out;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += "  " + l + "\n";
    return out;
}

// What a check found against the list of those still known: a new one fails, and so does a known one
// that is gone, so that the list is kept to what is left.
void expectOnlyKnown(const std::vector<std::string>& found, const std::set<std::string>& known,
                     const std::string& what) {
    std::vector<std::string> unknown, gone;
    for (const std::string& f : found)
        if (!known.count(f)) unknown.push_back(f);
    for (const std::string& k : known)
        if (std::find(found.begin(), found.end(), k) == found.end()) gone.push_back(k);
    EXPECT_TRUE(unknown.empty()) << what << ":\n" << joined(unknown);
    EXPECT_TRUE(gone.empty()) << what << " that are gone; drop them from the list:\n" << joined(gone);
}

}  // namespace

TEST(Layers, NoIncludeRunsUpTheLayers) {
    const fs::path src = fs::path(SOURCE_DIR) / "src";
    ASSERT_TRUE(fs::is_directory(src)) << src;
    const Tree tree = readTree(src);
    const auto includes = projectIncludes(tree);
    ASSERT_FALSE(includes.empty());

    std::map<std::pair<size_t, size_t>, int> edges;
    std::ostringstream outside;
    for (const Include& inc : includes) {
        const auto from = layerOf(inc.file), to = layerOf(inc.target);
        if (!from || !to) {
            outside << "  " << inc.file << ":" << inc.line << " includes " << inc.written
                    << ": a file outside every layer\n";
            continue;
        }
        if (*from != *to) ++edges[{*from, *to}];
    }
    const auto upward = upwardIncludes(tree);

    // The edges between layers, for whoever reads the log.
    std::cout << "include edges between layers:\n";
    for (const auto& [edge, count] : edges)
        std::cout << "  " << LAYERS[edge.first].name << " -> " << LAYERS[edge.second].name << ": " << count
                  << (edge.second > edge.first ? "  (up)" : "") << "\n";
    std::cout << "upward includes: " << upward.size() << "\n";

    EXPECT_TRUE(outside.str().empty()) << "files under src/ that belong to no layer:\n" << outside.str();
    EXPECT_TRUE(upward.empty()) << "includes that run up the layers (engine, platform, core, account, "
                                   "world, map, interaction, menus, social, guidance, campaign, scenes):\n"
                                << joined(upward);
}

// Each form of include a world file could use to reach a map header is caught, and the includes that
// stay inside the layer or leave the tree are not.
TEST(Layers, EveryIncludeFormIsChecked) {
    struct Case {
        const char* directive;
        size_t upward;
    };
    const Case cases[] = {
        {"#include \"map/views/MapView.h\"", 1},
        {"#include <map/views/MapView.h>", 1},
        {"#include \"../../map/views/MapView.h\"", 1},
        {"  #  include   <map/views/MapView.h>", 1},
        {"#include \"City.h\"", 0},
        {"#include \"../model/City.h\"", 0},
        {"#include <vector>", 0},
        {"// #include \"map/views/MapView.h\"", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.directive);
        const Tree tree = {{"world/model/City.cpp", std::string(c.directive) + "\nint x;\n"},
                           {"world/model/City.h", ""},
                           {"map/views/MapView.h", ""}};
        EXPECT_EQ(upwardIncludes(tree).size(), c.upward) << joined(upwardIncludes(tree));
    }
}

TEST(Layers, NoLowerLayerDeclaresAHigherLayersClass) {
    const auto found = upwardForwardDeclarations(readTree(fs::path(SOURCE_DIR) / "src"));
    std::cout << "forward declarations of higher-layer classes: " << found.size() << "\n";
    EXPECT_TRUE(found.empty()) << "lower-layer files that declare a class of a higher layer:\n"
                               << joined(found);
}

TEST(Layers, ForwardDeclarationsAreJudgedByTheLayerThatDefinesTheClass) {
    const Tree tree = {
        {"world/model/City.h",
         "class MapView;\nclass Player;\nclass Unknown;\nstruct Hooks;\n"
         "class City {\n    friend class MapView;\n};\n"},
        {"world/model/Player.h", "class Player final : public Base {};\n"},
        {"map/views/MapView.h", "class MapView {\n    struct Hooks {};\n};\n"},
        {"map/views/CEO.h", "class City;\nclass CEO;\n"},
    };
    const auto found = upwardForwardDeclarations(tree);
    ASSERT_EQ(found.size(), 2u) << joined(found);
    EXPECT_EQ(found[0], "world/model/City.h:1 (world) declares MapView (map)");
    EXPECT_EQ(found[1], "world/model/City.h:4 (world) declares Hooks (map)");
}

TEST(Layers, TheMapsFoldersIncludeOnlyDownTheirOrder) {
    const auto found = mapFolderIncludes(readTree(fs::path(SOURCE_DIR) / "src"));
    std::cout << "map includes up its folder order: " << found.size() << "\n";
    EXPECT_TRUE(found.empty()) << "map includes that run up its folders (views, objects, replay, "
                                  "streaming):\n"
                               << joined(found);

    const Tree fixture = {{"map/objects/A.cpp",
                           "#include \"map/views/B.h\"\n#include \"map/streaming/C.h\"\n"
                           "#include \"map/InGameMap.h\"\n"},
                          {"map/views/B.h", "#include \"map/objects/A.h\"\n"},
                          {"map/objects/A.h", ""},
                          {"map/streaming/C.h", ""},
                          {"map/InGameMap.h", "#include \"map/views/B.h\"\n"}};
    EXPECT_EQ(mapFolderIncludes(fixture), (std::vector<std::string>{"map/InGameMap.h -> map/views/B.h",
                                                                    "map/objects/A.cpp -> map/streaming/C.h",
                                                                    "map/views/B.h -> map/objects/A.h"}));
}

TEST(Layers, NoTranslationUnitsIncludeEachOther) {
    const Tree tree = readTree(fs::path(SOURCE_DIR) / "src");
    std::vector<std::string> found;
    for (const char* folder : {"map", "core"}) {
        const auto inFolder = translationUnitCycles(tree, folder);
        std::cout << "translation-unit cycles in src/" << folder << ": " << inFolder.size() << "\n";
        found.insert(found.end(), inFolder.begin(), inFolder.end());
    }
    expectOnlyKnown(found, KNOWN_TRANSLATION_UNIT_CYCLES,
                    "translation units of src/map and src/core that include each other");

    const Tree fixture = {{"map/views/X.cpp", "#include \"map/views/Y.h\"\n"},
                          {"map/views/X.h", ""},
                          {"map/views/Y.cpp", "#include \"X.h\"\n"},
                          {"map/views/Y.h", ""},
                          {"map/views/Z.cpp", "#include \"map/views/X.h\"\n"},
                          {"map/views/Z.h", "#include \"map/views/Y.h\"\n"}};
    EXPECT_EQ(translationUnitCycles(fixture, "map"),
              (std::vector<std::string>{"map/views/X <-> map/views/Y"}));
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
    for (const Include& inc : projectIncludes(readTree(src)))
        if (inc.target.rfind("engine/render/", 0) == 0 && inc.file.rfind("engine/render/", 0) != 0)
            found << "  " << inc.file << ":" << inc.line << " includes " << inc.written << "\n";
    EXPECT_TRUE(found.str().empty()) << "files outside the render backend that include it:\n" << found.str();
}
