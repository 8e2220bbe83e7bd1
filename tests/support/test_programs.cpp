// SPDX-License-Identifier: GPL-3.0-or-later
// Other programs for the tests, found and run on POSIX systems only: the
// tests that use them are Linux's.
#include "test_support.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

extern char** environ;

namespace testing_support {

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

}  // namespace testing_support
