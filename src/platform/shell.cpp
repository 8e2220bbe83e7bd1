// Starting other programs. Nothing goes through a shell: a program text from the
// settings is split into arguments here, with double quotes holding a path
// with blanks together, and the program is started with posix_spawnp, so a word
// or an address handed over is always exactly one argument. Started programs
// run on their own; a small thread reaps each one when it ends.
#include "platform/platform.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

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

bool StartDetached(const std::vector<std::string>& argv) {
  if (argv.empty() || argv[0].empty()) return false;
  std::vector<std::string> utf8;
  for (const std::string& arg : argv) utf8.push_back(Cp1252ToUtf8(arg));
  std::vector<char*> args;
  for (std::string& arg : utf8) args.push_back(arg.data());
  args.push_back(nullptr);

  SpawnSetup setup;
  for (int fd = 0; fd <= 2; ++fd)
    posix_spawn_file_actions_addopen(&setup.actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
#ifdef POSIX_SPAWN_SETSID
  // Its own session: keys typed in the console's terminal never reach it.
  posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSID);
#endif
  pid_t pid;
  if (posix_spawnp(&pid, args[0], &setup.actions, &setup.attr, args.data(), environ) != 0) return false;
  std::thread([pid] {
    int status;
    waitpid(pid, &status, 0);
  }).detach();
  Trace("run", TraceText(argv));
  return true;
}

bool OpenWithDesktop(const std::string& document) {
  if (document.empty() || document[0] == '-') return false;
  return StartDetached({"xdg-open", document});
}

}  // namespace korale
