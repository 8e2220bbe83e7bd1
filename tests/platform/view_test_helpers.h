// SPDX-License-Identifier: GPL-3.0-or-later
// What the view tests share: outside programs run with their output read
// back, a private directory, and waiting for what another process does.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace view_testing {

// Runs a program (found on PATH) and returns what it wrote to its standard
// output; `status` gets its exit code (-1 when it could not run).
std::string Capture(const std::vector<std::string>& argv, int* status = nullptr);

// Polls `done` until it answers true or `seconds` pass.
bool WaitFor(const std::function<bool()>& done, int seconds = 10);

std::vector<std::string> ReadLines(const std::string& path);
// True when `lines` holds each of `wanted` in this order (other lines between).
bool HasInOrder(const std::vector<std::string>& lines, const std::vector<std::string>& wanted);

// A fresh directory under /tmp, removed with everything in it at the end.
struct TempDir {
  std::string path;
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
};

// The path of the probe program built beside the tests.
std::string ProbePath();

}  // namespace view_testing
