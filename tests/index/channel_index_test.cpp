// The channel index file: the rooms that limit what is read, the profile
// rules its changes follow, names the file could not give back, and failed
// writes.
#include "index/channel_index.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <filesystem>

#include "platform/platform.h"
#include "test_support.h"

namespace {

using namespace parlume;
using Names = std::vector<std::string>;
using testing_support::ReadText;
using testing_support::WriteFileTo;

std::string Cp(const std::string& utf8) { return korale::Utf8ToCp1252(utf8); }

class ChannelIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/channel-index-XXXXXX";
    dir_ = mkdtemp(pattern);
    indexFilePath = dir_ + "/parlume.ini";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  void Write(const std::string& utf8) { WriteFileTo(indexFilePath, Cp(utf8)); }
  std::string Contents() { return korale::Cp1252ToUtf8(ReadText(indexFilePath)); }
  size_t FilesInDir() { return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir_), {})); }

  std::string dir_;
};

TEST(FitNamesTest, NamesAsAFixedRoomHoldsThem) {
  struct Case {
    Names names;
    size_t room;
    Names expected;
  };
  const Case cases[] = {
      {{"abc", "def", "ghi"}, 9, {"abc", "def"}},     // "abc\0def\0" and the final zero
      {{"abc", "def", "ghi"}, 12, {"abc", "def", "gh"}},  // the last one cut short
      {{"abc", "def"}, 10, {"abc", "def"}},
      {{"abcdefgh"}, 5, {"abc"}},
      {{"abc", "def"}, 5, {"abc"}},  // no room for even one character of "def"
      {{}, 1000, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FitNames(c.names, c.room), c.expected) << "room " << c.room;
  }
}

TEST_F(ChannelIndexTest, ReadsAnIndexThatOtherEditorsLeft) {
  // CR LF, accented names, a 9,000-byte comment, a 3,000-byte address and no
  // line end after the last line.
  WriteFileTo(indexFilePath, ReadText(std::string(FIXTURES_DIR) + "/index/odd.ini"));
  EXPECT_EQ(ListCategories(), (Names{Cp("Notícias"), Cp("Ação")}));
  EXPECT_EQ(ListChannels(Cp("NOTÍCIAS")), (Names{"Folha", Cp("Câmera"), "Longa"}));
  EXPECT_EQ(ChannelAddress(Cp("notícias"), Cp("CÂMERA")), "http://camera");
  EXPECT_EQ(ChannelAddress(Cp("Notícias"), "Longa"), "http://" + std::string(247, 'h'));
  EXPECT_EQ(ChannelAddress(Cp("Ação"), Cp("Última")), "http://ultima");
  EXPECT_EQ(ChannelAddress(Cp("Ação"), "Folha"), "") << "a channel of another category";
  EXPECT_TRUE(ListChannels("Nada").empty());
}

TEST_F(ChannelIndexTest, TheStarterIndexOffersSecureFeedsInEveryCategory) {
  indexFilePath = std::string(FIXTURES_DIR) + "/../../data/parlume.ini";
  Names categories = ListCategories();
  EXPECT_GE(categories.size(), 4u);
  for (const std::string& category : categories) {
    Names channels = ListChannels(category);
    EXPECT_GE(channels.size(), 2u) << category;
    for (const std::string& channel : channels) {
      EXPECT_EQ(ChannelAddress(category, channel).rfind("https://", 0), 0u) << channel;
    }
  }
}

TEST_F(ChannelIndexTest, LongListsAreCutToTheirRooms) {
  std::string index;
  char line[64];
  for (int n = 1; n <= 1000; ++n) {
    std::snprintf(line, sizeof line, "[Categoria %04d]\n", n);
    index += line;
  }
  index += "[Canais]\n";
  for (int n = 1; n <= 1000; ++n) {
    std::snprintf(line, sizeof line, "Canal %04d=http://c/%d\n", n, n);
    index += line;
  }
  index += "Longo=http://" + std::string(287, 'x') + "\n";
  Write(index);
  // 66 names of 15 bytes, then 8 of the 9 bytes left; 727 names of 11 bytes,
  // then 1 of the 2 bytes left.
  Names categories = ListCategories();
  ASSERT_EQ(categories.size(), 67u);
  EXPECT_EQ(categories[65], "Categoria 0066");
  EXPECT_EQ(categories[66], "Categori");
  Names channels = ListChannels("Canais");
  ASSERT_EQ(channels.size(), 728u);
  EXPECT_EQ(channels[726], "Canal 0727");
  EXPECT_EQ(channels[727], "C");
  EXPECT_EQ(ChannelAddress("Canais", "Canal 1000"), "http://c/1000") << "the address of a channel left out";
  EXPECT_EQ(ChannelAddress("Canais", "Longo"), "http://" + std::string(247, 'x')) << "300 characters read as 254";
}

