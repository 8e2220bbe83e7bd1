// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/form.h"

#include <deque>

#include "console/console.h"
#include "widget_helpers.h"

namespace {

using namespace korale;
using widget_testing::Background;
using widget_testing::CountOf;
using widget_testing::Foreground;
using widget_testing::InOrder;
using Lines = std::vector<std::string>;

class FormTest : public widget_testing::WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    // Labels are right-aligned so that they end at column 27; column 28 stays blank and the value
    // starts at column 29.
    formLabelWidth = 28;
  }

  // Text fields "campo N" holding "valor N", from row `top`, run with the keys.
  int RunFields(int count, int top, const std::string& keys, bool edit = true) {
    // RunFields clears the screen, places count text fields 30 wide from row top, and returns
    // FormRun's code.
    values.assign(static_cast<size_t>(count), "");
    int code = -1;
    Run(keys, [&] {
      ConsoleClear();
      ConsoleGoTo(1, top);
      FormClear();
      for (int i = 0; i < count; ++i) {
        values[static_cast<size_t>(i)] = "valor " + std::to_string(i + 1);
        FormAddText("", "campo " + std::to_string(i + 1), values[static_cast<size_t>(i)], 30);
      }
      code = FormRun(edit);
    });
    return code;
  }

  std::deque<std::string> values;  // stable addresses for the form's targets
};

TEST_F(FormTest, LabelsAreRightAlignedOnBackground4) {
  std::string title = "Not\xED" "cias", address;
  Run("", [&] {
    ConsoleGoTo(1, 2);
    FormClear();
    FormAddText("", "T\xEDtulo", title, 40);
    FormAddText("", "Endere\xE7o", address, 255);
    FormRun(true);
  });
  // "Endereço" has 8 characters, so 19 leading blanks make it end at column 27 like "Título".
  EXPECT_EQ(Row(2), std::string(21, ' ') + "Título Notícias");
  EXPECT_EQ(Row(3), std::string(19, ' ') + "Endereço");
  for (int column : {1, 28}) EXPECT_EQ(Background(column, 2), 4) << column;
  // Column 68 is the last cell of the 40-wide value that starts at column 29.
  for (int column : {29, 68}) EXPECT_EQ(Background(column, 2), 0) << column;
  // Foreground 14 marks the current field.
  EXPECT_EQ(Foreground(29, 2), 14) << "the current field";
  EXPECT_NE(Foreground(29, 3), 14);
}

TEST_F(FormTest, TheValueNeverReachesColumn80) {
  // With a 4-wide label area the row reads "  x " and the value starts at column 5; 75 characters
  // fill columns 5 to 79.
  formLabelWidth = 4;
  std::string value(100, 'v');
  Run("", [&] {
    ConsoleGoTo(1, 1);
    FormClear();
    FormAddText("", "x", value, 255);
    FormRun(true);
  });
  EXPECT_EQ(Row(1), "  x " + std::string(75, 'v'));
  EXPECT_EQ(Background(5, 1), 0);
  EXPECT_EQ(Background(79, 1), 0);
}

TEST_F(FormTest, EditedValuesAreStoredWhenTheFormEnds) {
  std::string name = "antigo";
  std::string untouched = "fica";
  int32_t number = 7;
  int code = -1;
  // <C-Y> empties the line before "novo" is typed; the two DOWNs reach the number field, where "
  // 42 " with its blanks is stored as 42.
  Run("<C-Y>novo<DOWN><DOWN><C-Y> 42 <ESC>", [&] {
    ConsoleGoTo(1, 1);
    FormClear();
    FormAddText("", "Nome", name, 30);
    FormAddText("", "Outro", untouched, 30);
    FormAddNumber("", "Validade", number);
    code = FormRun(true);
  });
  EXPECT_EQ(code, 27);
  EXPECT_EQ(name, "novo");
  EXPECT_EQ(untouched, "fica");
  EXPECT_EQ(number, 42);
  // The fields took rows 1 to 3.
  EXPECT_EQ(ConsoleRow(), 4) << "the row after the last field";
  EXPECT_EQ(ConsoleColumn(), 1);
}

TEST_F(FormTest, NumbersThatAreNotWholeNumbersStoreZero) {
  // An optional sign is accepted. Trailing letters, an empty text and values beyond int32_t store
  // 0, while the largest int32_t is kept.
  const struct { const char* typed; int32_t stored; } cases[] = {
    {"-17", -17}, {"+5", 5}, {"12a", 0}, {"", 0}, {"9999999999", 0}, {"2147483647", 2147483647},
  };
  for (const auto& c : cases) {
    int32_t number = 1;
    Run(std::string("<C-Y>") + c.typed + "<ESC>", [&] {
      FormClear();
      FormAddNumber("", "n", number);
      FormRun(true);
    });
    EXPECT_EQ(number, c.stored) << c.typed;
  }
}

