// SPDX-License-Identifier: GPL-3.0-or-later
#include "voice/translator.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/text_conversion.h"
#include "test_support.h"
#include "voice/phoneme_map.h"

namespace {

using namespace korale;
using testing_support::ConsoleTest;

const std::string kFixtures = std::string(FIXTURES_DIR) + "/voice/";
const std::string kData = std::string(FIXTURES_DIR) + "/../../data/";

struct Case {
  const char* text;  // UTF-8, translated as Windows-1252
  const char* phonetic;
};

void ExpectTranslations(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(TranslateText(Utf8ToCp1252(c.text)), c.phonetic) << "text: " << c.text;
}

// Each letter reads as itself and only the stressed vowel is in upper case, so
// the phonetic string shows normalisation, words and stress directly.
class LetterRules : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(LoadRules(kFixtures + "letters.rgr"));
    ASSERT_TRUE(LoadExceptions(kFixtures + "none.exc"));
  }
};

TEST_F(LetterRules, NormalisationAndWords) {
  ExpectTranslations({
    {"café", "[c/a/f/e/']"},                         // explicit stress: no vowel marked
    {"CPF", "[ /_c][ /_p][ /_f]"},                   // only consonants: spelled
    {"Washington", "[u/a/s/h/i/n/g/t/O/n]"},         // W beside a letter reads u
    {"w", "[ /_w]"},                                  // alone it stays, and is spelled
    {"Yolanda", "[i/o/l/A/n/d/a]"},                  // Y beside a letter reads i
    {"d'água", "[d/a/'/g/u/a]"},                     // apostrophe after d dropped
    {"o'clock", "[o/'/c/l/o/c/k]"},                  // elsewhere it is a mark
    {"CASA", "[c/A/s/a]"},                           // words are lower case
    {"sim, não", "[s/i/m][ /_,][n/a/ /_~/o]"},       // separators are spelled
    {"a\tb", "[a][ /_\x01][ /_b]"},                  // control byte: the byte 1
    {"7", "[ /_7]"},                                  // a character without a rule
    {"ação", "[a/s/s/a/ /_~/o]"},                    // ç reads ss, ã the vowel and tilde
    {"Æsop", "[a/E/s/o/p]"},                         // Æ reads ae
    {"   ", ""},
  });
  // A byte that the transliteration leaves empty stands for a control byte.
  EXPECT_EQ(TranslateText("a\x9d" "b"), "[a][ /_\x01][ /_b]");
  EXPECT_EQ(TranslateText("a\x81" "b"), "[A/u/\"/b]");  // 129 reads u and diaeresis
  // Windows-1252 punctuation reads as its plain form, never as a DOS letter.
  const struct { const char* windows; const char* plain; } punctuation[] = {
    {"\x93" "casa\x94", "\"casa\""}, {"rua\x92s", "rua's"}, {"a\xA0" "b", "a b"},
    {"fim \x96 novo", "fim - novo"}, {"fim\x85", "fim..."},
  };
  for (const auto& p : punctuation) EXPECT_EQ(TranslateText(p.windows), TranslateText(p.plain)) << p.plain;
}

// Every printable Windows-1252 byte has a meaning: a letter, a word, or its own
// recorded name; none reads as a control letter.
TEST_F(LetterRules, EveryPrintableWindowsByteHasAMeaning) {
  for (int byte = 128; byte < 256; ++byte) {
    if (byte == 129 || byte == 141 || byte == 143 || byte == 144 || byte == 157) continue;  // no character
    std::string text = "a" + std::string(1, static_cast<char>(byte)) + " b";
    EXPECT_EQ(TranslateText(text).find('\x01'), std::string::npos) << "byte " << byte;
  }
  ExpectTranslations({
    {"5 €", "[ /_5][E/u/r/o/s]"},
    {"™", "[m/A/r/c/a][r/e/g/i/s/t/r/A/d/a]"},
    {"®", "[m/A/r/c/a][r/e/g/i/s/t/r/A/d/a]"},
    {"‰", "[p/o/r][m/I/l]"},
    {"§", "[p/a/r/a/'/g/r/a/f/o]"},
    {"nº 5", "[n/u/'/m/e/r/o][ /_5]"},
    {"Nº", "[n/u/'/m/e/r/o]"},
    {"nºs", "[n/o/s]"},                         // not alone: the letter it stands for
    {"Srª", "[s/r/a]"},
    {"30°", "[ /_3][ /_0][g/r/A/u/s]"},
    {"a†b", "[a][ /_\x86][ /_b]"},            // a sign with a recorded name passes through
    {"2×3", "[ /_2][ /_\xD7][ /_3]"},
    {"infor\u00ADmação", "[i/n/f/o/r/m/a/s/s/a/ /_~/o]"},  // the soft hyphen joins
  });
}

