// SPDX-License-Identifier: GPL-3.0-or-later
// The screen reader on Windows: NVDA, through its controller client
// nvdaControllerClient64.dll. The client is loaded only from the program's own
// folder, never from the search path, so no other DLL of that name can speak
// for it. NVDA speaks in the background and says nothing of its progress: text
// is handed over and the call returns, and a key cancels what it is saying.
#include "platform/screen_reader.h"

#include <string>

#include "platform/loaded_library.h"
#include "platform/paths.h"
#include "platform/win32/windows_text.h"

// The client's public interface: wide text in, an RPC status out (0 for success).
extern "C" {
unsigned long __stdcall nvdaController_testIfRunning();
unsigned long __stdcall nvdaController_speakText(const wchar_t* text);
unsigned long __stdcall nvdaController_cancelSpeech();
unsigned long __stdcall nvdaController_brailleMessage(const wchar_t* message);
}

namespace korale {

namespace {

// Beside the program, whatever its folder is called.
const std::string& ClientPath() {
  static const std::string path = [] {
    std::string program = ExecutablePath();
    size_t slash = program.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : program.substr(0, slash + 1) + "nvdaControllerClient64.dll";
  }();
  return path;
}

#define NVDA_FUNCTIONS(X)                                         \
  X(nvdaController_, testIfRunning) X(nvdaController_, speakText) \
  X(nvdaController_, cancelSpeech) X(nvdaController_, brailleMessage)

struct Client {
  static inline const char* const soname = ClientPath().c_str();
  KORALE_LIBRARY_FUNCTIONS(NVDA_FUNCTIONS)
};

const Client* client = nullptr;

}  // namespace

ScreenReaderState ScreenReaderOpen() {
  client = nullptr;
  if (ClientPath().empty() || GetFileAttributesW(WidePath(ClientPath()).c_str()) == INVALID_FILE_ATTRIBUTES) {
    return ScreenReaderState::NoController;
  }
  // A 32-bit client or another DLL under its name does not load, or lacks a function.
  const Client* loaded = LoadFunctions<Client>();
  if (!loaded) return ScreenReaderState::ForeignController;
  if (loaded->testIfRunning() != 0) return ScreenReaderState::NotRunning;
  client = loaded;
  return ScreenReaderState::Ready;
}

void ScreenReaderSpeak(std::string_view utf8) {
  if (client) client->speakText(WidePath(std::string(utf8)).c_str());
}

void ScreenReaderCancel() {
  if (client) client->cancelSpeech();
}

void ScreenReaderBraille(std::string_view utf8) {
  if (client) client->brailleMessage(WidePath(std::string(utf8)).c_str());
}

}  // namespace korale
