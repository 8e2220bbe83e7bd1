// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/messages.h"

#include <set>
#include <string>

#include "console/console.h"
#include "console/speech.h"
#include "platform/text_conversion.h"
#include "test_support.h"

namespace {

using namespace parlume;
using testing_support::ConsoleTest;

// Converts a UTF-8 literal to Windows-1252 so it can be compared byte for byte with catalogue
// texts.
std::string Cp(const char* utf8) { return korale::Utf8ToCp1252(utf8); }

class MessagesTest : public ConsoleTest {
 protected:
  // Speech reads recordings from an empty "som" directory, so each message is synthesized until
  // Record adds a file.
  void SetUp() override {
    ConsoleTest::SetUp();
    sounds_ = Root() + "/som";
    korale::StartSpeech(3, sounds_);
    korale::ConsoleClear();
  }
  // A file holding only "RIFF" is enough for the tests below to hear the recording played instead
  // of synthesized.
  void Record(const std::string& name) { WriteFile(sounds_ + "/" + name + ".wav", "RIFF", false); }
  // The pieces heard first; punctuation is named after a synthesized text.
  std::vector<std::string> HeardFirst(size_t n) {
    // Keeps only the first n pieces, because synthesized text may be followed by spoken
    // punctuation names.
    std::vector<std::string> heard = Heard();
    if (heard.size() > n) heard.resize(n);
    return heard;
  }
  std::string sounds_;
};

TEST_F(MessagesTest, CatalogueTextsAreExact) {
  EXPECT_EQ(MessageText("PLINIC"), Cp("Parlume - versão "));
  EXPECT_EQ(MessageText("PLOPN04"), Cp("I  - mostra informações sobre esta página"));
  EXPECT_EQ(MessageText("PLXMLERR"), Cp("Este RSS não é totalmente compatível com este programa.  Aceito? "));
  EXPECT_EQ(MessageText("PLSELSEC"), Cp("Selecione com as setas a categoria a configurar"));
  // Lower case misses the key and yields the invalid-message text.
  EXPECT_EQ(MessageText("plinic"), Cp("--> Mensagem inválida: plinic")) << "keys compare exactly";
}

TEST_F(MessagesTest, LineEndsPlaceTheCursor) {
  // With count 0 the cursor stays on the line: the 15-character question plus a trailing blank
  // leaves it at column 17.
  Run("", [] { SpeakMessage("PLOQUE", 0); });
  EXPECT_EQ(Row(1), "Qual sua opção?");
  EXPECT_EQ(korale::ConsoleColumn(), 17) << "right after the blank";
  EXPECT_EQ(korale::ConsoleRow(), 1);

  korale::ConsoleClear();
  // Count 2 moves two rows down, from row 1 to row 3.
  Run("", [] { SpeakMessage("PLOK", 2); });
  EXPECT_EQ(Row(1), "OK.");
  EXPECT_EQ(korale::ConsoleRow(), 3);

  korale::ConsoleClear();
  // The message is still spoken when nothing is written.
  Run("", [] { SpeakMessage("PLOK", -1); });
  EXPECT_EQ(Row(1), "") << "a negative count writes nothing";
  EXPECT_EQ(HeardFirst(1), std::vector<std::string>{"say OK."});
}

// Order of preference: synthesis when nothing is recorded, the EF_ effect recording played first
// when present, and the message recording replacing synthesis.
TEST_F(MessagesTest, EffectThenRecordingOrSynthesis) {
  Run("", [] { SpeakMessage("PLFIM", 1); });
  EXPECT_EQ(HeardFirst(1), std::vector<std::string>{"say Fim do processamento."});

  Record("EF_PLFIM");
  Run("", [] { SpeakMessage("PLFIM", 1); });
  EXPECT_EQ(HeardFirst(2), (std::vector<std::string>{"play EF_PLFIM", "say Fim do processamento."}));

  Record("PLFIM");
  Run("", [] { SpeakMessage("PLFIM", 1); });
  EXPECT_EQ(Heard(), (std::vector<std::string>{"play EF_PLFIM", "play PLFIM"}));
}

TEST_F(MessagesTest, UnknownKeyIsSaidAsInvalid) {
  // A recording named PLNADA exists, yet the unknown key is still announced by synthesizing the
  // invalid-message text.
  Record("PLNADA");
  Run("", [] { SpeakMessage("PLXYZ", 1); });
  EXPECT_EQ(Row(1), "--> Mensagem inválida: PLXYZ");
  EXPECT_EQ(korale::ConsoleRow(), 2);
  EXPECT_EQ(HeardFirst(1), std::vector<std::string>{"say --> Mensagem inválida: PLXYZ"});
}

TEST_F(MessagesTest, ClearRowsFrom) {
  // Fill all 25 rows so the cleared range can be seen.
  for (int r = 1; r <= 25; ++r) {
    korale::ConsoleGoTo(1, r);
    korale::ConsoleWrite("linha");
  }
  // Rows 3 to 25 are blanked, rows 1 and 2 kept, and the cursor ends at column 1 of row 3.
  ClearRowsFrom(3);
  EXPECT_EQ(Row(2), "linha");
  for (int r = 3; r <= 25; ++r) EXPECT_EQ(Row(r), "") << r;
  EXPECT_EQ(korale::ConsoleRow(), 3);
  EXPECT_EQ(korale::ConsoleColumn(), 1);
}

}  // namespace