TEST_F(FormTest, KeysThatEndTheFormAreAnswered) {
  // 27, 73 and 81 are returned for ESC, PGUP and PGDN, whatever field the cursor is on.
  const struct { const char* keys; int code; } cases[] = {
    {"<ESC>", 27}, {"<PGUP>", 73}, {"<DOWN><PGDN>", 81}, {"<UP><ESC>", 27}, {"<C-DOWN><DOWN><PGUP>", 73},
  };
  for (const auto& c : cases) EXPECT_EQ(RunFields(3, 2, c.keys), c.code) << c.keys;
}

TEST_F(FormTest, FieldsAreAnnouncedAndEitherEndBeeps) {
  // Each field is announced as its label then its value. Moving past either end beeps and
  // announces the current field again.
  RunFields(2, 5, "<DOWN><DOWN><UP><ESC>");
  EXPECT_EQ(Sounds(), (Lines{"say campo 1", "say valor 1", "say campo 2", "say valor 2", "beep", "say campo 2",
                             "say valor 2"}));
  RunFields(2, 5, "<UP><DOWN><ESC>");
  EXPECT_EQ(Sounds(), (Lines{"say campo 1", "say valor 1", "beep", "say campo 1", "say valor 1"}));
  // F2 and F9 end the line editor without moving: the same field again.
  RunFields(2, 5, "<F2><F9><ESC>");
  // Three times: once on entering, then after F2 and after F9.
  EXPECT_EQ(CountOf(Sounds(), "say campo 1"), 3);
}

TEST_F(FormTest, TheCursorShowsWherePastTheEndsBeeps) {
  // Fields take rows 5 to 7; going past the last one leaves the cursor at column 1 of row 7.
  RunFields(3, 5, "<C-DOWN><DOWN>");
  EXPECT_EQ(ConsoleRow(), 7);
  EXPECT_EQ(ConsoleColumn(), 1);
  RunFields(3, 5, "<UP>");
  EXPECT_EQ(ConsoleRow(), 5);
}

// Rows 3 to 25 hold 23 fields, so 22 DOWNs reach field 23 on row 25 with no scrolling. "campo 1"
// has 7 characters, hence 20 blanks, and "campo 23" has 19.
TEST_F(FormTest, FortyFieldsFromRow3ScrollOneAtATime) {
  std::string keys;
  for (int i = 0; i < 22; ++i) keys += "<DOWN>";
  RunFields(40, 3, keys);
  EXPECT_EQ(Row(3), std::string(20, ' ') + "campo 1 valor 1");
  EXPECT_EQ(Row(25), std::string(19, ' ') + "campo 23 valor 23");
  EXPECT_EQ(Foreground(29, 25), 14);

  // A 23rd DOWN scrolls by one field: fields 2 to 24 are shown.
  RunFields(40, 3, keys + "<DOWN>");
  EXPECT_EQ(Row(3), std::string(20, ' ') + "campo 2 valor 2");
  EXPECT_EQ(Row(25), std::string(19, ' ') + "campo 24 valor 24");
  EXPECT_EQ(Row(2), "") << "nothing above the top row";

  // The last field reaches row 25 and no further.
  RunFields(40, 3, "<C-DOWN><DOWN>");
  // Field 40 on row 25 puts field 18 on row 3, 23 rows in all.
  EXPECT_EQ(Row(25), std::string(19, ' ') + "campo 40 valor 40");
  EXPECT_EQ(Row(3), std::string(19, ' ') + "campo 18 valor 18");
  EXPECT_EQ(ConsoleRow(), 25);

  RunFields(40, 3, "<C-DOWN><C-UP>");
  EXPECT_EQ(Row(3), std::string(20, ' ') + "campo 1 valor 1");
}

TEST_F(FormTest, WithoutEditingCommandsValuesStay) {
  // With edit false the typed text is not stored.
  RunFields(2, 1, "<C-Y>xyz<DOWN><ESC>", false);
  EXPECT_EQ(values[0], "valor 1");
}

TEST_F(FormTest, MoreThanTwoHundredFields) {
  // The window of 25 rows from row 1 shows fields 226 to 250; after two UPs field 248 is current
  // on row 23.
  int code = RunFields(250, 1, "<C-DOWN><C-Y>fim<UP><UP><ESC>");
  EXPECT_EQ(code, 27);
  EXPECT_EQ(values[249], "fim");
  EXPECT_EQ(values[0], "valor 1");
  EXPECT_EQ(Row(23), std::string(18, ' ') + "campo 248 valor 248");
  EXPECT_TRUE(InOrder(Sounds(), {"say campo 250", "say campo 249", "say campo 248"}));
}

TEST_F(FormTest, ARecordedSoundAnnouncesItsField) {
  // The first argument of FormAddText names a recording; once it exists the label is played rather
  // than synthesized.
  AddRecording("PLTITULO");
  std::string value = "x";
  Run("<ESC>", [&] {
    FormClear();
    FormAddText("PLTITULO", "T\xEDtulo", value, 10);
    FormRun(false);
  });
  EXPECT_EQ(Sounds(), (Lines{"play PLTITULO", "say x"}));
}

}  // namespace
