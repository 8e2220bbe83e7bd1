// How long a key press takes to be heard: from the key message posted by the
// input side to the first sample handed to the audio device, for a recorded
// word (the line editor's "_DEL") and for a phrase made by the built-in
// synthesizer; and, with a long phrase already playing, from the key to the
// moment the device is told to stop and to the first sample of the answer.
// The peer, measured in the same run, is libespeak-ng in this process: the
// time from handing it the phrase to its first samples. None of these include
// the audio device's own buffer, which adds the same delay to every case and
// is reported on its own (BM_DeviceBuffer). Each case reports p50 and p95 in
// milliseconds over 250 presses.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "console/console.h"
#include "console/key_queue.h"
#include "console/speech.h"
#include "platform/platform.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPresses = 250;
constexpr const char* kPhrase = "Bom dia a todos";
constexpr const char* kLongPhrase =
    "O presidente anunciou hoje novas medidas para a economia e disse que o governo vai investir mais";
// What audio_sdl.cpp asks SDL for: frames per callback at the rate it opens.
constexpr double kDeviceFrames = 512;
constexpr double kDeviceRate = 44100;

std::atomic<bool> waitingFirst{false};
Clock::time_point firstSample;
Clock::time_point stopped;
// While holding, buffers stay queued as on a real device until a reset.
std::atomic<bool> holding{false};
std::atomic<bool> playing{false};
std::vector<int> held;

// The null device, noting when the first buffer after a key arrives.
const korale::AudioDevice timingAudio = {
  .name = "timing",
  .open = [](int, int, int) { return 0; },
  .write = [](int slot, const uint8_t*, size_t) {
    if (waitingFirst.exchange(false)) firstSample = Clock::now();
    playing = true;
    if (holding) held.push_back(slot);
    else korale::PostQueueMessage(korale::Message{korale::MessageKind::WaveDone, slot});
    return true;
  },
  .reset = [] {
    if (holding.exchange(false)) stopped = Clock::now();
    for (int slot : held) korale::PostQueueMessage(korale::Message{korale::MessageKind::WaveDone, slot});
    held.clear();
  },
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
    korale::PostQueueMessage(korale::Message{korale::MessageKind::KeyDown, 'A', true});
    korale::PostQueueMessage(korale::Message{korale::MessageKind::Char, 'A', true});
    korale::PostQueueMessage(korale::Message{korale::MessageKind::KeyUp, 'A', true});
  });
  while (!korale::ConsoleKeyReady()) korale::WaitQueueMessage();
  input.join();
  korale::ConsoleGetKey();
  answer();
  while (korale::SpeechBusy()) korale::WaitQueueMessage();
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

// A key pressed while a long phrase plays: how soon the device is told to
// stop (key_to_stop), and how soon the answer, "_DEL", is heard (reported as
// the case's time).
void BM_KeyWhilePlayingToAnswer(benchmark::State& state) {
  StartOnce();
  std::vector<double> ms, stop_ms;
  for (auto _ : state) {
    playing = false;
    holding = true;
    Clock::time_point posted;
    std::thread input([&] {
      while (!playing) std::this_thread::sleep_for(std::chrono::microseconds(200));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      waitingFirst = false;
      posted = Clock::now();
      korale::PostQueueMessage(korale::Message{korale::MessageKind::KeyDown, 'A', true});
      korale::PostQueueMessage(korale::Message{korale::MessageKind::Char, 'A', true});
      korale::PostQueueMessage(korale::Message{korale::MessageKind::KeyUp, 'A', true});
    });
    korale::Speak(kLongPhrase);
    while (!korale::ConsoleKeyReady()) korale::WaitQueueMessage();
    input.join();
    korale::ConsoleGetKey();
    holding = false;
    waitingFirst = true;
    korale::PlayRecordedSound("_DEL");
    while (korale::SpeechBusy()) korale::WaitQueueMessage();
    double answer = std::chrono::duration<double, std::milli>(firstSample - posted).count();
    stop_ms.push_back(std::chrono::duration<double, std::milli>(stopped - posted).count());
    ms.push_back(answer);
    state.SetIterationTime(answer / 1000);
  }
  Report(state, ms);
  std::sort(stop_ms.begin(), stop_ms.end());
  if (!stop_ms.empty()) state.counters["key_to_stop_p95_ms"] = stop_ms[stop_ms.size() * 95 / 100];
}

struct FirstSamples {
  Clock::time_point at;
  bool seen = false;
};

// libespeak-ng in this process, from the call to its first samples.
void BM_LibEspeakNgFirstSamples(benchmark::State& state) {
  StartOnce();
  korale::EspeakVoice voice;
  std::vector<double> ms;
  for (auto _ : state) {
    FirstSamples first;
    Clock::time_point start = Clock::now();
    korale::EspeakSynthesize(voice, kPhrase, false, [](const int16_t*, size_t, void* context) {
      auto& f = *static_cast<FirstSamples*>(context);
      f.at = Clock::now();
      f.seen = true;
      return false;
    }, &first);
    if (!first.seen) {
      state.SkipWithError("libespeak-ng made no samples");
      return;
    }
    double latency = std::chrono::duration<double, std::milli>(first.at - start).count();
    ms.push_back(latency);
    state.SetIterationTime(latency / 1000);
  }
  Report(state, ms);
}

// The audio device's buffer, which every case above leaves out: one SDL
// callback's worth of frames.
void BM_DeviceBuffer(benchmark::State& state) {
  for (auto _ : state) state.SetIterationTime(kDeviceFrames / kDeviceRate);
  state.counters["device_buffer_ms"] = kDeviceFrames / kDeviceRate * 1000;
}

BENCHMARK(BM_KeyToRecordedWord)->Iterations(kPresses)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyToSynthesizedPhrase)->Iterations(kPresses)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyWhilePlayingToAnswer)->Iterations(kPresses)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibEspeakNgFirstSamples)->Iterations(kPresses)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeviceBuffer)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// What speech start needs of the installation; empty when it is all there.
std::string MissingInstallationData() {
  std::string som = korale::KoraleRoot() + "/som";
  for (const char* file : {"/difones/regras.rgr", "/difones/portug.exc", "/letras/_DEL.wav"}) {
    if (!korale::FileExists(som + file)) return som + file + " is missing (is the build's data made?)";
  }
  if (!korale::EspeakVoiceAvailable("pt-br")) return "espeak-ng's pt-br voice cannot be opened";
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  if (std::string missing = MissingInstallationData(); !missing.empty()) {
    std::fprintf(stderr, "bench_speech_latency: %s\n", missing.c_str());
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
