// SPDX-License-Identifier: GPL-3.0-or-later
// Starting other programs on POSIX systems. Nothing goes through a shell: the
// arguments split from a program text (shell.cpp) are started with
// posix_spawnp, so a word or an address handed over is always exactly one
// argument. Started programs run on their own; a small thread reaps each one
// when it ends. The program is looked up before it is started: POSIX lets
// posix_spawn succeed and leave a failed exec to the child's exit status
// (qemu's user emulation does so), and a missing program must be a failure.
#include "platform/view.h"
#include "platform/text_conversion.h"
#include "platform/trace.h"
#include "platform/shell.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <csignal>
#include <thread>

extern char** environ;

namespace korale {

namespace {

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

bool IsProgramFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Whether posix_spawnp can start `program` (UTF-8) from `directory`: a name
// with a "/" is a path, seen from the directory the program starts in; any
// other name is searched in PATH, where an empty entry is that directory.
bool CanStart(const std::string& program, const std::string& directory) {
  std::string from = directory.empty() ? "" : Cp1252ToUtf8(directory) + "/";
  if (program.find('/') != std::string::npos) return IsProgramFile(program[0] == '/' ? program : from + program);
  const char* path = std::getenv("PATH");
  std::string entries = path ? path : "/bin:/usr/bin";
  for (size_t start = 0;;) {
    size_t end = std::min(entries.find(':', start), entries.size());
    std::string entry = entries.substr(start, end - start);
    std::string dir = entry.empty() ? from : (entry[0] == '/' ? entry : from + entry) + "/";
    if (IsProgramFile(dir + program)) return true;
    if (end == entries.size()) return false;
    start = end + 1;
  }
}

}  // namespace

bool StartDetached(const std::vector<std::string>& argv, const std::string& directory) {
  if (argv.empty() || argv[0].empty()) return false;
  ArgumentVector args(argv);
  if (!CanStart(args.utf8[0], directory)) return false;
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
  if (!CanStart(args.utf8[0], directory)) return false;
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

bool StartInTerminal(const std::vector<std::string>& argv, const std::string& directory) {
  if (argv.empty() || argv[0].empty()) return false;
  std::vector<std::string> in_terminal = {"x-terminal-emulator", "-e"};
  in_terminal.insert(in_terminal.end(), argv.begin(), argv.end());
  return StartDetached(in_terminal, directory);
}

bool OpenWithDesktop(const std::string& document) {
  if (document.empty() || document[0] == '-') return false;
  return StartDetached({"xdg-open", document});
}

bool OpenWebAddress(const std::string& address) { return IsWebAddress(address) && OpenWithDesktop(address); }

std::string DefaultTextBrowser() { return "lynx"; }

}  // namespace korale
