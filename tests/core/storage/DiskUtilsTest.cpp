/*
 * Exercises the disk layer against a real temporary data folder: where files go, how damaged ones
 * are read, and what survives a failed write, a killed process or a wipe. Reads give an empty
 * result for both a missing and a damaged file, and only the damaged one leaves a "DISK FILE
 * CORRUPTED" report, so the tests count reports next to results. Writes go through a temporary
 * file that is renamed over the target. Two tests fork real child processes to stop a writer at a
 * bad moment, then look at the files from the parent.
 */
#include "core/storage/DiskUtils.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/app/AppFixture.h"
#include "core/net/IBinarySerializable.h"
#include "core/storage/SettingsManager.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// A small binary record: a count, then that many texts.
struct Names final : IBinarySerializable {
    std::vector<std::string> names;
    // A negative count would skip the loop and pass for an empty record, so it is refused as a
    // format error. Clearing first keeps a reused object from collecting the names of two reads.
    void readFromBinary(BinaryReader& r) override {
        int32_t n = r.readInt32();
        if (n < 0) throw BinaryReader::FormatError("negative count");
        names.clear();
        for (int32_t i = 0; i < n; ++i) names.push_back(r.readString());
    }
    // Count first, then the texts in order: the reader depends on exactly this layout.
    void writeToBinary(BinaryWriter& w) const override {
        w.writeInt32(static_cast<int32_t>(names.size()));
        for (const auto& s : names) w.writeString(s);
    }
};

// Starts the app before each test, so the home folder is already set up when the test body runs.
class DiskUtilsTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        startApp();
    }
};

}  // namespace

