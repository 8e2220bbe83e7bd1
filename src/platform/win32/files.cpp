// SPDX-License-Identifier: GPL-3.0-or-later
// Whole files on Windows. A replacement is written and flushed to a temporary
// file beside the file, then moved over it; another program holding the file
// open (an editor, a search indexer, a virus scanner) is waited for a few
// seconds, and past that the write fails with the old file as it was. The
// temporary file is named as on Linux (".korale-" and more), so one left by a
// crash is found and removed at the next start.
#include "platform/files.h"

#include "platform/win32/windows_text.h"

#include <atomic>
#include <string>

namespace korale {

namespace {

// A scanner lets go of a file within a second or so; a program that holds it
// longer is not waited for.
constexpr ULONGLONG kMoveWaitMs = 3000;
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

// A new file beside `path` under a name no other file has, open for writing.
HANDLE CreateTemporaryBeside(const std::wstring& path, std::wstring& temp) {
  size_t slash = path.find_last_of(L"\\/");
  std::wstring dir = slash == std::wstring::npos ? L"." : path.substr(0, slash);
  static std::atomic<unsigned> counter = 0;
  for (int tries = 0; tries < 100; ++tries) {
    wchar_t name[32];
    swprintf(name, 32, L"\\.korale-%lx-%x", GetCurrentProcessId(),
             static_cast<unsigned>(GetTickCount64()) + ++counter);
    temp = dir + name;
    HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return file;
  }
  return INVALID_HANDLE_VALUE;
}

// The contents written whole and flushed to a new temporary file beside `path`.
std::wstring WriteTemporaryBeside(const std::wstring& path, std::string_view contents) {
  std::wstring temp;
  bool ok = false;
  {
    Handle file(CreateTemporaryBeside(path, temp));
    if (file.h == INVALID_HANDLE_VALUE) return std::wstring();
    size_t done = 0;
    while (done < contents.size()) {
      DWORD chunk = static_cast<DWORD>(std::min<size_t>(contents.size() - done, 1 << 20)), written = 0;
      if (!WriteFile(file.h, contents.data() + done, chunk, &written, nullptr) || written == 0) break;
      done += written;
    }
    ok = done == contents.size() && FlushFileBuffers(file.h);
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
  ULONGLONG until = GetTickCount64() + kMoveWaitMs;
  for (;;) {
    if (MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    DWORD error = GetLastError();
    bool held = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
    if (!held || GetTickCount64() >= until) break;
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