namespace {

// The messages that tell the user of a problem. The user's guide explains each
// one in its list of problem messages; a new one goes here and into the guide.
constexpr const char* kProblemMessages[] = {
    "PLNAOCON", "PLPROCAN", "PLOPINV",  "PLARQNEX", "PLARQINV", "PLCHINVA", "PLCHINVN", "PLINDLER",
    "PLNAOGRV", "PLNOMCAT", "PLNOMITE", "PLNAOCRG", "PLSTATUS", "PLINTCAI", "PLSITEFO", "PLNAOEXI", "PLSEMACE", "PLRSSINV",
    "PLCERTIF", "PLCARCAN", "PLXMLERR", "PLFSTART", "PLFEND",   "PLTAGINV", "PLERRNAV", "PLSEMTXT", "PLNOMEIN", "PLRECUSA", "PLSEMCON", "PLSEMRES", "PLRESPQB",
    "PLGRANDE", "PLNAOWEB", "PLLERCOP", "PLMEMINV", "PLMEMGRV", "PLCERSIS",
};

// Blanks and line ends as single blanks, none at the ends.
std::string Collapsed(const std::string& text) {
  // Never adds a blank while out is empty, so leading blanks vanish; "\r" is not treated as a
  // blank. Example: "  a \n b " gives "a b".
  std::string out;
  for (char c : text) {
    bool blank = c == ' ' || c == '\n' || c == '\t';
    if (!blank) out += c;
    else if (!out.empty() && out.back() != ' ') out += ' ';
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

TEST(ProblemMessagesGuide, TheGuideExplainsEveryProblemMessageAndNoOther) {
  // The guide sits two directories above the fixtures.
  std::string guide = testing_support::ReadText(std::string(FIXTURES_DIR) + "/../../LEIA-ME.md");
  size_t start = guide.find("\n## Mensagens de problema");
  ASSERT_NE(start, std::string::npos) << "the guide has no list of problem messages";
  // If no heading follows, end is npos and substr takes the rest of the guide.
  size_t end = guide.find("\n## ", start + 1);
  std::string list = Collapsed(guide.substr(start, end - start));
  std::set<std::string> explained;
  // Each explained message appears as bold quoted text, **"..."**; at + 3 skips the opening
  // marker, and the text up to the closing one is collected.
  for (size_t at = 0; (at = list.find("**\"", at)) != std::string::npos;) {
    size_t close = list.find("\"**", at + 3);
    ASSERT_NE(close, std::string::npos);
    explained.insert(list.substr(at + 3, close - at - 3));
    at = close + 3;
  }
  std::set<std::string> catalogue;
  for (const char* key : kProblemMessages) {
    // Catalogue texts are converted to UTF-8 and collapsed so that line breaks in the guide do not
    // matter.
    catalogue.insert(Collapsed(korale::Cp1252ToUtf8(parlume::MessageText(key))));
  }
  // Compared both ways: each problem message must be in the guide, and each explained text must be
  // a problem message.
  for (const std::string& text : catalogue) EXPECT_TRUE(explained.count(text)) << "not in the guide: " << text;
  for (const std::string& text : explained) EXPECT_TRUE(catalogue.count(text)) << "no such problem message: " << text;
}

}  // namespace
