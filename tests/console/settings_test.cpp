// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/settings.h"

#include "platform/paths.h"
#include "test_support.h"

namespace {

using korale::ReadSetting;
using testing_support::ConsoleTest;

class SettingsTest : public ConsoleTest {};

// '@' at the start of the value or after ';' becomes PGMKORALE. Only one '@' is replaced ("@@x"
// gives "/k@x"), and one inside a word stays. When PGMKORALE is absent or begins with '@', the
// start directory is used instead.
TEST_F(SettingsTest, MarkerExpansion) {
  struct Case {
    const char* program_dir;  // PGMKORALE, or null when absent
    const char* value;
    std::string want;
  };
  const std::string start = korale::StartDirectory();
  const Case cases[] = {
    {"/opt/korsys", "@/som/letras", "/opt/korsys/som/letras"},
    {"d:\\korsys", "@\\som\\letras", "d:\\korsys\\som\\letras"},
    {"/k", "x;@/a;@/b", "x;/k/a;/k/b"},
    {"/k", "@abc", "/kabc"},
    {"/k", "a@b", "a@b"},
    {"/k", "@@x", "/k@x"},
    {nullptr, "@/x", start + "/x"},
    {"@y", "@/x", start + "/x"},
    {"/a@/b", "@/x", "/a@/b/x"},
  };
  for (const Case& c : cases) {
    std::string ini = "[KORALE]\n";
    if (c.program_dir) ini += std::string("PGMKORALE=") + c.program_dir + "\n";
    ini += std::string("VALOR=") + c.value + "\n";
    WriteSettings(ini);
    EXPECT_EQ(ReadSetting("KORALE", "VALOR"), c.want) << c.value;
  }
}

// An empty section name reads from [KORALE].
TEST_F(SettingsTest, EmptySectionMeansKorale) {
  WriteSettings("[KORALE]\nTIMEOUT_REDE=5000\n");
  EXPECT_EQ(ReadSetting("", "TIMEOUT_REDE"), "5000");
}

// A settings file in the user directory hides the one in the start directory completely: keys
// found only in the start file then read as empty.
TEST_F(SettingsTest, UserDirectoryComesBeforeStartDirectory) {
  WriteFile(Root() + "/KORALE.INI", "[PARLUME]\nDIRINDICE=start\nNAVEGADOR=lynx\n");
  EXPECT_EQ(ReadSetting("PARLUME", "DIRINDICE"), "start");
  WriteSettings("[PARLUME]\nDIRINDICE=user\n");
  EXPECT_EQ(ReadSetting("PARLUME", "DIRINDICE"), "user");
  EXPECT_EQ(ReadSetting("PARLUME", "NAVEGADOR"), "") << "only one file is read";
}

// Values longer than 254 characters are cut, not rejected.
TEST_F(SettingsTest, ValuesAreCutTo254) {
  WriteSettings("[KORALE]\nLONGO=" + std::string(300, 'a') + "\n");
  EXPECT_EQ(ReadSetting("KORALE", "LONGO"), std::string(254, 'a'));
}

// SettingNumber skips leading spaces, accepts a minus sign, and stops at the first non-digit. With
// no digits it returns the given default (-1 here), and overflow saturates at 2147483647.
TEST(SettingNumberTest, LeadingDigits) {
  const struct { const char* text; int want; } cases[] = {
    {"20000", 20000}, {"  42", 42}, {"7x", 7}, {"abc", -1}, {"", -1}, {"-3", -3}, {"99999999999", 2147483647},
  };
  for (const auto& c : cases) EXPECT_EQ(korale::SettingNumber(c.text, -1), c.want) << c.text;
}

}  // namespace
