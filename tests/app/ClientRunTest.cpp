#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "OpenMenuOption.h"

// The program itself, run as a player runs it on the local test servers: what it prints is what is
// tested here.
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct ClientRun {
    int status = -1;  // the exit status, or -1 when the program did not exit by itself
    std::string out, err;
};

// Runs the client with these options (our own words and paths only, each quoted) in a fresh data folder.
ClientRun runClient(const std::vector<std::string>& options, const std::string& name) {
    const fs::path dir =
        fs::temp_directory_path() / ("client-run-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::string command =
        "'" + std::string(CLIENT_PROGRAM) + "' --data-path '" + (dir / "data").string() + "'";
    for (const std::string& o : options) command += " '" + o + "'";
    command += " >'" + (dir / "out").string() + "' 2>'" + (dir / "err").string() + "' </dev/null";
    const int raw = std::system(command.c_str());
    ClientRun run;
    run.status = raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = readFile(dir / "out");
    run.err = readFile(dir / "err");
    fs::remove_all(dir);
    return run;
}

// The keys the run reported missing ("LanguageStorage does not contain (code): key"), each once.
std::set<std::string> missingKeys(const std::string& err) {
    static const std::regex report(R"(LanguageStorage does not contain \([^)]*\): ([^"\n\\]+))");
    std::set<std::string> keys;
    for (auto it = std::sregex_iterator(err.begin(), err.end(), report); it != std::sregex_iterator(); ++it)
        keys.insert((*it)[1].str());
    return keys;
}

std::string joined(const std::set<std::string>& keys) {
    std::string out;
    for (const std::string& k : keys) out += (out.empty() ? "" : ", ") + k;
    return out;
}

// Long enough for the in-game scene and the menu's first answers (about ten seconds of frames).
constexpr const char* FRAMES = "300";

// The default run, and one run per menu that "--open-menu" opens: every text they ask for is in the
// bundled language files.
class ClientRunKeys : public testing::TestWithParam<std::string> {};

TEST_P(ClientRunKeys, AsksForNoMissingLanguageKey) {
    std::vector<std::string> options = {"--frames", FRAMES};
    if (!GetParam().empty()) options.insert(options.end(), {"--open-menu", GetParam()});
    const ClientRun run = runClient(options, GetParam().empty() ? "default" : GetParam());
    ASSERT_EQ(run.status, 0) << run.err.substr(0, 2000);
    ASSERT_NE(run.out.find("scene InGameScene"), std::string::npos) << "the run reached the game";
    EXPECT_EQ(joined(missingKeys(run.err)), "") << "missing language keys";
    EXPECT_EQ(run.err.find("SHOP WAS NOT INITIALIZED"), std::string::npos);
}

std::vector<std::string> defaultRunAndEveryMenu() {
    std::vector<std::string> runs = {""};
    for (const std::string& name : OpenMenuOption::names()) runs.push_back(name);
    return runs;
}

INSTANTIATE_TEST_SUITE_P(EveryMenu, ClientRunKeys, testing::ValuesIn(defaultRunAndEveryMenu()),
                         [](const testing::TestParamInfo<std::string>& info) {
                             return info.param.empty() ? std::string("Default") : info.param;
                         });

// A player reads the README's list of names: it is the list the option takes.
TEST(ClientOptions, TheReadmeListsEveryOpenMenuName) {
    const std::string readme = readFile(fs::path(SOURCE_DIR) / "README.md");
    const auto start = readme.find("- `--open-menu NAME`");
    ASSERT_NE(start, std::string::npos);
    const auto end = readme.find("\n- ", start + 1);
    const std::string item = readme.substr(start, end - start);
    std::set<std::string> listed;
    static const std::regex name("`([A-Z][A-Za-z]+)`");
    for (auto it = std::sregex_iterator(item.begin(), item.end(), name); it != std::sregex_iterator(); ++it)
        listed.insert((*it)[1].str());
    const std::vector<std::string> names = OpenMenuOption::names();
    EXPECT_EQ(listed, std::set<std::string>(names.begin(), names.end()));
}

