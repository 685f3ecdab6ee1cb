#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

// A fuzz target's own dictionary and seed inputs, given without any flag on the command line:
// libFuzzer reads its flags after LLVMFuzzerInitialize, so the target's initializer calls install,
// which writes both into a fresh folder and adds -dict= and -seed_inputs= for them. A -dict or
// -seed_inputs the command line gives itself is kept instead. The seeds take the fuzzer straight to
// inputs that random mutation reaches only by luck (such as values nested thousands of levels deep).
namespace FuzzSeeds {

// One dictionary entry in libFuzzer's form: the bytes in quotes, with '"', '\' and every byte that is
// not printable ASCII written as \xNN.
inline std::string dictionaryEntry(std::string_view bytes) {
    std::string out = "\"";
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            out.push_back(static_cast<char>(c));
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out + "\"";
}

inline void install(int* argc, char*** argv, const std::vector<std::string>& dictionary,
                    const std::vector<std::string>& seeds) {
    bool hasDict = false, hasSeeds = false;
    for (int i = 1; i < *argc; ++i) {
        const std::string_view a = (*argv)[i];
        hasDict = hasDict || a.rfind("-dict=", 0) == 0;
        hasSeeds = hasSeeds || a.rfind("-seed_inputs=", 0) == 0;
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "fuzz-seeds-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return;  // the target still runs, only without its seeds
    const std::filesystem::path folder = pattern;

    static std::vector<std::string> added;
    if (!hasDict && !dictionary.empty()) {
        const std::filesystem::path file = folder / "dictionary";
        std::ofstream out(file, std::ios::binary);
        for (const std::string& entry : dictionary) out << dictionaryEntry(entry) << "\n";
        added.push_back("-dict=" + file.string());
    }
    if (!hasSeeds && !seeds.empty()) {
        std::string list;
        for (size_t i = 0; i < seeds.size(); ++i) {
            const std::filesystem::path file = folder / ("seed-" + std::to_string(i));
            std::ofstream(file, std::ios::binary)
                .write(seeds[i].data(), static_cast<std::streamsize>(seeds[i].size()));
            list += (list.empty() ? "" : ",") + file.string();
        }
        added.push_back("-seed_inputs=" + list);
    }

    // Removed when the run ends; libFuzzer reads both files at its start.
    static const struct Remove {
        std::filesystem::path folder;
        ~Remove() {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    } remove{folder};

    static std::vector<char*> args;
    args.assign(*argv, *argv + *argc);
    for (std::string& flag : added) args.insert(args.begin() + 1, flag.data());
    args.push_back(nullptr);
    *argc = static_cast<int>(args.size()) - 1;
    *argv = args.data();
}

}  // namespace FuzzSeeds
