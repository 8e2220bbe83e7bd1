// SPDX-License-Identifier: GPL-3.0-or-later
// Whole files: read as bytes, replaced atomically, created whole, so that a
// crash never leaves a half-written index.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korale {

bool FileExists(const std::string& path);
// The file is there but this user may not write it.
bool FileReadOnly(const std::string& path);
// Tells a file that is not there from one that is there but cannot be read.
enum class FileState { Read, Missing, Unreadable };
FileState ReadFileBytes(const std::string& path, std::string& bytes);
std::optional<std::string> ReadWholeFile(const std::string& path);
// Replaces a file's contents through a temporary file in the same directory.
bool WriteFileAtomically(const std::string& path, std::string_view contents);
// Creates a file that must not exist yet, whole or not at all.
bool CreateFileWhole(const std::string& path, std::string_view contents);

}  // namespace korale