TEST_F(ChannelIndexTest, ChangesKeepTheOrderOfTheFile) {
  EXPECT_TRUE(ListCategories().empty()) << "a missing file is an index without categories";
  EXPECT_EQ(ChannelAddress("Esportes", "Globo"), "");
  ASSERT_TRUE(WriteChannel("Esportes", "Globo", "http://g"));
  EXPECT_EQ(Contents(), "[Esportes]\nGlobo=http://g\n") << "a write creates the file";

  Write("[Esportes]\nGlobo=http://g\nUOL=http://u\n\n[Solo]\nÚnico=http://1\n");
  EXPECT_TRUE(WriteChannel("ESPORTES", "globo", "http://g2"));
  EXPECT_TRUE(WriteChannel("Esportes", "Lance", "http://l"));
  EXPECT_TRUE(WriteChannel(Cp("Ciência"), "C", ""));
  EXPECT_TRUE(RemoveChannel(Cp("SOLO"), Cp("ÚNICO")));
  EXPECT_TRUE(AddCategory(Cp("ciência")));
  EXPECT_TRUE(AddCategory("Nova"));
  EXPECT_EQ(Contents(), "[Esportes]\nGlobo=http://g2\nUOL=http://u\nLance=http://l\n\n[Solo]\n\n[Ciência]\nC=\n\n"
                        "[Nova]\n");
  EXPECT_EQ(ListCategories(), (Names{"Esportes", "Solo", Cp("Ciência"), "Nova"}))
      << "the emptied category stays in the choice";
  EXPECT_TRUE(RemoveChannel("Esportes", "Nada")) << "nothing to remove is no failure";
}

TEST_F(ChannelIndexTest, NamesThatTheFileCouldNotGiveBackAreRefused) {
  const std::string before = "[A]\nk=v\n";
  struct Case {
    const char* what;
    std::string category, channel, address;
  };
  const Case cases[] = {
      {"\"=\" in a channel name", "A", "x=y", "v"},
      {"a channel name beginning with \"[\"", "A", " [B", "v"},
      {"\"]\" in a category name", "A]B", "x", "v"},
      {"a line end in an address", "A", "x", "v\r\n[B]"},
      {"a line end in a channel name", "A", "x\ny", "v"},
      {"a channel name of blanks", "A", "  ", "v"},
  };
  for (const Case& c : cases) {
    Write(before);
    EXPECT_FALSE(WriteChannel(c.category, c.channel, c.address)) << c.what;
    EXPECT_EQ(Contents(), before) << c.what;
  }
  EXPECT_FALSE(AddCategory("B]"));
  EXPECT_EQ(Contents(), before);
}

TEST_F(ChannelIndexTest, AChannelNameBeginningWithSemicolonStaysAChannel) {
  Write("[A]\n;comment=not a channel\n");
  ASSERT_TRUE(WriteChannel("A", " ;x", "http://1"));
  EXPECT_EQ(ListChannels("A"), (Names{";x"}));
  ASSERT_TRUE(WriteChannel("A", ";X", "http://2"));
  EXPECT_EQ(ChannelAddress("A", ";x"), "http://2");
  EXPECT_EQ(Contents(), "[A]\n;comment=not a channel\n ;x=http://2\n");
}

TEST_F(ChannelIndexTest, AFailedWriteLeavesTheOldFileWhole) {
  const std::string before = "[Esportes]\nGlobo=http://g\nUOL=http://u\n";
  Write(before);
  // A file size limit makes every write fail part way, for root too.
  rlimit old_limit;
  getrlimit(RLIMIT_FSIZE, &old_limit);
  auto old_handler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = {16, old_limit.rlim_max};
  setrlimit(RLIMIT_FSIZE, &small);
  bool wrote = WriteChannel("Esportes", "Lance", "http://l");
  bool removed = RemoveChannel("Esportes", "Globo");
  bool added = AddCategory("Nova");
  setrlimit(RLIMIT_FSIZE, &old_limit);
  signal(SIGXFSZ, old_handler);
  EXPECT_FALSE(wrote);
  EXPECT_FALSE(removed);
  EXPECT_FALSE(added);
  EXPECT_EQ(Contents(), before);
  EXPECT_EQ(FilesInDir(), 1u) << "no temporary file is left behind";
}

TEST_F(ChannelIndexTest, ALinkedIndexStaysALink) {
  std::filesystem::create_directory(dir_ + "/real");
  WriteFileTo(dir_ + "/real/index.ini", "[A]\nk=v\n");
  std::filesystem::create_symlink(dir_ + "/real/index.ini", indexFilePath);
  ASSERT_TRUE(WriteChannel("A", "j", "w"));
  EXPECT_TRUE(std::filesystem::is_symlink(indexFilePath));
  EXPECT_EQ(ReadText(dir_ + "/real/index.ini"), "[A]\nk=v\nj=w\n");
}

}  // namespace