TEST_F(LetterRules, Stress) {
  ExpectTranslations({
    {"casa", "[c/A/s/a]"},               // 0 -> 5 at the last a, 5 at s, mark the first a
    {"amor", "[a/m/O/r]"},               // 1 until the first vowel from the end
    {"sol", "[s/O/l]"},                  // one vowel ending in l
    {"mar", "[m/a/r]"},                  // one vowel: left as it is
    {"batom", "[b/a/t/O/m]"},            // final m, then o
    {"falam", "[f/A/l/a/m]"},            // final m, then a
    {"jardim", "[j/a/r/d/I/m]"},         // final m, then i after a consonant
    {"lapis", "[l/a/p/I/s]"},            // final s, then i
    {"tatu", "[t/a/t/U]"},               // final u after a consonant
    {"mau", "[m/A/u]"},                  // final u after a vowel: a diphthong
    {"aqui", "[a/q/u/I]"},               // the u of qui is no vowel
    {"ataque", "[a/t/A/q/u/e]"},         // nor the u of que
    {"segundo", "[s/e/g/U/n/d/o]"},      // but the u of gun is
    {"guia", "[g/u/I/a]"},
    {"vida", "[v/I/d/a]"},               // 8 after a consonant
    {"coisa", "[c/O/i/s/a]"},            // 8 after a vowel: a diphthong
    {"rainha", "[r/a/I/n/h/a]"},         // ... unless nh closes the i
    {"contribuinte", "[c/o/n/t/r/i/b/u/I/n/t/e]"},  // ... or n and a consonant
    {"saudade", "[s/a/u/d/A/d/e]"},
  });
}

TEST_F(LetterRules, WordsEndingInZAreStressedOnTheirLastSyllable) {
  ExpectTranslations({
    {"rapaz", "[r/a/p/A/z]"},
    {"feliz", "[f/e/l/I/z]"},
    {"nariz", "[n/a/r/I/z]"},
    {"cartaz", "[c/a/r/t/A/z]"},
    {"arroz", "[a/r/r/O/z]"},
    {"capuz", "[c/a/p/U/z]"},
    {"rapazes", "[r/a/p/A/z/e/s]"},  // the plural moves it back
  });
}

// The scan ends without a mark when the word begins with the i or u it would
// stress; such words take the stress Portuguese gives them by default.
TEST_F(LetterRules, WordsTheScanLeavesUnmarkedTakeTheDefaultStress) {
  ExpectTranslations({
    {"uma", "[U/m/a]"},
    {"umas", "[U/m/a/s]"},
    {"isso", "[I/s/s/o]"},
    {"ilha", "[I/l/h/a]"},
    {"uso", "[U/s/o]"},
    {"que", "[q/u/e]"},                   // one syllable: the u of que is silent
    {"lingüiça", "[l/i/n/g/u/I/s/s/a]"},     // a diaeresis gives no stress
  });
}

TEST_F(LetterRules, ExceptionsAndTheirSuffixes) {
  ASSERT_TRUE(LoadExceptions(kFixtures + "tiny.exc"));
  ExpectTranslations({
    {"casa", "[k/A/z/a]"},
    {"casas", "[k/A/z/a/s]"},     // the plural finds the entry of casa
    {"casam", "[k/A/z/a/m]"},
    {"casams", "[k/A/z/a/m/s]"},  // letters set aside keep their order
    {"livros", "[l/I/b/r/o/s]"},
    {"cas", "[c/a/s]"},           // no entry: the word as it was
    {"casax", "[c/a/s/A/x]"},     // stripping stops at a letter other than s or m
  });
}