TEST(DiskUtilsPlayerHash, FoldsTheTwoHalves) {
    struct Case {
        int64_t playerId;
        int32_t hash;
    };
    // The upper and lower 32 bits are combined with XOR. 4'294'967'296 is 2^32, so its halves 1
    // and 0 give 1. 123'456'789'012 has the halves 28 and 3'197'704'724; their XOR is
    // 3'197'704'712, which read as a signed 32-bit number is -1'097'262'584. For -1 both halves
    // are all ones and cancel to 0.
    const Case cases[] = {
        {5, 5}, {4'294'967'296, 1}, {123'456'789'012, -1'097'262'584}, {-1, 0}, {0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.playerId);
        EXPECT_EQ(DiskUtils::playerHash(c.playerId), c.hash);
    }
}

TEST_F(DiskUtilsTest, HomeAndWorldFolders) {
    EXPECT_EQ(DiskUtils::getHomeDir(), dataFolder.string() + "/GameFiles/");
    EXPECT_TRUE(fs::is_directory(home()));
    // The second part of the folder name is the player hash, not the id: 5 hashes to itself, while
    // the large id below gives a negative number and so a second minus-like sign in the name.
    EXPECT_EQ(DiskUtils::getWorldFilesPath(12, 5), DiskUtils::getHomeDir() + "SavedWorlds/World_12_5");
    EXPECT_EQ(DiskUtils::getWorldFilesPath(3, 123'456'789'012),
              DiskUtils::getHomeDir() + "SavedWorlds/World_3_-1097262584");

    DiskUtils::initWorld(12, 5);
    EXPECT_TRUE(fs::is_directory(home() / "SavedWorlds/World_12_5"));
}

TEST_F(DiskUtilsTest, EditorHomeIsRelativeToTheWorkingFolder) {
    // The working folder belongs to the whole process, so it is put back at the end; otherwise
    // later tests would resolve relative paths inside this test's data folder.
    const fs::path before = fs::current_path();
    fs::current_path(dataFolder);
    eng->app().isEditor = true;
    DiskUtils::init();
    EXPECT_EQ(DiskUtils::getHomeDir(), "GameFiles/");
    EXPECT_TRUE(fs::is_directory(dataFolder / "GameFiles"));
    fs::current_path(before);
}

TEST_F(DiskUtilsTest, NoPersistentPathIsRefused) {
    // Without a base path init throws instead of falling back to some other folder.
    eng->app().persistentDataPath.clear();
    EXPECT_THROW(DiskUtils::init(), std::logic_error);
}

TEST_F(DiskUtilsTest, ReadsJsonObjectsAndTreatsDamageAsMissing) {
    struct Case {
        const char* name;
        std::optional<std::string> content;  // none: no file
        bool reads;
        bool reported;
    };
    // Only a single JSON object counts as readable. Valid JSON of another shape, such as the
    // array, is treated as damage, and so is anything after the first value. A file that does not
    // exist is a normal state and is not reported.
    const Case cases[] = {
        {"missing", std::nullopt, false, false},
        {"object", R"({"a": 1, "b": [true]})", true, false},
        {"array", "[1, 2]", false, true},
        {"broken", R"({"a": )", false, true},
        {"empty", "", false, true},
        {"two values", "{} {}", false, true},
        {"bad utf8", "{\"a\": \"\xff\"}", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path p = home() / (std::string("case-") + c.name);
        if (c.content) writeFile(p, *c.content);
        // Reports pile up over the rounds, so each case is judged by the difference before and
        // after its read.
        const size_t before = reportsContaining("DISK FILE CORRUPTED " + p.string());
        auto doc = DiskUtils::readFileAsJson(p.string());
        EXPECT_EQ(doc.has_value(), c.reads);
        EXPECT_EQ(reportsContaining("DISK FILE CORRUPTED " + p.string()) - before, c.reported ? 1u : 0u);
        if (c.content) {
            EXPECT_EQ(readFile(p), *c.content) << "a damaged file stays until it is written again";
        }
    }
}

TEST_F(DiskUtilsTest, TypedJsonReadReportsARecordThatDoesNotFit) {
    const fs::path p = home() / "record";
    auto readCount = [](const json& j) { return j.at("count").get<int>(); };
    writeFile(p, R"({"count": 4})");
    EXPECT_EQ(DiskUtils::readFileAsJson<int>(p.string(), readCount), 4);
    // The get() waits for the background read to end, which must happen before the file is
    // overwritten below.
    EXPECT_EQ(DiskUtils::readFileAsJsonAsync<int>(p.string(), readCount).get(), 4);
    // This is a sound JSON object, but the reader throws on the text "four". That exception is
    // turned into an empty result and a report, not passed on to the caller.
    writeFile(p, R"({"count": "four"})");
    EXPECT_FALSE(DiskUtils::readFileAsJson<int>(p.string(), readCount));
    EXPECT_EQ(reportsContaining("DISK FILE CORRUPTED " + p.string()), 1u);
    EXPECT_FALSE(DiskUtils::readFileAsJson<int>((home() / "nothing").string(), readCount));
}

TEST_F(DiskUtilsTest, BinaryRoundTripAndShortFile) {
    const fs::path p = home() / "names.bin";
    Names written;
    // Covers an empty text, one of 70'000 bytes, which is more than a 16-bit length could hold,
    // and a character of two bytes in UTF-8.
    written.names = {"alpha", "", std::string(70'000, 'x'), "\xc3\xa4"};
    DiskUtils::writeBinary(written, p.string());
    auto back = DiskUtils::readBinary<Names>(p.string());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->names, written.names);

    EXPECT_FALSE(DiskUtils::readBinary<Names>((home() / "absent.bin").string()));
    // The absent file left no report, so the single one expected after the cut below comes from
    // the short file alone.
    EXPECT_EQ(reportsContaining("DISK FILE CORRUPTED"), 0u);

    fs::resize_file(p, fs::file_size(p) - 3);  // ends in the middle of the last text
    EXPECT_FALSE(DiskUtils::readBinary<Names>(p.string()));
    EXPECT_EQ(reportsContaining("DISK FILE CORRUPTED " + p.string()), 1u);
}

TEST_F(DiskUtilsTest, FailedWriteKeepsTheOldFile) {
    const fs::path p = home() / "kept";
    DiskUtils::writeFileWhole(p.string(), "old");
    // A record whose writer throws half-way: the old file stays and no temporary file is left.
    struct Failing {
        // No IBinarySerializable base here: writeBinary needs only this method. The first number
        // is written before the throw, so the failure comes after the writing has begun.
        void writeToBinary(BinaryWriter& w) const {
            w.writeInt32(1);
            throw std::runtime_error("disk full");
        }
    };
    EXPECT_THROW(DiskUtils::writeBinary(Failing{}, p.string()), std::runtime_error);
    EXPECT_EQ(readFile(p), "old");
    // Counts names that begin with "kept", which takes in the target and a temporary file named
    // after it. One match means that only the target is left.
    size_t files = 0;
    for (auto& e : fs::directory_iterator(home()))
        files += e.path().filename().string().rfind("kept", 0) == 0;
    EXPECT_EQ(files, 1u);
    // No folder to write into: the error reaches the caller.
    EXPECT_THROW(DiskUtils::writeFileWhole((home() / "no/such/folder/file").string(), "x"),
                 std::runtime_error);
}

TEST_F(DiskUtilsTest, ResetAllFilesKeepsOnlyTheLoginToken) {
    // Values that differ from the defaults, so that a setting which survives the reset shows up in
    // the loop below.
    SettingsManager::writeGlobalDiskSetting("fpscap", 2);
    SettingsManager::writeGlobalDiskSetting("musicVolume", 0.1);
    SettingsManager::writeGlobalDiskSetting("oberServerJWT", "token-1");
    DiskUtils::initWorld(7, 9);
    SettingsManager::writeWorldDiskSetting("respawnCounter", 2);
    writeFile(home() / "SavedWorlds/World_7_9/cachedConfig", "{}");

    DiskUtils::resetAllFiles();

    EXPECT_TRUE(fs::is_directory(home()));
    // An empty folder also means that the reset does not write a fresh settings file; the defaults
    // are served without one.
    EXPECT_TRUE(fs::is_empty(home()));
    for (const auto& key : SettingsManager::globalKeys()) {
        SCOPED_TRACE(key);
        // The token is the one key that must not fall back to its default; it is checked after the
        // loop.
        if (key == "oberServerJWT") continue;
        EXPECT_EQ(SettingsManager::readGlobalDiskSetting(key),
                  SettingsManager::getDefaultGlobalDiskSetting(key));
    }
    EXPECT_EQ(SettingsManager::readGlobalDiskSetting("oberServerJWT"), "token-1");
}

TEST_F(DiskUtilsTest, ResetWorldFilesOfAMissingWorldMakesAnEmptyOne) {
    DiskUtils::initWorld(1, 1);
    SettingsManager::writeWorldDiskSetting("config_hash", 42);
    // Resetting a world other than the current one also makes it the current one: the 42 written
    // for world 1_1 is no longer visible, and the settings path points into World_30_4.
    DiskUtils::resetWorldFiles(30, 4);
    EXPECT_TRUE(fs::is_directory(home() / "SavedWorlds/World_30_4"));
    EXPECT_TRUE(fs::is_empty(home() / "SavedWorlds/World_30_4"));
    EXPECT_TRUE(SettingsManager::readWorldDiskSetting("config_hash").is_null());
    EXPECT_EQ(SettingsManager::worldDiskSettingsPath(),
              (home() / "SavedWorlds/World_30_4/0general").string());
}

TEST_F(DiskUtilsTest, WipesRemoveLinksButNeverWhatTheyPointAt) {
    // Lies beside the home folder, not in it, so a wipe could reach these files only by following
    // a link.
    const fs::path outside = dataFolder / "outside";
    fs::create_directories(outside / "deep");
    writeFile(outside / "precious", "keep me");
    writeFile(outside / "deep/also", "keep me too");

    DiskUtils::initWorld(5, 5);
    const fs::path world = home() / "SavedWorlds/World_5_5";
    fs::create_directory_symlink(outside, world / "linked-folder");
    fs::create_symlink(outside / "precious", world / "linked-file");
    // A world folder that is itself a link: removed as a link.
    fs::create_directories(home() / "SavedWorlds");
    fs::create_directory_symlink(outside, home() / "SavedWorlds/World_6_6");

    // The first call meets links inside a real world folder, the second a world folder that is a
    // link. Descending into either folder link would delete the files in "outside".
    DiskUtils::resetWorldFiles(5, 5);
    DiskUtils::resetWorldFiles(6, 6);
    EXPECT_TRUE(fs::is_empty(world));
    EXPECT_FALSE(fs::is_symlink(home() / "SavedWorlds/World_6_6"));

    // The same trap for the wipe of the whole home folder, with the link at its top level.
    fs::create_directory_symlink(outside, home() / "link-in-home");
    DiskUtils::resetAllFiles();

    EXPECT_EQ(readFile(outside / "precious"), "keep me");
    EXPECT_EQ(readFile(outside / "deep/also"), "keep me too");
    EXPECT_TRUE(fs::is_empty(home()));
}

// A writer killed at a random moment leaves the old or the new settings, never a broken file.
TEST_F(DiskUtilsTest, KillDuringWriteLeavesOldOrNewFile) {
    // Long values stretch each write, so that a kill can land inside it. They differ in every
    // character, so a mix of both would equal neither.
    const std::string a(200'000, 'a');
    const std::string b(200'000, 'b');
    // Puts a complete file in place before the first fork. A child killed during its very first
    // write would otherwise leave no file to read.
    SettingsManager::writeGlobalDiskSetting("dev_login_username", a);
    const std::string path = SettingsManager::globalDiskSettingsPath();

    // The delay grows from 2'000 to 20'700 microseconds over the twelve rounds.
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The loop has no exit, so the child never returns into the test code; only the kill
            // ends it.
            for (unsigned i = 0;; ++i)
                SettingsManager::writeGlobalDiskSetting("dev_login_username", i % 2 ? a : b);
        }
        // Real time on purpose: the kill lands at a different point of a write each round.
        ::usleep(static_cast<useconds_t>(2'000 + round * 1'700));
        ::kill(child, SIGKILL);
        // Waiting first makes sure that the child is gone before its file is read. The check on
        // the status shows that the signal ended it, not an exit of its own.
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));

        auto doc = DiskUtils::readFileAsJson(path);
        ASSERT_TRUE(doc) << "the settings file is broken";
        const std::string name = doc->at("dev_login_username").get<std::string>();
        EXPECT_TRUE(name == a || name == b);
    }
    EXPECT_EQ(reportsContaining("DISK FILE CORRUPTED"), 0u);
}

TEST_F(DiskUtilsTest, StartRemovesTheTemporaryFilesOfKilledWritesAndNothingElse) {
    DiskUtils::initWorld(5, 5);
    const fs::path world = home() / "SavedWorlds/World_5_5";
    writeFile(world / "cachedConfig", "old config");
    // Writers that end between their temporary file and the rename.
    pid_t dead = 0;
    // Each child is waited for before the next starts, and "dead" keeps the process id of the last
    // one for the names built below.
    for (const fs::path& target :
         {home() / "settings", world / "cachedConfig", world / "Chunk_1-2_Activity"}) {
        dead = ::fork();
        ASSERT_GE(dead, 0);
        if (dead == 0) {
            // The flush brings the bytes to disk, and _exit runs no destructors, so the temporary
            // file is neither renamed nor cleaned up by its owner.
            DiskUtils::WholeFile file(target.string());
            file.stream() << "half of it";
            file.stream().flush();
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(dead, &status, 0);
    }
    auto temporaries = [](const fs::path& folder) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder))
            if (e.path().filename().string().find(".tmp-") != std::string::npos)
                names.push_back(e.path().filename().string());
        return names;
    };
    // The starting point: one leftover for the settings in the home folder, two in the world
    // folder.
    ASSERT_EQ(temporaries(home()).size(), 1u);
    ASSERT_EQ(temporaries(world).size(), 2u);

    // Carries the id of a process that has ended, so a file with this tag counts as abandoned
    // wherever the cleanup looks. What keeps the files below is their folder, or the entry being a
    // folder or a link.
    const std::string deadTag = ".tmp-" + std::to_string(dead) + "-1";
    const fs::path outside = dataFolder / "outside";
    fs::create_directories(outside);
    fs::create_directories(home() / "SavedWorlds/Other");
    const std::vector<fs::path> kept = {
        home() / "notes.tmp-abc",                                        // not our naming
        home() / ("settings.tmp-" + std::to_string(::getpid()) + "-9"),  // its writer still runs
        home() / ".tmp-99999999-1",                                      // no target name
        home() / "SavedWorlds/Other" / ("x" + deadTag),                  // not a world folder
        outside / ("x" + deadTag),                                       // not a folder we write
    };
    for (const auto& p : kept) writeFile(p, "keep");
    fs::create_directories(world / ("folder" + deadTag));
    fs::create_symlink(outside / ("x" + deadTag), world / ("link" + deadTag));

    DiskUtils::init();

    // The three are the "notes" file, the one tagged with this test's own process id, and the one
    // without a target name. The abandoned settings file is gone.
    EXPECT_EQ(temporaries(home()).size(), 3u) << "only the kept names are left";
    for (const auto& p : kept) EXPECT_TRUE(fs::exists(p)) << p;
    EXPECT_TRUE(fs::is_directory(world / ("folder" + deadTag)));
    EXPECT_TRUE(fs::is_symlink(world / ("link" + deadTag)));
    EXPECT_EQ(temporaries(world).size(), 2u) << "the folder and the link";
    EXPECT_EQ(readFile(world / "cachedConfig"), "old config");
    // The rename never took place, so removing the temporary file must not bring its target into
    // being.
    EXPECT_FALSE(fs::exists(world / "Chunk_1-2_Activity"));
}
