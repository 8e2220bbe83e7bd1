#include "app/startup.h"
#include "index/channel_index.h"

#include "console/console.h"
#include "platform/platform.h"
#include "test_support.h"

namespace {

using testing_support::ConsoleTest;

class StartUpTest : public ConsoleTest {};

TEST_F(StartUpTest, GreetingOnColourOneAndDefaultPaths) {
  Run("", [] { parlume::StartUp(); });
  EXPECT_EQ(Row(1), "Parlume - versão 1.1");
  EXPECT_EQ(korale::ConsoleAttrAt(1, 1) >> 4, 1);
  EXPECT_EQ(korale::ConsoleAttrAt(18, 1) >> 4, 1) << "the version directly after the text";
  EXPECT_EQ(korale::ConsoleAttrAt(20, 1) >> 4, 1);
  EXPECT_EQ(korale::CurrentAttribute >> 4, 0);
  EXPECT_EQ(korale::ConsoleRow(), 3);
  EXPECT_EQ(parlume::indexFilePath, UserDir() + "/parlume.ini");
}

TEST_F(StartUpTest, EmptySettingsTakeTheDefaults) {
  WriteSettings("[PARLUME]\nDIRINDICE=\nDIRPARLUME=\n");
  Run("", [] { parlume::StartUp(); });
  EXPECT_EQ(parlume::indexFilePath, UserDir() + "/parlume.ini");
  WriteSettings("[PARLUME]\nDIRINDICE=@/canais.ini\n");
  Run("", [] { parlume::StartUp(); });
  EXPECT_EQ(parlume::indexFilePath, korale::StartDirectory() + "/canais.ini");
}

}  // namespace
