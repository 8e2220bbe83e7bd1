// SPDX-License-Identifier: GPL-3.0-or-later
// Starting other programs. Nothing goes through a shell: a program text from the
// settings is split into arguments here, with double quotes holding a path
// with blanks together, and the program is started with posix_spawnp, so a word
// or an address handed over is always exactly one argument. Started programs
// run on their own; a small thread reaps each one when it ends.
#include "platform/view.h"
#include "platform/text_conversion.h"
#include "platform/trace.h"
#include "platform/shell.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace korale {

namespace {

bool IsSeparator(unsigned char c) { return c == ' ' || c == '\t'; }

// The spawn attributes and file actions, released on every way out.
struct SpawnSetup {
  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;
  SpawnSetup() {
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_init(&actions);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

std::string TraceText(const std::vector<std::string>& argv) {
  std::string text;
  for (const std::string& arg : argv) {
    if (!text.empty()) text += ' ';
    text += arg;
  }
  return text;
}

// The arguments as the program receives them: UTF-8, each one whole.
struct ArgumentVector {
  std::vector<std::string> utf8;
  std::vector<char*> pointers;
  explicit ArgumentVector(const std::vector<std::string>& argv) {
    for (const std::string& arg : argv) utf8.push_back(Cp1252ToUtf8(arg));
    for (std::string& arg : utf8) pointers.push_back(arg.data());
    pointers.push_back(nullptr);
  }
};

void InDirectory(SpawnSetup& setup, const std::string& directory) {
  if (!directory.empty()) posix_spawn_file_actions_addchdir_np(&setup.actions, Cp1252ToUtf8(directory).c_str());
}

}  // namespace

std::vector<std::string> SplitProgramText(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  std::vector<std::string> args;
  std::string current;
  bool in_argument = false;
  for (size_t i = b; i < e; ++i) {
    unsigned char c = text[i];
    if (IsSeparator(c)) {
      if (in_argument) args.push_back(std::move(current));
      current.clear();
      in_argument = false;
    } else if (c == '"') {
      size_t close = text.find('"', i + 1);
      in_argument = true;
      if (close == std::string_view::npos || close >= e) {
        current.append(text.substr(i, e - i));
        break;
      }
      current.append(text.substr(i + 1, close - i - 1));
      i = close;
    } else {
      current += static_cast<char>(c);
      in_argument = true;
    }
  }
  if (in_argument) args.push_back(std::move(current));
  return args;
}

bool StartDetached(const std::vector<std::string>& argv, const std::string& directory) {
  if (argv.empty() || argv[0].empty()) return false;
  ArgumentVector args(argv);
  SpawnSetup setup;
  InDirectory(setup, directory);
  for (int fd = 0; fd <= 2; ++fd)
    posix_spawn_file_actions_addopen(&setup.actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
#ifdef POSIX_SPAWN_SETSID
  // Its own session: keys typed in the console's terminal never reach it.
  posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSID);
#endif
  pid_t pid;
  if (posix_spawnp(&pid, args.pointers[0], &setup.actions, &setup.attr, args.pointers.data(), environ) != 0) {
    return false;
  }
  std::thread([pid] {
    int status;
    waitpid(pid, &status, 0);
  }).detach();
  Trace("run", TraceText(argv));
  return true;
}

bool RunInForeground(const std::vector<std::string>& argv, const std::string& directory) {
  if (argv.empty() || argv[0].empty()) return false;
  ArgumentVector args(argv);
  SpawnSetup setup;
  InDirectory(setup, directory);
  // The program has the terminal; Ctrl+C there is its own, as with system().
  struct sigaction ignore {}, old_int {}, old_quit {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGINT, &ignore, &old_int);
  sigaction(SIGQUIT, &ignore, &old_quit);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  posix_spawnattr_setsigdefault(&setup.attr, &defaults);
  posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSIGDEF);
  CurrentView().suspend();
  pid_t pid;
  bool started = posix_spawnp(&pid, args.pointers[0], &setup.actions, &setup.attr, args.pointers.data(), environ) == 0;
  if (started) {
    Trace("run", TraceText(argv));
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  }
  CurrentView().resume();
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  return started;
}

std::string DesktopWebHandler() {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t colon = dirs.find(':', start);
    std::string dir = dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    if (!dir.empty() && access((dir + "/xdg-open").c_str(), X_OK) == 0) return "xdg-open";
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return "";
}

bool OpenWithDesktop(const std::string& document) {
  if (document.empty() || document[0] == '-') return false;
  return StartDetached({"xdg-open", document});
}

}  // namespace korale
