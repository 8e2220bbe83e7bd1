// SPDX-License-Identifier: GPL-3.0-or-later
// How soon the user hears the program: from starting the parlume process to
// its greeting's recording being handed to the audio device (the "play"
// line of its trace, written just before the file's first samples are
// queued), on the headless view with the null device. The peer, measured in
// the same run, is a whole process that does next to nothing:
// `parlume-tool --help` from start to exit. Each case reports p50 and p95 in
// milliseconds over 40 starts.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int kStarts = 40;

fs::path BinDir() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin"; }

pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env) {
  std::vector<std::string> env_text(extra_env);
  for (char** e = environ; *e; ++e) env_text.emplace_back(*e);
  std::vector<char*> args, env;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const std::string& e : env_text) env.push_back(const_cast<char*>(e.c_str()));
  env.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}

void Report(benchmark::State& state, std::vector<double>& ms) {
  std::sort(ms.begin(), ms.end());
  if (ms.empty()) return;
  state.counters["p50_ms"] = ms[ms.size() / 2];
  state.counters["p95_ms"] = ms[ms.size() * 95 / 100];
}

// Until the trace names the greeting's recording; false when the program
// ended first.
bool ReadUntilGreeting(int fd) {
  std::string seen;
  char buffer[4096];
  while (true) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0) return false;
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) return false;
    seen.append(buffer, static_cast<size_t>(got));
    if (seen.find("play PLINIC") != std::string::npos || seen.find("play EF_PLINIC") != std::string::npos) return true;
  }
}

void BM_ExecToGreeting(benchmark::State& state) {
  fs::path dir = fs::temp_directory_path() / ("korale-bench-greeting-" + std::to_string(getpid()));
  fs::create_directories(dir / "config/korale");
  std::ofstream(dir / "keys") << "<ESC>";
  fs::path fifo = dir / "trace";
  mkfifo(fifo.c_str(), 0600);
  std::string program = (BinDir() / "parlume").string();
  std::vector<double> ms;
  for (auto _ : state) {
    for (int i = 0; i < kStarts; ++i) {
      // Opened first without blocking, so the program's open for writing finds a reader.
      int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
      Clock::time_point start = Clock::now();
      pid_t pid = Spawn({program}, {"XDG_CONFIG_HOME=" + (dir / "config").string(), "KORALE_VIEW=headless",
                                    "KORALE_AUDIO=null", "KORALE_KEYS=" + (dir / "keys").string(),
                                    "KORALE_TRACE=" + fifo.string()});
      bool heard = pid > 0 && ReadUntilGreeting(fd);
      Clock::time_point greeted = Clock::now();
      // The rest of the trace is read to its end, so the program never blocks on it.
      char drain[4096];
      while (heard) {
        errno = 0;
        ssize_t got = read(fd, drain, sizeof drain);
        if (got == 0 || (got < 0 && errno != EAGAIN)) break;
        if (got < 0) usleep(1000);
      }
      close(fd);
      if (pid > 0) waitpid(pid, nullptr, 0);
      if (!heard) {
        state.SkipWithError("parlume did not play its greeting (is the voice pack built?)");
        break;
      }
      ms.push_back(std::chrono::duration<double, std::milli>(greeted - start).count());
    }
  }
  Report(state, ms);
  fs::remove_all(dir);
}

void BM_ToolHelpWholeProcess(benchmark::State& state) {
  std::string tool = (BinDir() / "parlume-tool").string();
  std::vector<double> ms;
  for (auto _ : state) {
    for (int i = 0; i < kStarts; ++i) {
      Clock::time_point start = Clock::now();
      pid_t pid = Spawn({tool, "--help"}, {});
      if (pid > 0) waitpid(pid, nullptr, 0);
      ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
  }
  Report(state, ms);
}

}  // namespace

BENCHMARK(BM_ExecToGreeting)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToolHelpWholeProcess)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
