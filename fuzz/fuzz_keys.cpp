// Fuzz target: any bytes from a terminal through the key decoder. The first
// byte sets up the reader (bit 0: the terminal reports releases, bit 1:
// Backspace sends 8, bit 2: the terminal's description names a few keys) and
// how many bytes each read brings (bits 3 to 7, plus one), so sequences are
// cut at every place. Beside not crashing: what waits stays short, a flush
// leaves nothing waiting, and every message holds a key or character code.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "platform/terminal_keys.h"

namespace {

void Check(const std::vector<korale::Message>& messages) {
  for (const korale::Message& m : messages) {
    bool key = m.kind == korale::MessageKind::KeyDown || m.kind == korale::MessageKind::KeyUp ||
               m.kind == korale::MessageKind::Char;
    if (key && (m.code < 0 || m.code > 255)) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  korale::TerminalKeyReader reader;
  reader.release_reports = data[0] & 1;
  reader.backspace = (data[0] & 2) ? 8 : 127;
  if (data[0] & 4) {
    reader.described = {{"\x1b[11~", korale::VKEY_F1}, {"\x1bOH", korale::VKEY_HOME, false, true},
                        {"\x1b[1;2P", korale::VKEY_F1 + 12, true}, {"\x1b\x1b[A", korale::VKEY_UP, false, false, true}};
  }
  size_t step = static_cast<size_t>(data[0] >> 3) + 1;
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::vector<korale::Message> out;
  while (!bytes.empty()) {
    size_t n = std::min(step, bytes.size());
    korale::ReadTerminalKeys(reader, bytes.substr(0, n), out);
    bytes.remove_prefix(n);
    // A cut sequence waits for at most its longest length and one read more.
    if (reader.pending.size() > 64 + step) __builtin_trap();
    Check(out);
    out.clear();
  }
  korale::FlushTerminalKeys(reader, out);
  if (!reader.pending.empty()) __builtin_trap();
  Check(out);
  return 0;
}
