// SPDX-License-Identifier: GPL-3.0-or-later
// What the widget tests share: a console with speech started on a letters
// directory that holds the recorded words the widgets play, and the trace
// narrowed to what the user hears.
#pragma once

#include <string>
#include <vector>

#include "test_support.h"

namespace widget_testing {

class WidgetTest : public testing_support::ConsoleTest {
 protected:
  void SetUp() override;

  // The program's own sound directory (where menu and form sound keys live).
  std::string SoundDir() const { return Root() + "/som"; }
  // Puts a playable recording of that name in its directory.
  void AddRecording(const std::string& name);

  // The sounds heard: say, play, char, beep, click and tone lines.
  std::vector<std::string> Sounds() const;
};

// Whether `wanted` occur in `heard` in this order, other lines between allowed.
::testing::AssertionResult InOrder(const std::vector<std::string>& heard, const std::vector<std::string>& wanted);

// The number of lines equal to `line`.
int CountOf(const std::vector<std::string>& heard, const std::string& line);

// The background colour code of a cell.
int Background(int column, int row);
// The text colour code of a cell.
int Foreground(int column, int row);

}  // namespace widget_testing