class SignRules : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(LoadRules(kFixtures + "signs.rgr"));
    ASSERT_TRUE(LoadExceptions(kFixtures + "tiny.exc"));
  }
};

TEST_F(SignRules, EachSignMatchesAndFails) {
  ExpectTranslations({
    {"bat", "[hash/ /_A/ /_T]"},                 // # right: vowels
    {"baet", "[hash/ /_A/ /_E/ /_T]"},           //   more than one
    {"ba'et", "[hash/ /_A/ /_'/ /_E/ /_T]"},     //   marks too
    {"bta", "[ /_B/ /_T/ /_A]"},                 //   not a consonant
    {"ba", "[ /_B/ /_A]"},                       //   not the end boundary
    {"ac", "[ /_A/lefthash]"},                   // # left
    {"a'c", "[ /_A/ /_'/lefthash]"},
    {"ca", "[ /_C/ /_A]"},                       //   not the start boundary
    {"ad", "[ /_A/end]"},                        // % right
    {"da", "[ /_D/ /_A]"},
    {"fa", "[start/ /_A]"},                      // % left
    {"af", "[ /_A/ /_F]"},
    {"gza", "[amp/ /_Z/ /_A]"},                  // & consumes one of l m n r z
    {"gzo", "[ /_G/ /_Z/oh]"},
    {"gta", "[ /_G/ /_T/ /_A]"},
    {"hta", "[star/ /_T/ /_A]"},                 // * checks without consuming
    {"hrta", "[ /_H/ /_R/ /_T/ /_A]"},           //   r is not one
    {"hlta", "[ /_H/ /_L/ /_T/ /_A]"},           //   nor l
    {"jes", "[plus/ /_E/ /_S]"},                 // + takes e or i
    {"jis", "[plus/yi/ /_S]"},
    {"je's", "[plus/ /_E/ /_'/ /_S]"},           //   and a mark after it
    {"jas", "[ /_J/ /_A/ /_S]"},
    {"ak", "[ /_A/open]"},                       // [ the end
    {"akta", "[ /_A/open/ /_T/ /_A]"},           //   or a consonant
    {"kha", "[ /_K/ /_H/ /_A]"},                 //   but not h
    {"kat", "[ /_K/ /_A/ /_T]"},
    {"la", "[back/ /_A]"},                       // \ an s that may be missing
    {"lsa", "[back/ /_S/ /_A]"},
    {"lta", "[ /_L/ /_T/ /_A]"},
    {"am", "[ /_A/close]"},                      // ] a or o
    {"em", "[ /_E/ /_M]"},
    {"ma", "[ /_M/ /_A]"},
    {"na", "[under/ /_A]"},                      // _ the start
    {"an", "[ /_A/under]"},                      //   a vowel
    {"a'n", "[ /_A/ /_'/under]"},                //   a vowel and a mark
    {"tna", "[ /_T/ /_N/ /_A]"},
    {"asp", "[ /_A/ /_S/bar]"},                  // | n r s
    {"azp", "[ /_A/ /_Z/ /_P]"},
  });
}

TEST_F(SignRules, OrderStepStressAndCuts) {
  ExpectTranslations({
    {"quis", "[k/yI/ /_S]"},           // the first rule that matches; stressed i
    {"qua", "[kw/ /_A]"},              // a two-letter centre steps over both
    {"qa", "[q/ /_A]"},
    {"bolo", "[ /_B/Oh/ /_L/oh]"},
    {"rstxza", "[rstxzbcdrst/ /_A]"},  // centre cut to 5, output to 11
    {"rsa", "[ /_R/ /_S/ /_A]"},       // the lower-case and broken lines are left out
  });
}

class TranslatorFiles : public ConsoleTest {
 protected:
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(Root() + "/" + name, std::ios::binary) << text;
  }
};

