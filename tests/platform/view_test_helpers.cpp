// SPDX-License-Identifier: GPL-3.0-or-later
#include "view_test_helpers.h"

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

// Helpers for tests that drive outside programs and watch the files those programs write. Capture
// runs a program with its standard output on a pipe and its standard input and error on /dev/null,
// reads the output to the end, then reaps the child. WaitFor repeats a check every 20 ms until it
// holds or time runs out. ReadLines and HasInOrder let a test wait for log lines that appear in a
// given order.
extern char** environ;

namespace view_testing {

std::string Capture(const std::vector<std::string>& argv, int* status) {
  if (status) *status = -1;
  int fds[2];
  // The read end is close-on-exec, so only the write end reaches the child, as its standard
  // output; if the pipe cannot be made, the result is empty and the status stays -1.
  if (pipe2(fds, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid;
  int failed = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its own write end here, or the read loop would never see end of file.
  close(fds[1]);
  std::string text;
  if (!failed) {
    char buffer[4096];
    // Reading everything before waitpid keeps a child whose output is larger than the pipe buffer
    // from blocking forever.
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
    int wait_status = 0;
    waitpid(pid, &wait_status, 0);
    if (status) *status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  }
  close(fds[0]);
  return text;
}

bool WaitFor(const std::function<bool()>& done, int seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    // The deadline is checked only after `done` fails, so `done` runs at least once even when
    // `seconds` is 0.
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool HasInOrder(const std::vector<std::string>& lines, const std::vector<std::string>& wanted) {
  size_t next = 0;
  for (const std::string& line : lines) {
    // Each wanted line is matched against the first later equal line: lines {a, x, b} hold {a, b}
    // but not {b, a}; an empty `wanted` always matches.
    if (next < wanted.size() && line == wanted[next]) ++next;
  }
  return next == wanted.size();
}

TempDir::TempDir() {
  char pattern[] = "/tmp/korale-view-XXXXXX";
  path = mkdtemp(pattern);
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing.
  std::filesystem::remove_all(path, ignored);
}

std::string ProbePath() { return std::string(TESTS_DIR) + "/view_probe"; }

}  // namespace view_testing
