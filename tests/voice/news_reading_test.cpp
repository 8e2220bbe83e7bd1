// SPDX-License-Identifier: GPL-3.0-or-later
#include "voice/news_reading.h"

#include <gtest/gtest.h>

#include "platform/text_conversion.h"

namespace {

using namespace korale;

// FIXTURES_DIR comes from the build. The table file sits two levels above it, under data.
const std::string kTable = std::string(FIXTURES_DIR) + "/../../data/abreviaturas.txt";

// The text is UTF-8; `heard` is the expected reading, also UTF-8.
struct Case {
  const char* text;  // UTF-8
  const char* heard;
};

// After "mil", "milhão" or "bilhão", an "e" comes only when the rest is below 100 or a round
// hundred. So 1001, 1100, 1500 and 2026 get it, but 1234 and 1234567 do not. 1200000 gets it
// because the thousands group is 200. The largest case has 15 digits.
TEST(SpokenNumber, JoinsGroupsAsBraziliansSayThem) {
  const struct {
    uint64_t n;
    const char* words;
  } cases[] = {
    {0, "zero"}, {16, "dezesseis"}, {100, "cem"}, {101, "cento e um"}, {1000, "mil"}, {1001, "mil e um"},
    {1100, "mil e cem"}, {1234, "mil duzentos e trinta e quatro"}, {1500, "mil e quinhentos"},
    {2026, "dois mil e vinte e seis"}, {21000, "vinte e um mil"}, {1000000, "um milhão"},
    {1200000, "um milhão e duzentos mil"}, {2500000, "dois milhões e quinhentos mil"},
    {1234567, "um milhão duzentos e trinta e quatro mil quinhentos e sessenta e sete"},
    {1000000001, "um bilhão e um"}, {3000000000000, "três trilhões"},
    {999999999999999, "novecentos e noventa e nove trilhões novecentos e noventa e nove bilhões "
                      "novecentos e noventa e nove milhões novecentos e noventa e nove mil "
                      "novecentos e noventa e nove"},
  };
  // SpokenNumber returns Windows-1252, converted for the UTF-8 literals such as "milhão".
  for (const auto& c : cases) EXPECT_EQ(Cp1252ToUtf8(SpokenNumber(c.n)), c.words) << c.n;
}

// SetUp asserts the table loads, so a missing data file stops each test at once. TearDown loads a
// path that does not exist, which leaves no table loaded, the state NewsTextWithoutTable expects.
class NewsReading : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(LoadReadingTable(kTable)); }
  void TearDown() override { LoadReadingTable("/nonexistent"); }
  static void Expect(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      // Each text goes to Windows-1252 for NewsText and back to UTF-8 to compare.
      EXPECT_EQ(Cp1252ToUtf8(korale::NewsText(Utf8ToCp1252(c.text, '\xBF'))), c.heard) << c.text;
    }
  }
};

// Units agree with the number: "1 km" is singular and "1,05 m" plural. A currency sign moves after
// the amount, zero cents are dropped, and "R$ 0,01" becomes cents. Day 1 of a date is "primeiro".
// A leading '-' is "menos", but between numbers it is dropped.
TEST_F(NewsReading, NotationsBecomeWords) {
  Expect({
    {"0,5 ponto", "zero vírgula cinco ponto"},
    {"1,05 m", "um vírgula zero cinco metros"},
    {"1 km e 1,5 km", "um quilômetro e um vírgula cinco quilômetros"},
    {"30°C", "trinta graus"},
    {"R$ 2 mil", "dois mil reais"},
    {"R$ 1.000.000,00", "um milhão de reais"},
    {"US$ 1,5 bilhão", "um vírgula cinco bilhão de dólares"},
    {"R$ 0,01", "um centavo"},
    {"às 9h05min", "às nove e cinco"},
    {"0h", "zero hora"},
    {"1/5/2026", "primeiro de maio de dois mil e vinte e seis"},
    {"Dra. Ana e Dr. Rui", "doutora Ana e doutor Rui"},
    {"G20", "G vinte"},
    {"-5 e 3-2", "menos cinco e três dois"},
  });
}

// What is no such notation keeps its literal reading.
TEST_F(NewsReading, OtherTextIsLeftAsWritten) {
  // Only the numbers are read when the notation does not fit. Dotted groups that are not thousands
  // are read one by one, "25h" is no hour, and 32/13 is no date. 16 digits are left whole, one
  // digit beyond the largest case SpokenNumber is tested with.
  Expect({
    {"007", "007"},
    {"1º lugar, 2.ª vez", "1º lugar, 2.ª vez"},
    {"192.168.0.1", "cento e noventa e dois.cento e sessenta e oito.zero.um"},
    {"1,2,3", "um,dois,três"},
    {"3.5", "três.cinco"},
    {"25h", "vinte e cinco h"},
    {"15h3", "quinze h três"},
    {"32/13/2026", "trinta e dois/treze/dois mil e vinte e seis"},
    {"1234567890123456", "1234567890123456"},
    {"Sr.a Srta", "Sr.a Srta"},
    {"guarda-chuva", "guarda-chuva"},
    {"fim. Novo", "fim. Novo"},
  });
}

// Both spaces around the dropped emoji remain.
TEST_F(NewsReading, CharactersOutsideTheCodePageAreSilent) { Expect({{"Gol 😀⚽ agora", "Gol  agora"}}); }

// With no table, abbreviations and units stay literal, but "2.000" is still read as a
// thousands-grouped number.
TEST(NewsTextWithoutTable, AbbreviationsAndUnitsAreReadLiterally) {
  LoadReadingTable("/nonexistent");
  EXPECT_EQ(Cp1252ToUtf8(korale::NewsText(Utf8ToCp1252("Sr. 2.000 km"))), "Sr. dois mil km");
}

}  // namespace
