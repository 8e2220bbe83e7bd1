// SPDX-License-Identifier: GPL-3.0-or-later
// The index at scale, whole process: the real parlume binary on the headless
// view imports a changes file of 20 and of 2,000 new channels, and opens the
// channel menu of a category of 20 and of 2,000 channels, in the same run.
// Each run starts the program, answers its questions from a key script and
// ends when the script runs out, so start-up and speech are in every figure.
// The goal is each 2,000 case within 3 times its 20 case; the ratios are
// printed at the end. An OPML list of 2,000 and of 20,000 feeds in one folder
// is imported too: the larger within 12 times the smaller, as an import that
// finds each name by lookup rather than by reading the index through. An
// empty folder gives the run's fixed cost (start, prompts, speech), which is
// taken off both before they are compared.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace {

std::string workDirectory;
std::map<std::string, double> secondsPerRun;

std::string Parlume() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/../bin/parlume";
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string Channels(int count, const char* prefix) {
  std::string lines;
  char line[64];
  for (int n = 1; n <= count; ++n) {
    std::snprintf(line, sizeof line, "%s %04d=http://example.org/feed/%d\n", prefix, n, n);
    lines += line;
  }
  return lines;
}

// Runs parlume with the key script in the work directory and waits for it.
void RunParlume(const std::string& keys) {
  WriteBytes(workDirectory + "/keys", keys);
  std::vector<std::string> env = {"XDG_CONFIG_HOME=" + workDirectory + "/config", "KORALE_VIEW=headless",
                                  "KORALE_AUDIO=null", "KORALE_KEYS=" + workDirectory + "/keys"};
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = Parlume();
  char* argv[] = {program.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, workDirectory.c_str());
  pid_t pid;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp.data()) == 0) waitpid(pid, nullptr, 0);
  posix_spawn_file_actions_destroy(&actions);
}

std::string IndexPath() { return workDirectory + "/config/korale/parlume.ini"; }

// Import of N new channels into an index of one category, answering "S".
void BM_Import(benchmark::State& state) {
  int count = static_cast<int>(state.range(0));
  WriteBytes(workDirectory + "/changes.txt", "[Novos]\n" + Channels(count, "Novo"));
  double total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    WriteBytes(IndexPath(), "[Esportes]\nGlobo=http://g\n");
    state.ResumeTiming();
    auto start = std::chrono::steady_clock::now();
    RunParlume("achanges.txt<ENTER>S");
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  secondsPerRun["import " + std::to_string(count)] = total / static_cast<double>(state.iterations());
}

// Import of an OPML list of N feeds in one folder into a small index.
void BM_ImportOpml(benchmark::State& state) {
  int count = static_cast<int>(state.range(0));
  std::string opml = "<?xml version=\"1.0\"?>\n<opml version=\"2.0\"><body><outline text=\"Novos\">\n";
  char line[128];
  for (int n = 1; n <= count; ++n) {
    std::snprintf(line, sizeof line, "<outline type=\"rss\" text=\"Feed %05d\" xmlUrl=\"http://example.org/%d\"/>\n", n, n);
    opml += line;
  }
  WriteBytes(workDirectory + "/feeds.opml", opml + "</outline></body></opml>\n");
  double total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    WriteBytes(IndexPath(), "[Esportes]\nGlobo=http://g\n");
    state.ResumeTiming();
    auto start = std::chrono::steady_clock::now();
    RunParlume("afeeds.opml<ENTER>S");
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  secondsPerRun["opml " + std::to_string(count)] = total / static_cast<double>(state.iterations());
}

// The channel menu of a category of N channels, moved to its last entry.
void BM_ChannelMenu(benchmark::State& state) {
  int count = static_cast<int>(state.range(0));
  WriteBytes(IndexPath(), "[Canais]\n" + Channels(count, "Canal"));
  double total = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    RunParlume("n<ENTER><END>");
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  secondsPerRun["menu " + std::to_string(count)] = total / static_cast<double>(state.iterations());
}

BENCHMARK(BM_Import)->Arg(20)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImportOpml)->Arg(0)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ChannelMenu)->Arg(20)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  char pattern[] = "/tmp/bench-index-XXXXXX";
  workDirectory = mkdtemp(pattern);
  std::filesystem::create_directories(workDirectory + "/config/korale");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const char* what : {"import", "menu"}) {
    std::string small = std::string(what) + " 20", large = std::string(what) + " 2000";
    if (secondsPerRun.count(small) && secondsPerRun.count(large)) {
      std::printf("%s: 2,000 takes %.2f times 20 (%.1f ms against %.1f ms; goal at most 3)\n", what,
                  secondsPerRun[large] / secondsPerRun[small], secondsPerRun[large] * 1000,
                  secondsPerRun[small] * 1000);
    }
  }
  if (secondsPerRun.count("opml 0") && secondsPerRun.count("opml 2000") && secondsPerRun.count("opml 20000")) {
    double fixed = secondsPerRun["opml 0"];
    double small = secondsPerRun["opml 2000"] - fixed, large = secondsPerRun["opml 20000"] - fixed;
    std::printf("opml: 20,000 takes %.2f times 2,000 (%.1f ms against %.1f ms beyond %.1f ms of every run; "
                "goal at most 12)\n", large / small, large * 1000, small * 1000, fixed * 1000);
  }
  std::filesystem::remove_all(workDirectory);
}
