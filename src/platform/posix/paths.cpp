// SPDX-License-Identifier: GPL-3.0-or-later
// Where things live on Linux: the user directory stands for the Windows
// directory, the KORALE root for "c:\korsys", and the start directory is
// recorded once before any settings lookup.
#include "platform/paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace korale {

namespace {

// Finds the program's directories on Linux from environment variables, falling back to the home
// directory, the password entry, or paths beside the executable read from /proc/self/exe. The
// start directory lives in one function-local string that StartDirectory fills on first use if
// RecordStartDirectory has not run, so recording it early keeps it fixed across later directory
// changes.
std::string& StartDirectoryStorage() {
  static std::string directory;
  return directory;
}

std::string ExecutableDirectory() {
  std::string path = ExecutablePath();
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

}  // namespace

std::string ExecutablePath() {
  char buffer[PATH_MAX];
  // One byte is held back because readlink adds no terminator; a failed read gives an empty path,
  // which ExecutableDirectory turns into ".".
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

std::string UserPath(const std::string& typed) {
  // Only "~" alone or "~/..." expands: with HOME "/h", "~/notes" becomes "/h/notes", while
  // "~name/x" comes back unchanged.
  if (typed.empty() || typed[0] != '~' || (typed.size() > 1 && typed[1] != '/')) return typed;
  const char* home = std::getenv("HOME");
  if (!home || !*home) {
    const passwd* user = getpwuid(getuid());
    home = user ? user->pw_dir : nullptr;
  }
  if (!home || !*home) return typed;
  return std::string(home) + typed.substr(1);
}

std::string UserDirectory() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && *xdg) return std::string(xdg) + "/korale";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : ".") + "/.config/korale";
}

std::string StateDirectory() {
  const char* xdg = std::getenv("XDG_STATE_HOME");
  // A relative XDG_STATE_HOME is ignored here, unlike XDG_CONFIG_HOME above.
  if (xdg && *xdg == '/') return std::string(xdg) + "/korale";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : ".") + "/.local/state/korale";
}

std::string KoraleRoot() {
  const char* root = std::getenv("KORALE_ROOT");
  if (root && *root) return root;
  std::string share = ExecutableDirectory() + "/../share/korale";
  char resolved[PATH_MAX];
  // realpath succeeds only if the directory exists; otherwise the unresolved path is returned.
  return realpath(share.c_str(), resolved) ? std::string(resolved) : share;
}

void RecordStartDirectory() {
  char buffer[PATH_MAX];
  std::string dir = getcwd(buffer, sizeof buffer) ? buffer : ".";
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  StartDirectoryStorage() = dir;
}

const std::string& StartDirectory() {
  if (StartDirectoryStorage().empty()) RecordStartDirectory();
  return StartDirectoryStorage();
}

std::string TemporaryDirectory() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp ? tmp : "/tmp";
}
}  // namespace korale
