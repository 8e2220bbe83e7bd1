// SPDX-License-Identifier: GPL-3.0-or-later
// Whole files on Windows. A replacement is written and flushed to a temporary
// file beside the file, then moved over it; another program holding the file
// open (an editor, a virus scanner) is waited for a little.
#include "platform/files.h"

#include "platform/win32/windows_text.h"

#include <string>

namespace korale {

namespace {

constexpr int kMoveTries = 20;
constexpr DWORD kMovePauseMs = 50;

struct Handle {
  HANDLE h;
  explicit Handle(HANDLE handle) : h(handle) {}
  ~Handle() {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
};

std::wstring TemporaryBeside(const std::wstring& path) {
  size_t slash = path.find_last_of(L"\\/");
  std::wstring dir = slash == std::wstring::npos ? L"." : path.substr(0, slash);
  wchar_t name[MAX_PATH + 16];
  if (dir.size() >= MAX_PATH - 14 || GetTempFileNameW(dir.c_str(), L"kor", 0, name) == 0) return std::wstring();
  return name;
}

// The contents written whole and flushed to a new temporary file beside `path`.
std::wstring WriteTemporaryBeside(const std::wstring& path, std::string_view contents) {
  std::wstring temp = TemporaryBeside(path);
  if (temp.empty()) return temp;
  bool ok = false;
  {
    Handle file(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.h != INVALID_HANDLE_VALUE) {
      size_t done = 0;
      while (done < contents.size()) {
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(contents.size() - done, 1 << 20)), written = 0;
        if (!WriteFile(file.h, contents.data() + done, chunk, &written, nullptr) || written == 0) break;
        done += written;
      }
      ok = done == contents.size() && FlushFileBuffers(file.h);
    }
  }
  if (ok) return temp;
  DeleteFileW(temp.c_str());
  return std::wstring();
}

}  // namespace

bool FileExists(const std::string& path) {
  DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool FileReadOnly(const std::string& path) {
  DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}

FileState ReadFileBytes(const std::string& path, std::string& bytes) {
  bytes.clear();
  Handle file(CreateFileW(WidePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.h == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? FileState::Missing
                                                                           : FileState::Unreadable;
  }
  if (GetFileType(file.h) != FILE_TYPE_DISK) return FileState::Unreadable;
  LARGE_INTEGER size{};
  if (GetFileSizeEx(file.h, &size)) bytes.reserve(static_cast<size_t>(size.QuadPart));
  char chunk[65536];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(file.h, chunk, sizeof chunk, &n, nullptr)) {
      bytes.clear();
      return FileState::Unreadable;
    }
    if (n == 0) break;
    bytes.append(chunk, n);
  }
  return FileState::Read;
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
  std::string bytes;
  if (ReadFileBytes(path, bytes) != FileState::Read) return std::nullopt;
  return bytes;
}

bool WriteFileAtomically(const std::string& given, std::string_view contents) {
  std::wstring path = WidePath(given);
  std::wstring temp = WriteTemporaryBeside(path, contents);
  if (temp.empty()) return false;
  for (int tries = 0; tries < kMoveTries; ++tries) {
    if (MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    DWORD error = GetLastError();
    if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) break;
    Sleep(kMovePauseMs);
  }
  DeleteFileW(temp.c_str());
  return false;
}

bool CreateFileWhole(const std::string& given, std::string_view contents) {
  std::wstring path = WidePath(given);
  std::wstring temp = WriteTemporaryBeside(path, contents);
  if (temp.empty()) return false;
  // Without MOVEFILE_REPLACE_EXISTING a file that appeared meanwhile stays.
  bool ok = MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
  if (!ok) DeleteFileW(temp.c_str());
  return ok;
}

}  // namespace korale
