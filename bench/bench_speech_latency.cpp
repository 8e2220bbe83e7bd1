// How long a key press takes to be heard: from the key message posted by the
// input side to the first sample handed to the audio device, for a recorded
// word (the line editor's "_DEL") and for a phrase made by the built-in
// synthesizer. Compared, in the same run, with the time the espeak-ng program
// takes to write the first byte of the same phrase to its standard output.
// Each case reports p50 and p95 in milliseconds over 250 presses.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "console/console.h"
#include "console/key_queue.h"
#include "console/speech.h"
#include "platform/platform.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPresses = 250;
constexpr const char* kPhrase = "Bom dia a todos";

std::atomic<bool> waitingFirst{false};
Clock::time_point firstSample;

// The null device, noting when the first buffer after a key arrives.
const korale::AudioDevice timingAudio = {
  .name = "timing",
  .open = [](int, int, int) { return 0; },
  .write = [](int slot, const uint8_t*, size_t) {
    if (waitingFirst.exchange(false)) firstSample = Clock::now();
    korale::PostMessage(korale::Message{korale::MessageKind::WaveDone, slot});
    return true;
  },
  .reset = [] {},
  .close = [] {},
  .loop_start = [](const uint8_t*, size_t, int) {},
  .loop_stop = [] {},
  .stream_write = [](const int16_t*, size_t, int) {},
  .stream_busy = [] { return false; },
  .stream_stop = [] {},
};

void StartOnce() {
  static bool started = false;
  if (started) return;
  started = true;
  std::string home = std::filesystem::temp_directory_path() / "korale-bench";
  std::filesystem::create_directories(home + "/korale");
  setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  setenv("KORALE_VIEW", "headless", 1);
  korale::SetAudioDevice(timingAudio);
  korale::ConsoleInitialize();
  korale::ConsoleEnsureWindow();
  korale::StartSpeech(3, korale::KoraleRoot() + "/som/parlume");
}

void Report(benchmark::State& state, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  if (ms.empty()) return;
  state.counters["p50_ms"] = ms[ms.size() / 2];
  state.counters["p95_ms"] = ms[ms.size() * 95 / 100];
}

// One press: the input side posts the key while the program waits for
// messages; the program takes the key and answers it with sound.
template <typename Answer>
double Press(Answer answer) {
  Clock::time_point posted;
  std::thread input([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    waitingFirst = true;
    posted = Clock::now();
    korale::PostMessage(korale::Message{korale::MessageKind::KeyDown, 'A', true});
    korale::PostMessage(korale::Message{korale::MessageKind::Char, 'A', true});
    korale::PostMessage(korale::Message{korale::MessageKind::KeyUp, 'A', true});
  });
  while (!korale::ConsoleKeyReady()) korale::WaitMessage();
  input.join();
  korale::ConsoleGetKey();
  answer();
  while (korale::SpeechBusy()) korale::WaitMessage();
  return std::chrono::duration<double, std::milli>(firstSample - posted).count();
}

void BM_KeyToRecordedWord(benchmark::State& state) {
  StartOnce();
  if (!korale::RecordedSoundExists("_DEL")) {
    state.SkipWithError("the voice pack is not built (share/korale/som/letras/_DEL.wav)");
    return;
  }
  std::vector<double> ms;
  for (auto _ : state) {
    double latency = Press([] { korale::PlayRecordedSound("_DEL"); });
    ms.push_back(latency);
    state.SetIterationTime(latency / 1000);
  }
  Report(state, ms);
}

void BM_KeyToSynthesizedPhrase(benchmark::State& state) {
  StartOnce();
  std::vector<double> ms;
  for (auto _ : state) {
    double latency = Press([] { korale::Speak(kPhrase); });
    ms.push_back(latency);
    state.SetIterationTime(latency / 1000);
  }
  Report(state, ms);
}

// espeak-ng --stdout, started for the phrase, until its first byte arrives.
void BM_EspeakNgStdoutFirstByte(benchmark::State& state) {
  std::vector<double> ms;
  for (auto _ : state) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) {
      state.SkipWithError("no pipe");
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    const char* argv[] = {"espeak-ng", "-v", "pt-br", "--stdout", kPhrase, nullptr};
    Clock::time_point start = Clock::now();
    pid_t pid;
    int spawned = posix_spawnp(&pid, "espeak-ng", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fds[1]);
    if (spawned != 0) {
      close(pipe_fds[0]);
      state.SkipWithError("espeak-ng is not installed");
      return;
    }
    char buffer[65536];
    ssize_t got = read(pipe_fds[0], buffer, 1);
    double latency = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    while (got > 0) got = read(pipe_fds[0], buffer, sizeof buffer);
    close(pipe_fds[0]);
    waitpid(pid, nullptr, 0);
    ms.push_back(latency);
    state.SetIterationTime(latency / 1000);
  }
  Report(state, ms);
}

BENCHMARK(BM_KeyToRecordedWord)->Iterations(kPresses)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyToSynthesizedPhrase)->Iterations(kPresses)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EspeakNgStdoutFirstByte)->Iterations(kPresses)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
