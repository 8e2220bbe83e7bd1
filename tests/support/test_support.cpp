// SPDX-License-Identifier: GPL-3.0-or-later
#include "test_support.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "console/console.h"
#include "platform/view.h"
#include "platform/paths.h"
#include "platform/text_conversion.h"
#include "platform/trace.h"
#include "platform/process.h"

// Read by LeakSanitizer in sanitizer builds: leaks inside libraries the program
// links, not in its own code. libspeechd keeps a few bytes of glib memory after
// a failed connection.
extern "C" const char* __lsan_default_suppressions() { return "leak:libglib-2.0.so\n"; }

namespace testing_support {

namespace {

[[noreturn]] void ThrowExit(int code) { throw ProgramExited{code}; }

}  // namespace

std::string NewTemporaryDirectory() {
  std::random_device seed;
  std::mt19937_64 random(seed());
  std::filesystem::path base = std::filesystem::temp_directory_path();
  for (;;) {
    std::filesystem::path dir = base / ("korale-test-" + std::to_string(random() % 1000000000));
    if (std::filesystem::create_directory(dir)) return dir.generic_string();
  }
}

void SetVariable(const char* name, const std::string& value) {
#ifdef _WIN32
  _putenv_s(name, value.c_str());
#else
  setenv(name, value.c_str(), 1);
#endif
}

void ClearVariable(const char* name) {
#ifdef _WIN32
  _putenv_s(name, "");
#else
  unsetenv(name);
#endif
}

namespace {

void ReadTimeZone() {
#ifdef _WIN32
  _tzset();
#else
  tzset();
#endif
}

}  // namespace

// "BRT3" is a zone both POSIX and the Windows C library read.
BrazilTime::BrazilTime() {
  const char* zone = std::getenv("TZ");
  had_ = zone != nullptr;
  if (zone) saved_ = zone;
  SetVariable("TZ", "BRT3");
  ReadTimeZone();
}

BrazilTime::~BrazilTime() {
  if (had_) SetVariable("TZ", saved_);
  else ClearVariable("TZ");
  ReadTimeZone();
}

void ConsoleTest::SetUp() {
  root_ = NewTemporaryDirectory();
  std::filesystem::create_directories(UserDir());
  // The user directory of each system: config/korale (Windows folds the case).
  SetVariable("XDG_CONFIG_HOME", root_ + "/config");
  SetVariable("APPDATA", root_ + "/config");
  // What the program remembers between runs stays in the test's directory.
  SetVariable("XDG_STATE_HOME", root_ + "/state");
  SetVariable("LOCALAPPDATA", root_ + "/state");
  SetVariable("KORALE_VIEW", "headless");
  SetVariable("KORALE_AUDIO", "null");
  ClearVariable("KORALE_KEYS");
  ClearVariable("KORALE_TRACE");
  std::filesystem::current_path(root_);
  korale::RecordStartDirectory();
  korale::SetProgramExitHook(ThrowExit);
  korale::TraceToMemory(true);
  // Each test starts with a new window that reads the test's settings.
  if (korale::ConsoleWindowExists()) {
    try {
      korale::ConsoleClose();
    } catch (const ProgramExited&) {
    }
  }
}

void ConsoleTest::TearDown() {
  korale::TraceToMemory(false);
  std::filesystem::current_path("/");
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

void ConsoleTest::WriteFile(const std::string& path, const std::string& text, bool cp1252) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  out << (cp1252 ? korale::Utf8ToCp1252(text) : text);
}

int ConsoleTest::Run(const std::string& keys, const std::function<void()>& body) {
  korale::HeadlessSetScript(keys);
  // A run that ended inside a key wait left the flag set.
  korale::SetKeyWait(false);
  korale::TakeTrace();
  int code = -1;
  try {
    body();
  } catch (const ProgramExited& exited) {
    code = exited.code;
  }
  heard_ = korale::TakeTrace();
  return code;
}

std::vector<std::string> ConsoleTest::Screen() const { return korale::HeadlessScreenRows(); }

std::string ConsoleTest::Row(int row) const {
  std::vector<std::string> rows = Screen();
  return row >= 1 && row <= static_cast<int>(rows.size()) ? rows[row - 1] : std::string();
}

void WriteFileTo(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

testing::AssertionResult HeardInOrder(const std::vector<std::string>& trace, const std::vector<std::string>& expected,
                                      const TraceMatch& matches) {
  auto at = trace.begin();
  for (const std::string& line : expected) {
    at = std::find_if(at, trace.end(), [&](const std::string& t) { return matches ? matches(t, line) : t == line; });
    if (at == trace.end()) {
      std::string heard;
      for (const std::string& t : trace) heard += "\n  " + t;
      return testing::AssertionFailure() << "not heard in order: \"" << line << "\"; heard:" << heard;
    }
    ++at;
  }
  return testing::AssertionSuccess();
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::istringstream in(ReadText(path));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace testing_support
