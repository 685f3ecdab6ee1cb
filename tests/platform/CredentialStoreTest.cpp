/*
 * Checks the storage of small secrets under plain key names. The desktop store keeps them in one
 * JSON file; its calls return a result together with a report text, which is how damage, refusals
 * and repairs reach the caller without the secret in them. The tests cover what is on disk as well
 * as what is returned: owner-only modes, no temporary files left behind, and no replacement of
 * something that could not be read. A fake store in memory offers the same calls and can be told
 * to fail.
 */
#include "platform/CredentialStore.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <nlohmann/json.hpp>
#include <thread>

#include "TempFolder.h"
#include "platform/DesktopCredentialStore.h"
#include "platform/FakeCredentialStore.h"

namespace platform {
namespace {

using testfiles::modeOf;
using testfiles::readFile;
using testfiles::TempFolder;
using testfiles::writeFile;

TEST(PlatformCredentialKey, AcceptsPlainNamesOnly) {
    struct Case {
        std::string key;
        bool valid;
    };
    // 64 characters are accepted and 65 are not. Path parts, quotes, blanks and letters outside
    // ASCII are refused. The string with a NUL is built with its length, 5, because it would
    // otherwise end at the NUL and pass as "nul".
    const Case cases[] = {
        {"oberServerJWT", true},
        {"a", true},
        {"main.token_v2-x", true},
        {std::string(64, 'k'), true},
        {std::string(65, 'k'), false},
        {"", false},
        {"with space", false},
        {"../escape", false},
        {"a/b", false},
        {"quote\"", false},
        {std::string("nul\0x", 5), false},
        {"\xC3\xA9", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(CredentialStore::validKey(c.key), c.valid);
    }
}

// Gives each test its own temporary folder. The store's path lies two folders deep in it, and
// neither exists at the start, so the store has to create them.
class PlatformDesktopCredentialStore : public ::testing::Test {
protected:
    std::filesystem::path file() const { return tmp / "config/app/credentials"; }
    // Any file left in the folder besides the store itself (a temporary file would hold secrets).
    std::vector<std::string> strayFiles() const {
        // Looks only in the store's own folder, which must exist by then, or the iterator throws.
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(file().parent_path())) {
            if (e.path() != file()) out.push_back(e.path().filename().string());
        }
        return out;
    }

    TempFolder tmp;
};

TEST_F(PlatformDesktopCredentialStore, KeepsSecretsAcrossInstances) {
    {
        // This store ends with the block, so the next one can know the secrets only from the file.
        DesktopCredentialStore store(file());
        auto missing = store.get("oberServerJWT");
        EXPECT_FALSE(missing.value);
        EXPECT_EQ(missing.report, "") << "a missing file is simply empty";
        EXPECT_FALSE(std::filesystem::exists(file())) << "reading creates nothing";

        EXPECT_TRUE(store.set("oberServerJWT", "eyJ.first").ok);
        // Setting a key again replaces its value; the JSON below holds it once.
        EXPECT_TRUE(store.set("oberServerJWT", "eyJ.second").ok);
        EXPECT_TRUE(store.set("other", "").ok);
    }
    DesktopCredentialStore again(file());
    EXPECT_EQ(again.get("oberServerJWT").value, "eyJ.second");
    EXPECT_EQ(again.get("other").value, "");
    EXPECT_EQ(nlohmann::json::parse(readFile(file())),
              nlohmann::json::parse(R"({"oberServerJWT":"eyJ.second","other":""})"));

    auto removed = again.remove("oberServerJWT");
    EXPECT_TRUE(removed.ok);
    // Removing a key that was never stored counts as success, so callers need not look first.
    EXPECT_TRUE(again.remove("never-stored").ok);
    EXPECT_FALSE(again.get("oberServerJWT").value);
    EXPECT_EQ(again.get("other").value, "");
    EXPECT_TRUE(strayFiles().empty());
}

TEST_F(PlatformDesktopCredentialStore, FileAndFolderAreOwnerOnlyWhateverTheUmask) {
    // With a umask of 0 no permission bits are taken away, so the modes below must come from the
    // store itself.
    mode_t old = ::umask(0);  // the most permissive umask a process can have
    DesktopCredentialStore store(file());
    auto written = store.set("oberServerJWT", "secret");
    ::umask(old);

    // The old umask is back before anything is asserted. It belongs to the whole process, and a
    // failed ASSERT leaves the test at once.
    ASSERT_TRUE(written.ok) << written.report;
    EXPECT_EQ(modeOf(file()), 0600u);
    EXPECT_EQ(modeOf(file().parent_path()), 0700u);
    EXPECT_EQ(modeOf(tmp / "config"), 0700u);
}

TEST_F(PlatformDesktopCredentialStore, DamagedFileReadsAsEmptyAndTheNextWriteReplacesIt) {
    struct Case {
        const char* name;
        std::string content;
    };
    // One bad entry spoils the whole file: a number as value or an invalid key makes it damaged,
    // not just that entry. The last content is over the limit by the 8 characters of JSON around
    // its maxFileBytes letters.
    const Case cases[] = {
        {"empty", ""},
        {"not JSON", "hello"},
        {"cut short", R"({"oberServerJWT":"s3cr3t)"},
        {"array", R"(["s3cr3t"])"},
        {"number value", R"({"oberServerJWT":7})"},
        {"invalid key", R"({"bad key":"s3cr3t"})"},
        {"too large", "{\"k\":\"" + std::string(DesktopCredentialStore::maxFileBytes, 'x') + "\"}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DesktopCredentialStore store(file());
        // Storing something first creates the folders; the file is then overwritten with the
        // damaged content.
        ASSERT_TRUE(store.set("seed", "1").ok);
        writeFile(file(), c.content);

        auto read = store.get("oberServerJWT");
        EXPECT_FALSE(read.value);
        EXPECT_NE(read.report.find("damaged"), std::string::npos) << read.report;
        EXPECT_EQ(read.report.find("s3cr3t"), std::string::npos) << "a report never shows stored text";

        // The write succeeds and still carries a report, because the damaged content was given up.
        // A caller must not take a report as a sign of failure; ok decides.
        auto written = store.set("oberServerJWT", "fresh");
        EXPECT_TRUE(written.ok);
        EXPECT_NE(written.report.find("replaced"), std::string::npos) << written.report;
        auto after = store.get("oberServerJWT");
        EXPECT_EQ(after.value, "fresh");
        EXPECT_EQ(after.report, "");
        EXPECT_EQ(modeOf(file()), 0600u);
        // Removed so that the next case starts without a file.
        std::filesystem::remove(file());
    }
}

TEST_F(PlatformDesktopCredentialStore, FileThatCannotBeReadIsNeverReplaced) {
    // The store has not run yet, and the link or folder needs a parent to be made in.
    std::filesystem::create_directories(file().parent_path());
    struct Case {
        const char* name;
        // A plain function pointer, which works because the lambdas below capture nothing; both
        // paths are passed in.
        void (*make)(const std::filesystem::path& at, const std::filesystem::path& elsewhere);
        const char* reportPart;
    };
    const Case cases[] = {
        {"symbolic link",
         [](const auto& at, const auto& elsewhere) {
             writeFile(elsewhere, R"({"oberServerJWT":"theirs"})");
             std::filesystem::create_symlink(elsewhere, at);
         },
         "symbolic link"},
        {"folder", [](const auto& at, const auto&) { std::filesystem::create_directory(at); },
         "not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto elsewhere = tmp / "elsewhere";
        c.make(file(), elsewhere);
        DesktopCredentialStore store(file());

        auto read = store.get("oberServerJWT");
        EXPECT_FALSE(read.value);
        EXPECT_NE(read.report.find(c.reportPart), std::string::npos) << read.report;
        // A damaged file may be replaced, but here the content is unknown, so set and remove both
        // refuse and name the cause.
        auto written = store.set("oberServerJWT", "mine");
        EXPECT_FALSE(written.ok);
        EXPECT_NE(written.report.find(c.reportPart), std::string::npos) << written.report;
        EXPECT_FALSE(store.remove("oberServerJWT").ok);

        // Only the link case creates this file; its content shows that no write went through the
        // link.
        if (std::filesystem::exists(elsewhere)) {
            EXPECT_EQ(readFile(elsewhere), R"({"oberServerJWT":"theirs"})")
                << "the link's target is untouched";
        }
        EXPECT_TRUE(strayFiles().empty());
        // remove_all takes away the link itself, not its target, so the target is removed
        // separately. In the folder case there is no target, and removing nothing is no error.
        std::filesystem::remove_all(file());
        std::filesystem::remove(elsewhere);
    }
}

TEST_F(PlatformDesktopCredentialStore, FileOpenToOthersIsTightenedOnRead) {
    DesktopCredentialStore store(file());
    ASSERT_TRUE(store.set("oberServerJWT", "secret").ok);
    ::chmod(file().c_str(), 0644);

    // The file was just opened to group and others with 0644. The read still returns the secret,
    // but it also sets the mode back and says so.
    auto read = store.get("oberServerJWT");
    EXPECT_EQ(read.value, "secret");
    EXPECT_NE(read.report.find("owner-only"), std::string::npos) << read.report;
    EXPECT_EQ(modeOf(file()), 0600u);
}

TEST_F(PlatformDesktopCredentialStore, RefusedWritesLeaveStoredSecretsAlone) {
    DesktopCredentialStore store(file());
    ASSERT_TRUE(store.set("oberServerJWT", "kept").ok);
    // The exact bytes are kept, so that even a rewrite with equal meaning would be noticed at the
    // end.
    const std::string before = readFile(file());

    struct Case {
        const char* name;
        std::string key;
        std::string secret;
        const char* reportPart;
    };
    // The big secret alone is as large as the file may be, so the key and the JSON around it put
    // it over the limit. The UTF-8 case has readable text after the bad bytes, to show that the
    // report does not quote it.
    const Case cases[] = {
        {"invalid key", "bad key", "x", "key is not valid"},
        {"secret not UTF-8", "other", "abc\xFF\xFEtail-secret", "not UTF-8"},
        {"file would grow too large", "big", std::string(DesktopCredentialStore::maxFileBytes, 'x'),
         "too large"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto written = store.set(c.key, c.secret);
        EXPECT_FALSE(written.ok);
        EXPECT_NE(written.report.find(c.reportPart), std::string::npos) << written.report;
        EXPECT_EQ(written.report.find("tail-secret"), std::string::npos) << "a report never shows the secret";
    }
    EXPECT_FALSE(store.remove("bad key").ok);
    EXPECT_FALSE(store.get("bad key").value);
    EXPECT_EQ(readFile(file()), before);
    EXPECT_TRUE(strayFiles().empty());
}

TEST_F(PlatformDesktopCredentialStore, PathThroughAFileFailsWithAReport) {
    // A plain file takes the place of the first folder, so nothing below it can be created or
    // opened.
    writeFile(tmp / "config", "a file where the folder should be");
    DesktopCredentialStore store(file());
    auto read = store.get("oberServerJWT");
    EXPECT_FALSE(read.value);
    EXPECT_NE(read.report.find(file().string()), std::string::npos) << read.report;
    auto written = store.set("oberServerJWT", "x");
    EXPECT_FALSE(written.ok);
    // This is the system's own error text, so the report passes on the real cause.
    EXPECT_NE(written.report.find("Not a directory"), std::string::npos) << written.report;
    EXPECT_EQ(readFile(tmp / "config"), "a file where the folder should be");
}

TEST_F(PlatformDesktopCredentialStore, LeftoversOfKilledWritesAreRemovedWhenTheStoreStarts) {
    {
        DesktopCredentialStore store(file());
        ASSERT_TRUE(store.set("oberServerJWT", "eyJ.kept").ok);
    }
    const std::filesystem::path folder = file().parent_path();
    // A leftover is recognised by the store's file name, ".tmp-" and 16 hex digits.
    const std::string leftover = "credentials.tmp-0123456789abcdef";
    const std::vector<std::string> kept = {
        "credentials.tmp-fedcba9876543210",  // young: its write may still be running
        "credentials.tmp-0123456789",        // not our naming
        "other.tmp-0123456789abcdef",        // beside another file
    };
    // Sets the change time one hour back and leaves the access time alone. AT_SYMLINK_NOFOLLOW
    // makes it age a link itself and not the file it points to.
    auto makeOld = [&](const std::string& name) {
        const struct timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 3'600, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (folder / name).c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << name;
    };
    writeFile(folder / leftover, R"({"oberServerJWT":"eyJ.half")");
    makeOld(leftover);
    for (const auto& name : kept) {
        writeFile(folder / name, "x");
        // The first name has the right form and is kept only for its age, so it stays young. The
        // others are made old, so that only their names can save them.
        if (name != kept[0]) makeOld(name);
    }
    writeFile(tmp / "elsewhere", "x");
    // Right name and old enough: what keeps this one is that it is a link.
    std::filesystem::create_symlink(tmp / "elsewhere", folder / "credentials.tmp-aaaaaaaaaaaaaaaa");
    makeOld("credentials.tmp-aaaaaaaaaaaaaaaa");

    // Creating the store does the cleaning; the files are checked before any get or set.
    DesktopCredentialStore again(file());
    EXPECT_FALSE(std::filesystem::exists(folder / leftover));
    for (const auto& name : kept) EXPECT_TRUE(std::filesystem::exists(folder / name)) << name;
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "credentials.tmp-aaaaaaaaaaaaaaaa"));
    EXPECT_TRUE(std::filesystem::exists(tmp / "elsewhere"));
    EXPECT_EQ(again.get("oberServerJWT").value, "eyJ.kept");
}

TEST(PlatformDesktopCredentialStoreThreaded, ConcurrentWritesAllLand) {
    TempFolder tmp;
    // One store shared by all threads. The secrets share one file, so a write that did not take
    // the others into account would lose keys; all 4 * 10 = 40 must be there at the end.
    DesktopCredentialStore store(tmp / "credentials");
    constexpr int threads = 4, perThread = 10;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i) {
                std::string key = "k" + std::to_string(t) + "-" + std::to_string(i);
                EXPECT_TRUE(store.set(key, key + "-value").ok);
            }
        });
    }
    // Reading starts only when all writers are done.
    for (auto& th : pool) th.join();
    for (int t = 0; t < threads; ++t) {
        for (int i = 0; i < perThread; ++i) {
            std::string key = "k" + std::to_string(t) + "-" + std::to_string(i);
            EXPECT_EQ(store.get(key).value, key + "-value");
        }
    }
}