TEST_F(TranslatorFiles, BothFilesMustBeReadable) {
  EXPECT_FALSE(LoadRules(Root() + "/regras.rgr"));
  EXPECT_FALSE(LoadExceptions(Root() + "/portug.exc"));
  EXPECT_EQ(LoadTranslatorFiles(Root()), 2);
  Write("regras.rgr", "(A)=a|\r\n");
  EXPECT_EQ(LoadTranslatorFiles(Root()), 2);
  Write("portug.exc", "");
  EXPECT_EQ(LoadTranslatorFiles(Root()), 0);
  EXPECT_EQ(LoadTranslatorFiles(Root() + "/"), 0);
  EXPECT_EQ(TranslateText("a"), "[a]");  // the line end's CR is not part of the output
}

TEST_F(TranslatorFiles, ReadingExceptionsStopsAfter15000Pairs) {
  // Keys of consonants other than w and y, so that each reads as one word.
  auto key = [](int n) {
    const std::string digits = "bcdfghjklmnpqrstvxz";
    std::string k = "p";
    for (int d = 0; d < 4; ++d, n /= static_cast<int>(digits.size())) k += digits[n % digits.size()];
    return k;
  };
  std::string pairs;
  for (int i = 0; i < 15000; ++i) pairs += key(i) + "=x\n\n";  // empty lines do not count
  Write("portug.exc", pairs + "casa=kaza\n");
  ASSERT_TRUE(LoadRules(kFixtures + "letters.rgr"));
  ASSERT_TRUE(LoadExceptions(Root() + "/portug.exc"));
  EXPECT_EQ(TranslateText(key(14999)), "[ /_x]");
  EXPECT_EQ(TranslateText("casa"), "[c/A/s/a]");
}

// The installed Brazilian rules, read through to espeak-ng's phonemes.
class BrazilianRules : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(LoadTranslatorFiles(kData), 0); }
};

TEST_F(BrazilianRules, ReadWordsAsBraziliansSayThem) {
  const Case cases[] = {
    {"casa", "k'az&"},         {"casas", "k'az&s"},       {"amor", "&m'or"},
    {"café", "kaf'E"},         {"avô", "av'o"},           {"sol", "s'Ol"},
    {"mar", "mar"},            {"chave", "S'avy"},        {"filho", "f'iljU"},
    {"ninho", "n'in^U"},       {"carro", "k'axU"},        {"rato", "x'atU"},
    {"honra", "'oNx&"},        {"caro", "k'a*U"},         {"prato", "pR'atU"},
    {"porta", "p'O*@-t&"},     {"passo", "p'asU"},        {"quero", "k'E*U"},
    {"quanto", "kw'&~NtU"},    {"guerra", "g'Ex&"},       {"água", "'agw&"},
    {"cidade", "sid'adZy"},    {"gente", "Z'eINtSy"},     {"caça", "k'as&"},
    {"mesmo", "m'ezmU"},       {"xícara", "S'ik&*&"},     {"exame", "ez'&~my"},
    {"táxi", "t'aksi"},        {"texto", "t'estU"},       {"próximo", "pR'OsimU"},
    {"pão", "p'&U~"},          {"mãe", "m'&~y"},          {"cantam", "k'&~Nt&U~"},
    {"também", "t&~mb'eIN"},   {"bom", "boN"},           {"campo", "k'&~mpU"},
    {"alto", "'aUtU"},         {"papel", "pap'EU"},       {"tia", "tS'i&"},
    {"glória", "gl'O*j&"},     {"aqui", "ak'i"},          {"ataque", "at'aky"},
    {"muito", "m'u~ItU"},      {"ruim", "xu'iN"},         {"d'água", "d'agw&"},
    // The crase keeps the stress of the word it joins; news words whose e or
    // o the rules would open or close wrongly.
    {"àquele", "ak'ely"},      {"àquilo", "ak'ilU"},      {"congresso", "koNgR'EsU"},
    {"reforma", "xef'O*@-m&"}, {"impostos", "imp'OstUs"}, {"imposto", "imp'ostU"},
    {"queda", "k'Ed&"},        {"moço", "m'osU"},         {"redes", "x'edZys"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PhonemeLine(MapPhonemes(TranslateText(Utf8ToCp1252(c.text)))), std::string("[[") + c.phonetic + "]]")
        << "word: " << c.text;
  }
}

}  // namespace
