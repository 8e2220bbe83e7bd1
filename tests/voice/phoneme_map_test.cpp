// SPDX-License-Identifier: GPL-3.0-or-later
#include "voice/phoneme_map.h"

#include <gtest/gtest.h>

namespace {

using namespace korale;

std::string Line(const char* phonetic) { return PhonemeLine(MapPhonemes(phonetic)); }

TEST(PhonemeMap, UnitsBecomeEspeakMnemonicsWithTheStressMark) {
  const struct {
    const char* phonetic;
    const char* espeak;
  } cases[] = {
    {"[k/A/z/ah]", "[[k'az&]]"},
    {"[sh/Eh/k/eh]", "[[S'Eke]]"},              // open e stressed; after the stress closed
    {"[k/Ah/m/ah]", "[[k'&~m&]]"},              // stressed reduced a is nasal
    {"[p/An/uw]", "[[p'&U~]]"},                 // pairs written as one sound
    {"[m/An/ij]", "[[m'&~y]]"},
    {"[p/On/ij/s]", "[[p'o~js]]"},
    {"[k/An/N/t/uh]", "[[k'&~NtU]]"},
    {"[zh/En/N/tsh/ih]", "[[Z'eINtSy]]"},
    {"[f/I/lh/uh]", "[[f'iljU]]"},
    {"[lh/ih]", "[[l^y]]"},                     // lh beginning a word
    {"[n/I/nh/uh]", "[[n'in^U]]"},
    {"[p/r/A/t/uh]", "[[pR'atU]]"},             // r after a consonant
    {"[p/Oh/r/t/ah]", "[[p'O*@-t&]]"},          // r before a consonant
    {"[m/A/r]", "[[m'ar]]"},                    // r ending the word
    {"[k/A/r/uh]", "[[k'a*U]]"},                // r between vowels
    {"[k/A/rr/uh]", "[[k'axU]]"},
    {"[p/A/ij]", "[[p'aI]]"},                   // glides after a vowel
    {"[ij/A]", "[[j'a]]"},                      // and before one
    {"[s/A/uw]", "[[s'aU]]"},
    {"[s/o/uw]", "[[sow]]"},
    {"[k/uw/An/N/t/uh]", "[[kw'&~NtU]]"},
    {"[s/Oh/uw]", "[[s'Ol]]"},                  // l after open o stays l
    {"[d/i/l/u/Ij/uw]", "[[dilu'iU]]"},         // a stressed glide is a full vowel
    {"[sh/I/k/a/r/ah]", "[[S'ik&*&]]"},         // a after the stress is reduced
    {"[g/l/Oh/r/i/ah]", "[[gl'O*j&]]"},         // i before an unstressed end glides
    {"[s/Eh/r/i/uh/s]", "[[s'E*jUs]]"},
    {"[tsh/I/ah]", "[[tS'i&]]"},                // ... but a stressed i does not
    {"[/o/r/ah]", "[[o*&]]"},                   // empty units give nothing
    {"[q/a]", "[[qa]]"},                        // unknown units pass through
  };
  for (const auto& c : cases) EXPECT_EQ(Line(c.phonetic), c.espeak) << c.phonetic;
}

TEST(PhonemeMap, CharacterUnitsAreReportedApart) {
  std::vector<PhonemeWord> words = MapPhonemes("[ /_c][ /_p][k/a/ /_7/s/A]");
  ASSERT_EQ(words.size(), 3u);
  ASSERT_EQ(words[0].size(), 1u);
  EXPECT_TRUE(words[0][0].character_sound);
  EXPECT_EQ(words[0][0].text, "c");
  ASSERT_EQ(words[2].size(), 3u);
  EXPECT_FALSE(words[2][0].character_sound);
  EXPECT_EQ(words[2][0].text, "ka");
  EXPECT_TRUE(words[2][1].character_sound);
  EXPECT_EQ(words[2][1].text, "7");
  EXPECT_EQ(words[2][2].text, "s'a");
  EXPECT_EQ(PhonemeLine(words), "_c _p [[ka]]_7[[s'a]]");
}

TEST(PhonemeMap, CharacterUnitsMayNameTheSignsOfTheString) {
  // The character after "_" belongs to the unit even when it is "/" or "]".
  const struct {
    const char* phonetic;
    const char* line;
  } cases[] = {
    {"[ /_/]", "_/"},
    {"[ /_]]", "_]"},
    {"[ /_[][a]", "_[ [[a]]"},
    {"[ /_/][ /_]][a/ /_/]", "_/ _] [[a]]_/"},
    {"[ /_FON65]", "_FON65"},
    {"[a", "[[a]]"},  // an unended word still ends the string
    {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Line(c.phonetic), c.line) << c.phonetic;
}

}  // namespace