// A screenshot that cannot be written ends the program before its first frame, not after the run.
TEST(ClientOptions, UnwritableScreenshotFailsBeforeTheRun) {
    const ClientRun run =
        runClient({"--frames", "100000", "--screenshot", "/nonexistent-folder/shot.png"}, "shot");
    EXPECT_EQ(run.status, 3);
    EXPECT_NE(run.err.find("screenshot failed: cannot write /nonexistent-folder/shot.png"), std::string::npos)
        << run.err;
    EXPECT_EQ(run.out.find("== frame"), std::string::npos) << "no frame ran";
}

// "--campaign": a new account without stars, which the login sends into level 0 of the campaign.
TEST(ClientOptions, CampaignStartsLevelZeroWithoutTheMenu) {
    const ClientRun run = runClient({"--frames", FRAMES, "--campaign"}, "campaign");
    ASSERT_EQ(run.status, 0) << run.err.substr(0, 2000);
    const auto exit = run.out.find("== exit after");
    ASSERT_NE(exit, std::string::npos);
    const std::string last = run.out.substr(exit);
    EXPECT_NE(last.find("scene CampaignScene"), std::string::npos) << last.substr(0, 200);
    EXPECT_NE(last.find("\n  CampaignView\n"), std::string::npos) << "level 0 in play";
    EXPECT_EQ(last.find("CampaignMenu"), std::string::npos) << "no level menu";
}

// The options that pick where the run starts need the local servers and exclude each other.
TEST(ClientOptions, CampaignIsRefusedWithAnotherStartOrAMainServer) {
    struct Case {
        std::vector<std::string> options;
        const char* says;
    };
    const Case cases[] = {
        {{"--campaign", "--open-menu", "Shop"}, "cannot be given together"},
        {{"--campaign", "--main-server-host", "example.invalid"}, "--campaign needs the local test servers"},
        {{"--open-menu", "Shop", "--main-server-host", "example.invalid"},
         "--open-menu needs the local test servers"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        std::vector<std::string> options = {"--frames", "1"};
        options.insert(options.end(), c.options.begin(), c.options.end());
        const ClientRun run = runClient(options, "refused");
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
}

// "--tutorial": the first tutorial's welcome in the left woman's panel, no skip button (the tutorial
// was never completed), the HUD elements it hides gone; without it no advisor shows.
TEST(ClientOptions, TutorialPlaysTheFirstTutorialAndIsRefusedWithARemoteMainServer) {
    const ClientRun tutorial = runClient({"--frames", "600", "--tutorial"}, "tutorial");
    ASSERT_EQ(tutorial.status, 0) << tutorial.err.substr(0, 2000);
    const auto last = tutorial.out.rfind("scene InGameScene");
    ASSERT_NE(last, std::string::npos) << "the run reached the game";
    const std::string scene = tutorial.out.substr(last);
    const auto panel = scene.find("AdvisorLeftWoman");
    ASSERT_NE(panel, std::string::npos) << scene;
    EXPECT_NE(scene.find("label \"Welcome, ruler! This world is shared with many other players.\"", panel),
              std::string::npos);
    for (const char* hidden :
         {"SkipTutorial", "AdvisorRightWoman", "AdvisorLeftMan", "ResearchButton", "Quests\n"})
        EXPECT_EQ(scene.find(hidden), std::string::npos) << hidden;

    const ClientRun plain = runClient({"--frames", "600"}, "no-tutorial");
    ASSERT_EQ(plain.status, 0) << plain.err.substr(0, 2000);
    EXPECT_EQ(plain.out.find("Advisor"), std::string::npos);
    EXPECT_NE(plain.out.find("ResearchButton"), std::string::npos);

    const ClientRun remote =
        runClient({"--tutorial", "--main-server-host", "example.invalid"}, "tutorial-remote");
    EXPECT_EQ(remote.status, 2);
    EXPECT_NE(remote.err.find("--tutorial needs the local test servers"), std::string::npos) << remote.err;
}

}  // namespace