TEST(PlatformFakeCredentialStore, KeepsSecretsInMemoryAndCanBeMadeToFail) {
    FakeCredentialStore store;
    EXPECT_TRUE(store.set("oberServerJWT", "t").ok);
    EXPECT_EQ(store.get("oberServerJWT").value, "t");
    // The fake applies the key rule too, so code tested against it cannot get by with a key that
    // the real store would refuse.
    EXPECT_FALSE(store.set("bad key", "t").ok);

    // From here on get, set and remove all fail, and get hands back this text as its report.
    store.failWith("credentials file: cannot be opened");
    EXPECT_FALSE(store.get("oberServerJWT").value);
    EXPECT_EQ(store.get("oberServerJWT").report, "credentials file: cannot be opened");
    EXPECT_FALSE(store.set("oberServerJWT", "u").ok);
    EXPECT_FALSE(store.remove("oberServerJWT").ok);

    store.failWith("");
    // The store works again after the second failWith call, and the value is still "t": neither
    // the failed set to "u" nor the failed remove had any effect.
    EXPECT_EQ(store.get("oberServerJWT").value, "t") << "a failed write changed nothing";
    EXPECT_TRUE(store.remove("oberServerJWT").ok);
    EXPECT_TRUE(store.secrets().empty());
}

}  // namespace
}  // namespace platform
