// SPDX-License-Identifier: GPL-3.0-or-later
#include "test_support.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "console/console.h"
#include "platform/view.h"
#include "platform/paths.h"
#include "platform/text_conversion.h"
#include "platform/trace.h"
#include "platform/process.h"

extern char** environ;

// Read by LeakSanitizer in sanitizer builds: leaks inside libraries the program
// links, not in its own code. libspeechd keeps a few bytes of glib memory after
// a failed connection.
extern "C" const char* __lsan_default_suppressions() { return "leak:libglib-2.0.so\n"; }

namespace testing_support {

namespace {

[[noreturn]] void ThrowExit(int code) { throw ProgramExited{code}; }

}  // namespace

void ConsoleTest::SetUp() {
  char pattern[] = "/tmp/korale-test-XXXXXX";
  root_ = mkdtemp(pattern);
  std::filesystem::create_directories(UserDir());
  setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
  // What the program remembers between runs stays in the test's directory.
  setenv("XDG_STATE_HOME", (root_ + "/state").c_str(), 1);
  setenv("KORALE_VIEW", "headless", 1);
  setenv("KORALE_AUDIO", "null", 1);
  unsetenv("KORALE_KEYS");
  unsetenv("KORALE_TRACE");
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

bool ToolFound(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
  }
  return false;
}

std::string MissingTool(const std::vector<std::string>& tools) {
  for (const std::string& tool : tools) {
    if (!ToolFound(tool)) return tool;
  }
  return {};
}

bool RunningUnderCi() {
  const char* ci = std::getenv("CI");
  std::string value = ci ? ci : "";
  return !value.empty() && value != "false" && value != "0";
}

int RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& output) {
  // The given variables come first: the first of a name is the one a program sees.
  std::vector<std::string> environment(env);
  // A program given its own configuration gets its own memory beside it, so
  // no run reads what another remembered (the first setting of a name counts).
  for (const std::string& e : env) {
    if (e.rfind("XDG_CONFIG_HOME=", 0) == 0) environment.push_back("XDG_STATE_HOME=" + e.substr(16) + "/../state");
  }
  for (char** e = environ; *e; ++e) environment.emplace_back(*e);
  std::vector<char*> args, envp;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!output.empty()) {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  pid_t pid;
  int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void PlaceUnusableLibrary(const std::string& dir, const std::string& soname, bool loads) {
  std::filesystem::create_directories(dir);
  std::string path = dir + "/" + soname;
  std::filesystem::remove(path);
  Dl_info c_library{};
  if (loads && dladdr(reinterpret_cast<void*>(&::getpid), &c_library) && c_library.dli_fname) {
    std::filesystem::create_symlink(c_library.dli_fname, path);
  } else {
    WriteFileTo(path, "");
  }
}

void WriteFileTo(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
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
