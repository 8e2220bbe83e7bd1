// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop clipboard through its tools. The tool is started directly (no
// shell), with the text on its standard input or read from its standard
// output through a pipe; a tool that hangs is given two seconds and then
// stopped, so a broken desktop never freezes the program. xclip and wl-copy
// leave a process of their own behind to serve the text, as they are meant to.
#include "platform/clipboard.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <vector>

extern char** environ;

namespace korale {

namespace {

constexpr int kToolSeconds = 2;
constexpr size_t kLargestPaste = 1 << 20;

// A pipe's two ends, closed when it goes.
struct Pipe {
  int read_end = -1, write_end = -1;
  Pipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) == 0) {
      read_end = fds[0];
      write_end = fds[1];
    }
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  ~Pipe() {
    CloseRead();
    CloseWrite();
  }
  bool ok() const { return read_end >= 0; }
  void CloseRead() {
    if (read_end >= 0) close(read_end);
    read_end = -1;
  }
  void CloseWrite() {
    if (write_end >= 0) close(write_end);
    write_end = -1;
  }
};

using Clock = std::chrono::steady_clock;

int MillisecondsLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// The tool's exit status, or -1 when it did not end in time (it is then killed).
int WaitTool(pid_t pid, Clock::time_point deadline) {
  int status = 0;
  for (;;) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (done < 0) return -1;
    if (MillisecondsLeft(deadline) == 0) break;
    timespec pause{0, 10 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

// Starts the tool with `in` as its standard input (or /dev/null) and `out` as
// its standard output (or /dev/null). -1 when it cannot start.
pid_t StartTool(const std::vector<const char*>& argv, int in, int out) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (in >= 0) posix_spawn_file_actions_adddup2(&actions, in, STDIN_FILENO);
  else posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (out >= 0) posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
  else posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const char* a : argv) args.push_back(const_cast<char*>(a));
  args.push_back(nullptr);
  pid_t pid = -1;
  int failed = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return failed ? -1 : pid;
}

bool HasEnv(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

// The tools to try, Wayland's first.
std::vector<std::vector<const char*>> CopyTools() {
  std::vector<std::vector<const char*>> tools;
  if (HasEnv("WAYLAND_DISPLAY")) tools.push_back({"wl-copy", "--type", "text/plain;charset=utf-8"});
  if (HasEnv("DISPLAY")) tools.push_back({"xclip", "-selection", "clipboard", "-in"});
  return tools;
}

std::vector<std::vector<const char*>> PasteTools() {
  std::vector<std::vector<const char*>> tools;
  if (HasEnv("WAYLAND_DISPLAY")) tools.push_back({"wl-paste", "--no-newline", "--type", "text"});
  if (HasEnv("DISPLAY")) tools.push_back({"xclip", "-selection", "clipboard", "-out"});
  return tools;
}

// Writes everything to the pipe; a tool that closes its input early makes
// the write fail, not the program die of SIGPIPE.
bool WriteAll(int fd, const std::string& text, Clock::time_point deadline) {
  sigset_t pipe_signal, old;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &old);
  size_t done = 0;
  bool ok = true;
  while (done < text.size()) {
    pollfd p{fd, POLLOUT, 0};
    if (poll(&p, 1, MillisecondsLeft(deadline)) <= 0) { ok = false; break; }
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) { ok = false; break; }
    done += static_cast<size_t>(n);
  }
  timespec none{0, 0};
  while (sigtimedwait(&pipe_signal, nullptr, &none) > 0) {}
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return ok;
}

bool CopyWith(const std::vector<const char*>& tool, const std::string& utf8) {
  Pipe input;
  if (!input.ok()) return false;
  pid_t pid = StartTool(tool, input.read_end, -1);
  input.CloseRead();
  if (pid < 0) return false;
  Clock::time_point deadline = Clock::now() + std::chrono::seconds(kToolSeconds);
  bool written = WriteAll(input.write_end, utf8, deadline);
  input.CloseWrite();
  return WaitTool(pid, deadline) == 0 && written;
}

std::optional<std::string> PasteWith(const std::vector<const char*>& tool) {
  Pipe output;
  if (!output.ok()) return std::nullopt;
  pid_t pid = StartTool(tool, -1, output.write_end);
  output.CloseWrite();
  if (pid < 0) return std::nullopt;
  Clock::time_point deadline = Clock::now() + std::chrono::seconds(kToolSeconds);
  std::string text;
  char buffer[4096];
  for (;;) {
    pollfd p{output.read_end, POLLIN, 0};
    if (poll(&p, 1, MillisecondsLeft(deadline)) <= 0) break;
    ssize_t n = read(output.read_end, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (text.size() < kLargestPaste) text.append(buffer, static_cast<size_t>(n));
  }
  output.CloseRead();
  if (WaitTool(pid, deadline) != 0) return std::nullopt;
  if (text.size() > kLargestPaste) text.resize(kLargestPaste);
  return text;
}

}  // namespace

bool DesktopClipboardCopy(const std::string& utf8) {
  for (const auto& tool : CopyTools()) {
    if (CopyWith(tool, utf8)) return true;
  }
  return false;
}

std::optional<std::string> DesktopClipboardPaste() {
  for (const auto& tool : PasteTools()) {
    if (std::optional<std::string> text = PasteWith(tool)) return text;
  }
  return std::nullopt;
}

}  // namespace korale
