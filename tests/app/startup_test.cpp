// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/startup.h"
#include "index/channel_index.h"

#include <algorithm>

#include "catalogue/messages.h"
#include "console/console.h"
#include "platform/paths.h"
#include "platform/text_conversion.h"
#include "test_support.h"

namespace {

using testing_support::ConsoleTest;

class StartUpTest : public ConsoleTest {};

TEST_F(StartUpTest, GreetingOnColourOneAndDefaultPaths) {
  // Running StartUp with no keys shows the greeting and sets the index path; the expectations
  // below read the screen and globals it leaves behind.
  WriteFile(UserDir() + "/parlume.ini", "");  // not a first start
  Run("", [] { parlume::StartUp(); });
  EXPECT_EQ(Row(1), "Parlume - versão 1.1");
  // Shifting an attribute right by 4 keeps only its background half.
  EXPECT_EQ(korale::ConsoleAttrAt(1, 1) >> 4, 1);
  // "Parlume - versão " is 17 characters, so the version number starts at column 18 with no gap.
  EXPECT_EQ(korale::ConsoleAttrAt(18, 1) >> 4, 1) << "the version directly after the text";
  EXPECT_EQ(korale::ConsoleAttrAt(20, 1) >> 4, 1);
  // After the greeting the background goes back to colour 0.
  EXPECT_EQ(korale::CurrentAttribute >> 4, 0);
  EXPECT_EQ(korale::ConsoleRow(), 3);
  EXPECT_EQ(parlume::indexFilePath, korale::UserDirectory() + "/parlume.ini");
}

TEST_F(StartUpTest, EmptySettingsTakeTheDefaults) {
  // Empty DIRINDICE and DIRPARLUME values fall back to the user directory.
  WriteSettings("[PARLUME]\nDIRINDICE=\nDIRPARLUME=\n");
  Run("", [] { parlume::StartUp(); });
  EXPECT_EQ(parlume::indexFilePath, korale::UserDirectory() + "/parlume.ini");
  // A path starting with "@" is taken from the start directory.
  WriteSettings("[PARLUME]\nDIRINDICE=@/canais.ini\n");
  Run("", [] { parlume::StartUp(); });
  EXPECT_EQ(parlume::indexFilePath, korale::StartDirectory() + "/canais.ini");
}

TEST_F(StartUpTest, SettingsWithAByteOrderMarkAreReadFromTheirFirstLine) {
  // The file starts with the UTF-8 byte order mark and uses CRLF line ends; the section header
  // right after the mark must still be found.
  WriteFile(UserDir() + "/KORALE.INI", "\xEF\xBB\xBF[PARLUME]\r\nDIRINDICE=@/canais.ini\r\n", false);
  Run("", [] { parlume::StartUp(); });
  EXPECT_EQ(parlume::indexFilePath, korale::StartDirectory() + "/canais.ini");
}

TEST_F(StartUpTest, AFirstStartMakesTheIndexAndSaysSoOnce) {
  // Its recording, or its text through the synthesizer where the build has
  // no recorded words (the Windows cross build).
  const std::string said = "say " + korale::Cp1252ToUtf8(parlume::MessageText("PLINDNOV")).substr(0, 20);
  // Counts how often the new-index message was heard, either as its recording or as synthesized
  // speech whose first 20 characters match; rfind(said, 0) == 0 is a prefix test.
  auto heard_new_index = [&] {
    std::vector<std::string> heard = Heard();
    return std::count_if(heard.begin(), heard.end(), [&](const std::string& h) {
      return h == "play PLINDNOV" || h.rfind(said, 0) == 0;
    });
  };
  Run("", [] { parlume::StartUp(); });
  EXPECT_EQ(heard_new_index(), 1);
  // The index made on a first start is a copy of parlume.ini from the Korale root.
  EXPECT_EQ(testing_support::ReadText(parlume::indexFilePath),
            testing_support::ReadText(korale::KoraleRoot() + "/parlume.ini"));
  // The index now exists, so a second start must not announce it again.
  Run("", [] { parlume::StartUp(); });
  EXPECT_EQ(heard_new_index(), 0);
}

}  // namespace
