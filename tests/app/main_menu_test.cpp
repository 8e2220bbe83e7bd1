// SPDX-License-Identifier: GPL-3.0-or-later
// The colours of the main option loop, which the screen dump of the real
// program does not show (its keys and texts are tested end to end in
// tests/e2e/main_menu_test.cpp).
#include "app/main_menu.h"

#include "app/startup.h"
#include "index/channel_index.h"
#include "console/console.h"
#include "console/speech.h"
#include "test_support.h"

namespace {

using testing_support::ConsoleTest;

class MainMenuTest : public ConsoleTest {};

TEST_F(MainMenuTest, ThePromptStandsOnColourFourAndTheTitleOnColourOne) {
  parlume::indexFilePath = Root() + "/parlume.ini";
  korale::StartSpeech(3, Root() + "/no-recordings");
  korale::ConsoleClear();
  Run("c<ESC>", [] { parlume::MainMenu(); });
  ASSERT_EQ(Row(1), "Parlume");
  EXPECT_EQ(korale::ConsoleAttrAt(1, 1) >> 4, 1);
  EXPECT_EQ(korale::ConsoleAttrAt(7, 1) >> 4, 1);
  int prompt = 0;
  for (int row = 2; row <= 25; ++row) {
    if (Row(row) == "Qual sua opção?") prompt = row;
  }
  ASSERT_GT(prompt, 0);
  EXPECT_EQ(korale::ConsoleAttrAt(1, prompt) >> 4, 4);
  EXPECT_EQ(korale::ConsoleAttrAt(16, prompt) >> 4, 4) << "the blank at its end too";
  EXPECT_EQ(korale::ConsoleColumn(), 17) << "the key is awaited right behind it";
  EXPECT_EQ(korale::CurrentAttribute >> 4, 0);
}

}  // namespace
