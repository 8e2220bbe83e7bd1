// Fuzz target: any bytes as a ".wav" file and as a wave image in memory,
// played in each of the four modes (plain, period dropping, fast, both). The
// device checks what it is handed: a slot number of 1..4, at most one slot of
// bytes, every one of them readable.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/wave_player.h"
#include "fuzz_console.h"
#include "platform/platform.h"

namespace {

int CheckOpen(int rate, int bits, int channels) {
  bool playable = (bits == 8 || bits == 16) && channels >= 1 && channels <= 8 && rate >= 1000 && rate <= 384000;
  return playable ? 0 : 32;
}

bool CheckWrite(int slot, const uint8_t* data, size_t length) {
  if (slot < 1 || slot > 4 || length > korale::WaveSlotSize || length == 0) __builtin_trap();
  volatile uint8_t sum = 0;
  for (size_t i = 0; i < length; ++i) sum = static_cast<uint8_t>(sum + data[i]);
  korale::PostQueueMessage(korale::Message{korale::MessageKind::WaveDone, slot});
  return true;
}

const korale::AudioDevice checkingAudio = {
  .name = "checking",
  .open = CheckOpen,
  .write = CheckWrite,
  .reset = [] {},
  .close = [] {},
  .loop_start = [](const uint8_t*, size_t, int) {},
  .loop_stop = [] {},
  .stream_write = [](const int16_t*, size_t, int) {},
  .stream_busy = [] { return false; },
  .stream_stop = [] {},
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::StartFuzzConsole("");
  korale::SetAudioDevice(checkingAudio);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = fuzz_support::FuzzRoot() + "/sound.wav";
  fuzz_support::WriteBytes(path, std::string_view(reinterpret_cast<const char*>(data), size));
  for (int mode = 0; mode < 4; ++mode) {
    korale::dropPeriods = mode & 1;
    korale::fastPlayback = mode & 2;
    korale::PlayWaveFile(path);
    korale::PlayWaveImage(data, size);
    while (korale::WaveBusy()) {
    }
  }
  return 0;
}
