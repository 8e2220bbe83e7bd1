// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/dates.h"
#include "platform/text_conversion.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

// The user's zone is fixed three hours behind UTC, as in most of Brazil.
class DatesTest : public ::testing::Test {
 protected:
  // Built before each test and destroyed after it, so TZ is BRT3 for the whole test and is
  // restored even when an expectation fails.
  testing_support::BrazilTime zone_;
};

// The first six cases name one instant, 09:57:55 UTC, which is 06:57 local. For example, 11:57
// +0200 is 09:57 UTC. Seconds are never spoken, zero minutes drop the "e" part, and a date with no
// time speaks no time. 02:00 UTC on 1 January 2000 rolls back to 23:00 on 31 December 1999. 01:00
// EST is 06:00 UTC, so 03:00 local, and "24" is read as 2024.
TEST_F(DatesTest, FeedDatesAreSpokenInPortugueseInLocalTime) {
  const struct { const char* written; const char* spoken; } cases[] = {
    {"Thu, 13 Aug 2020 06:57:55 -0300", "quinta-feira, 13 de agosto de 2020, 6 horas e 57"},
    {"Thu, 13 Aug 2020 09:57:55 GMT", "quinta-feira, 13 de agosto de 2020, 6 horas e 57"},
    {"13 aug 2020 11:57 +0200", "quinta-feira, 13 de agosto de 2020, 6 horas e 57"},
    {"2020-08-13T06:57:55-03:00", "quinta-feira, 13 de agosto de 2020, 6 horas e 57"},
    {"2020-08-13T09:57:55.123Z", "quinta-feira, 13 de agosto de 2020, 6 horas e 57"},
    {"2020-08-13T06:57:55", "quinta-feira, 13 de agosto de 2020, 6 horas e 57"},  // no zone: local
    {"Tue, 12 Mar 2024 13:40:00 -0300", "terça-feira, 12 de março de 2024, 13 horas e 40"},
    {"Sat, 01 Jan 2000 02:00:00 +0000", "sexta-feira, 31 de dezembro de 1999, 23 horas"},
    {"1 Feb 24 01:00 EST", "quinta-feira, 1 de fevereiro de 2024, 3 horas"},
    {"2024-02-29T04:05:00Z", "quinta-feira, 29 de fevereiro de 2024, 1 hora e 5"},
    {"2020-08-15", "sábado, 15 de agosto de 2020"},
  };
  for (const auto& c : cases) {
    // SpokenDate answers in Windows-1252, converted so it compares with the UTF-8 literals.
    EXPECT_EQ(korale::Cp1252ToUtf8(parlume::SpokenDate(c.written)), c.spoken) << c.written;
  }
}

// The cases are an impossible day, month 13, an unknown zone, an RFC date with no time, hour 25,
// trailing words and a missing comma. Each must come back byte for byte.
TEST_F(DatesTest, WhatIsNoDateIsLeftAsWritten) {
  for (const char* written : {"", "ontem", "Thu, 31 Feb 2020 10:00:00 GMT", "2020-13-01",
                              "Thu, 13 Aug 2020 06:57:55 XYZ", "13 Aug 2020", "2020-08-13T25:00:00Z",
                              "2020-08-13 depois", "Thu 13 Aug 2020 06:57:55 GMT"}) {
    EXPECT_EQ(parlume::SpokenDate(written), written);
  }
}

}  // namespace
