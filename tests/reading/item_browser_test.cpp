// SPDX-License-Identifier: GPL-3.0-or-later
// The channel menu and the item options menu, run in-process on the headless
// view against an index in the test's user directory.
#include "reading/item_browser.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "index/channel_index.h"
#include "test_support.h"

namespace {

class ItemBrowserTest : public testing_support::ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    parlume::indexFilePath = UserDir() + "/parlume.ini";
  }
};

TEST_F(ItemBrowserTest, ChannelMenuHoldsEveryChannelOfALargeCategory) {
  std::string index = "[Muitos]\n";
  for (int i = 1; i <= 250; ++i) index += "Canal" + std::to_string(i) + "=http://canais.example/" + std::to_string(i) + "\n";
  WriteFile(UserDir() + "/parlume.ini", index);
  struct Case {
    const char* keys;
    const char* name;
  };
  // Past the 200th entry the addresses still belong to their own channels.
  // (The menu opens on the channel chosen before: the moves count from there.)
  const Case cases[] = {{"<DOWN><ENTER>", "Canal2"}, {"<END><ENTER>", "Canal250"},
                        {"<END><PGUP><PGUP><PGUP><PGUP><PGUP><ENTER>", "Canal200"}, {"<DOWN><ENTER>", "Canal201"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    std::string name, address;
    bool chosen = false;
    Run(c.keys, [&] { chosen = parlume::ChooseChannel("Muitos", name, address); });
    EXPECT_TRUE(chosen);
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(address, "http://canais.example/" + std::string(c.name).substr(5));
    EXPECT_EQ(Row(1), "Parlume - Muitos");
    EXPECT_EQ(Row(2), address) << "the chosen address is shown under the title";
  }
}

TEST_F(ItemBrowserTest, EmptyOrMissingCategoryEndsAtOnce) {
  WriteFile(UserDir() + "/parlume.ini", "[Vazia]\n");
  for (const char* category : {"Vazia", "Nenhuma"}) {
    for (const char* keys : {"<ESC>", "<ENTER>"}) {
      SCOPED_TRACE(std::string(category) + " " + keys);
      std::string name = "antigo", address = "antigo";
      Run(keys, [&] { EXPECT_FALSE(parlume::ChooseChannel(category, name, address)); });
      EXPECT_EQ(name, "");
      EXPECT_EQ(address, "");
      Run(keys, [&] { parlume::BrowseCategory(category); });
      std::vector<std::string> heard = Heard();
      // Recorded when the sound directory has the message, synthesized otherwise.
      auto menu = std::find_if(heard.begin(), heard.end(), [](const std::string& l) {
        return l == "play PLESCCAN" || l == "say Escolha o canal desejado e aperte enter";
      });
      ASSERT_NE(menu, heard.end());
      EXPECT_NE(std::find_if(menu, heard.end(),
                             [](const std::string& l) { return l == "play PLCATTRM" || l == "say Categoria terminada"; }),
                heard.end());
    }
  }
}

// Entry N of the options menu stands for the N-th option letter.
TEST_F(ItemBrowserTest, OptionsMenuAnswersTheLetterOfTheEntry) {
  const uint8_t letters[] = {13, 10, 'I', 'D', 'C', 'T', 27};
  for (int entry = 0; entry < 7; ++entry) {
    SCOPED_TRACE(entry + 1);
    std::string keys;
    for (int i = 0; i < entry; ++i) keys += "<DOWN>";
    uint8_t letter = 0;
    Run(keys + "<ENTER>", [&] { letter = parlume::ItemOptionMenu(); });
    EXPECT_EQ(letter, letters[entry]);
  }
  uint8_t letter = 0;
  Run("<DOWN><ESC>", [&] { letter = parlume::ItemOptionMenu(); });
  EXPECT_EQ(letter, 27);
}

TEST_F(ItemBrowserTest, OptionsMenuWritesTheChosenLetter) {
  Run("<DOWN><DOWN><DOWN><ENTER>", [&] { parlume::ItemOptionMenu(); });
  std::vector<std::string> screen = Screen();
  EXPECT_NE(std::find(screen.begin(), screen.end(), "D"), screen.end());
}

}  // namespace
