// SPDX-License-Identifier: GPL-3.0-or-later
// Whole files on POSIX systems. A replacement is written and synced to a
// temporary file beside the file, then renamed over it, so a crash leaves the
// old file or the new one, never half of either.
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace korale {

bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FileReadOnly(const std::string& path) {
  return access(path.c_str(), F_OK) == 0 && access(path.c_str(), W_OK) != 0;
}

FileState ReadFileBytes(const std::string& path, std::string& bytes) {
  bytes.clear();
  // Non-blocking only so that a pipe or device named here is refused, not waited on.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? FileState::Missing : FileState::Unreadable;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return FileState::Unreadable;
  }
  bytes.reserve(static_cast<size_t>(st.st_size));
  char chunk[65536];
  for (;;) {
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      bytes.clear();
      return FileState::Unreadable;
    }
    if (n == 0) break;
    bytes.append(chunk, static_cast<size_t>(n));
  }
  close(fd);
  return FileState::Read;
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return buffer.str();
}

namespace {

// The contents written whole and synced to a new temporary file in the
// directory of `path`, with the given permissions; its name, or nothing.
std::optional<std::string> WriteTemporaryBeside(const std::string& path, std::string_view contents, mode_t mode) {
  size_t slash = path.rfind('/');
  std::string temp = (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/.korale-XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) return std::nullopt;
  fchmod(fd, mode);
  size_t done = 0;
  while (done < contents.size()) {
    ssize_t n = write(fd, contents.data() + done, contents.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  bool ok = done == contents.size() && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  if (ok) return temp;
  unlink(temp.c_str());
  return std::nullopt;
}

}  // namespace

bool WriteFileAtomically(const std::string& given, std::string_view contents) {
  // A symbolic link keeps pointing at the file: the file it names is replaced.
  std::string path = given;
  if (char* real = realpath(given.c_str(), nullptr)) {
    path = real;
    free(real);
  }
  // Keep the permissions of the file being replaced; a new file gets 0644.
  struct stat st;
  std::optional<std::string> temp =
      WriteTemporaryBeside(path, contents, stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644);
  if (!temp) return false;
  bool ok = rename(temp->c_str(), path.c_str()) == 0;
  if (!ok) unlink(temp->c_str());
  return ok;
}

bool CreateFileWhole(const std::string& path, std::string_view contents) {
  std::optional<std::string> temp = WriteTemporaryBeside(path, contents, 0644);
  if (!temp) return false;
  // A link, unlike a rename, never replaces a file that appeared meanwhile.
  bool ok = link(temp->c_str(), path.c_str()) == 0;
  unlink(temp->c_str());
  return ok;
}

}  // namespace korale
