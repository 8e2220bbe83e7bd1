// SPDX-License-Identifier: GPL-3.0-or-later
// What the fuzz targets that run the talking console share: a private user
// directory in /tmp (never the user's own settings or index), the headless
// view, the null audio device, and a program end that unwinds back into the
// target instead of leaving the process.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/speech.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/view.h"
#include "voice/synthesizer.h"
#include "voice/translator.h"

namespace fuzz_support {

struct ProgramEnded {};

[[noreturn]] inline void ThrowOnExit(int) { throw ProgramEnded{}; }

// The fresh directory every run of the target uses; its "config/korale" is the
// user directory.
inline const std::string& FuzzRoot() {
  static const std::string root = [] {
    char pattern[] = "/tmp/parlume-fuzz-XXXXXX";
    std::string dir = mkdtemp(pattern);
    std::filesystem::create_directories(dir + "/config/korale");
    return dir;
  }();
  // Registered after the name exists, so it runs before the name is destroyed.
  static const bool removed_at_exit = [] {
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(root, ignored);
    });
    return true;
  }();
  (void)removed_at_exit;
  return root;
}

inline std::string UserDir() { return FuzzRoot() + "/config/korale"; }

inline void WriteBytes(const std::string& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Points the console at the private directory; `korale_ini` becomes the user's
// KORALE.INI. Call once, before anything opens the console.
inline void StartFuzzConsole(std::string_view korale_ini) {
  setenv("XDG_CONFIG_HOME", (FuzzRoot() + "/config").c_str(), 1);
  setenv("KORALE_VIEW", "headless", 1);
  setenv("KORALE_AUDIO", "null", 1);
  unsetenv("KORALE_KEYS");
  unsetenv("KORALE_TRACE");
  unsetenv("KORALE_SCREEN");
  WriteBytes(UserDir() + "/KORALE.INI", korale_ini);
  std::filesystem::current_path(FuzzRoot());
  korale::RecordStartDirectory();
  korale::SetProgramExitHook(ThrowOnExit);
}

// Starts the speech service with pauses of 0, so signs in the text do not make
// each run sleep, and with the program's own translator files. The
// synthesizer is then closed: phrases stop at it, and speaking them through
// espeak-ng is not under test.
inline void StartQuietSpeech() {
  std::string ini = "[SINTETIZADOR]\nPAUSAPONTO3=0\nPAUSAVIRG3=0\nPAUSADOISPONTOS3=0\n"
                    "[TRADUTOR]\nDIRDIFONES=" DATA_DIR "\n";
  StartFuzzConsole(ini);
  try {
    korale::StartSpeech(3, FuzzRoot());
  } catch (const ProgramEnded&) {
    // No voice for the synthesizer: the service still reads the pieces.
  }
  korale::CloseSynthesizer();
  korale::LoadTranslatorFiles(DATA_DIR);
}

// After a run that ended the program (its key script ran out), the next run
// gets a new console window.
inline void ReopenConsole() {
  if (!korale::ConsoleWindowExists()) return;
  try {
    korale::ConsoleClose();
  } catch (const ProgramEnded&) {
  }
}

}  // namespace fuzz_support
