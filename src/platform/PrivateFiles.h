#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// Small file helpers of the desktop services: everything they create is readable by its owner only.
namespace platform::PrivateFiles {

// Creates `folder` and any missing parent with mode 0700; folders that exist are left as they are.
// False with `error` set when a folder cannot be made.
bool makeFolders(const std::filesystem::path& folder, std::string& error);

// Appends `line` and a line break to `file` (created with mode 0600, parent folders with 0700).
bool appendLine(const std::filesystem::path& file, std::string_view line, std::string& error);

// The current wall-clock time as "2024-05-01T12:30:05.123Z", for log lines.
std::string utcTimestamp();

}  // namespace platform::PrivateFiles
