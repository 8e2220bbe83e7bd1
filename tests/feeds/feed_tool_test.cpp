// SPDX-License-Identifier: GPL-3.0-or-later
// parlume-tool's feed and html commands, run as programs.
#include <gtest/gtest.h>

#include <filesystem>

#include "test_support.h"

namespace {

using testing_support::ReadText;
using testing_support::RunProgram;

// Each test gets its own temporary directory and runs the built parlume-tool there through
// /bin/sh, so input files and out.txt never carry over from one test to the next.
class FeedToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tool_ = std::string(BIN_DIR) + "/parlume-tool";
    // A missing binary skips the test instead of failing it; dir_ is then still empty, so TearDown
    // removes nothing.
    if (!std::filesystem::exists(tool_)) GTEST_SKIP() << "parlume-tool is not built";
    // mkdtemp overwrites the trailing X characters in place, which is why the pattern is a
    // writable array rather than a string literal.
    char pattern[] = "/tmp/parlume-feed-tool-XXXXXX";
    dir_ = mkdtemp(pattern);
  }
  void TearDown() override {
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  // Runs a shell line in the test's directory and returns what it printed.
  std::string Output(const std::string& line) {
    // Only standard output goes to out.txt; standard error still reaches the console. The line
    // passes through the shell, which is why callers single-quote the tool path. A nonzero exit
    // fails the expectation, but the file is still read and returned.
    EXPECT_EQ(RunProgram({"/bin/sh", "-c", "cd '" + dir_ + "' && " + line + " > out.txt"}), 0);
    return ReadText(dir_ + "/out.txt");
  }

  std::string tool_, dir_;
};

TEST_F(FeedToolTest, FeedShowsKindFaultLinesFieldsAndItems) {
  std::filesystem::path feed = std::filesystem::path(dir_) / "feed.xml";
  FILE* file = std::fopen(feed.c_str(), "wb");
  // The declaration names ISO-8859-1, so the non-ASCII byte in the title has to be read in that
  // encoding for the expected accented title to appear.
  std::fputs("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><rss><channel><title>Not\xED" "cias</title>"
             "<foo>x</foo><ttl>5</ttl><item><title>Um</title><description>a&lt;br&gt;b</description>"
             "</item></channel></rss>",
             file);
  std::fclose(file);
  // The tool prints the kind, then each fault line, then every channel field in a fixed order even
  // when empty, with numbers as 0. After that it prints "item N" and that item's fields. The
  // escaped br in the description becomes a real tag read as HTML, which puts a line break between
  // a and b. The unknown foo gives the single fault line.
  const std::string expected =
      "kind: rss\n"
      "Tag inválida: foo\n"
      "Title: Notícias\nLink: \nDescription: \nSelfLink: \nLanguage: \nCopyright: \n"
      "ManagingEditor: \nWebMaster: \nPubDate: \nLastBuildDate: \nCategory: \nGenerator: \n"
      "Docs: \nCloud: \nTtl: 5\nImage.Title: \nImage.Link: \nImage.Description: \n"
      "Image.Width: 0\nImage.Height: 0\nImage.Url: \nRating: \nTextInput: \nSkipHours: \n"
      "SkipDays: \n"
      "item 1\n"
      "Title: Um\nLink: \nDescription: a\nb\nAuthor: \nCategory: \nComments: \nEnclosure: \n"
      "Guid: \nPubDate: \nModifiedDate: \nSource: \nSection: \n";
  EXPECT_EQ(Output("'" + tool_ + "' feed feed.xml"), expected);
}

TEST_F(FeedToolTest, FeedReadsRelativeLinksAgainstTheAddressGiven) {
  std::FILE* file = std::fopen((dir_ + "/feed.xml").c_str(), "wb");
  std::fputs("<rss><channel><item><title>Um</title><link>../m/1</link></item></channel></rss>", file);
  std::fclose(file);
  std::string with = Output("'" + tool_ + "' feed feed.xml https://n.com.br/rss/feed.xml");
  EXPECT_NE(with.find("item 1\nTitle: Um\nLink: https://n.com.br/m/1\n"), std::string::npos) << with;
  std::string without = Output("'" + tool_ + "' feed feed.xml");
  EXPECT_NE(without.find("item 1\nTitle: Um\nLink: ../m/1\n"), std::string::npos) << without;
}

TEST_F(FeedToolTest, FeedOfAnHtmlPageIsNone) {
  std::FILE* file = std::fopen((dir_ + "/page.html").c_str(), "wb");
  std::fputs("<!DOCTYPE html><html><body>Erro</body></html>", file);
  std::fclose(file);
  // A document that is no feed prints only its kind line, with no fields and no items.
  EXPECT_EQ(Output("'" + tool_ + "' feed page.html"), "kind: none\n");
}

TEST_F(FeedToolTest, CountGivesKindItemsAndFaultLinesOnly) {
  struct Case {
    const char* document;
    const char* expected;
  } cases[] = {
    {"<rss><channel><foo>x</foo><bar>y</bar><item><title>Um</title></item><item><title>Dois</title>"
     "</item></channel></rss>",
     "kind: rss\nitems: 2\nfaults: 2\n"},
    {"<feed><entry><title>Um</title></entry></feed>", "kind: atom\nitems: 1\nfaults: 0\n"},
    {"<html><body>Erro</body></html>", "kind: none\nitems: 0\nfaults: 0\n"},
  };
  for (const Case& c : cases) {
    std::FILE* file = std::fopen((dir_ + "/feed.xml").c_str(), "wb");
    std::fputs(c.document, file);
    std::fclose(file);
    // With --count only three lines are printed. The two unknown channel elements give faults: 2,
    // and a kind of none gives zero for both counts.
    EXPECT_EQ(Output("'" + tool_ + "' feed --count feed.xml"), c.expected) << c.document;
  }
}

TEST_F(FeedToolTest, HtmlReadsUtf8OrWindows1252) {
  // printf turns the octal escapes into raw bytes. The first input is valid UTF-8; the lone byte
  // in the second is not, and it is read as Windows-1252. A p element opens with two line feeds,
  // and br gives one.
  EXPECT_EQ(Output("printf '<p>Ol\\303\\241 &amp; at\\303\\251</p>' | '" + tool_ + "' html"),
            "\n\nOlá & até");
  EXPECT_EQ(Output("printf 'a<br>S\\343o' | '" + tool_ + "' html"), "a\nSão");
}

}  // namespace

// Asked for, the usage is the answer; a mistyped command is named before it.
TEST_F(FeedToolTest, HelpIsAnAnswerAndAnUnknownCommandIsNamed) {
  // out_starts and err_starts are prefixes. rfind(prefix, 0) == 0 is a starts-with test, and an
  // empty prefix always passes it, so an exact empty check is added below.
  const struct {
    const char* arguments;
    int code;
    const char* out_starts;
    const char* err_starts;
  } cases[] = {
    {"--help", 0, "uso: parlume-tool COMANDO", ""},
    {"fed x.xml", 2, "", "parlume-tool: comando desconhecido: fed\nuso: parlume-tool COMANDO"},
    {"", 2, "", "uso: parlume-tool COMANDO"},
  };
  for (const auto& c : cases) {
    // Unlike Output, this redirects both streams and compares the exit code instead of requiring
    // zero: 0 for --help, 2 for an unknown or missing command.
    int code = RunProgram({"/bin/sh", "-c", "cd '" + dir_ + "' && '" + tool_ + "' " + c.arguments + " >out.txt 2>err.txt"});
    EXPECT_EQ(code, c.code) << c.arguments;
    EXPECT_EQ(ReadText(dir_ + "/out.txt").rfind(c.out_starts, 0), 0u) << c.arguments;
    std::string err = ReadText(dir_ + "/err.txt");
    EXPECT_EQ(err.rfind(c.err_starts, 0), 0u) << c.arguments << ": " << err;
    // An empty expected prefix means nothing may be written to standard error at all.
    if (*c.err_starts == '\0') {
      EXPECT_EQ(err, "") << c.arguments;
    }
  }
}
