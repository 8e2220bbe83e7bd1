// SPDX-License-Identifier: GPL-3.0-or-later
// The SAPI 5 voice as the external engine. Wine's SAPI answers "not
// implemented", so under Wine the engine must be absent (the built-in voice
// then reads, without the notice of a failed engine); where a real voice
// answers, it must say a message, go quiet and stop when told.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/speech_libraries.h"

namespace {

using namespace korale;

// Speaking answers false at the latest when the voice overruns its bounds.
void WaitWhileSpeaking() {
  while (SpeechServiceSpeaking()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

TEST(SpeechSapiTest, AVoiceThatCannotSpeakIsAbsentNotFailed) {
  for (const char* language : {"pt-BR", "en"}) {
    if (SpeechServiceOpen(0, 0, 0, language)) {
      SpeechServiceClose();
      GTEST_SKIP() << "a SAPI voice answers here";
    }
    EXPECT_FALSE(SpeechServiceFailed()) << language;
    EXPECT_FALSE(SpeechServiceSay("Bom dia"));
    EXPECT_FALSE(SpeechServiceSpeaking());
    EXPECT_EQ(SpeechServiceUnspoken(), "");
    SpeechServiceClose();
  }
}

TEST(SpeechSapiTest, AVoiceThatAnswersSpeaksGoesQuietAndStops) {
  // Rate and pitch away from the voice's own: the pitch goes as markup.
  if (!SpeechServiceOpen(0, 50, -30, "pt-BR")) GTEST_SKIP() << "no SAPI voice answers here";
  ASSERT_TRUE(SpeechServiceSay("Bom dia, <Parlume> & companhia."));
  EXPECT_TRUE(SpeechServiceSpeaking());
  WaitWhileSpeaking();
  EXPECT_FALSE(SpeechServiceFailed());

  std::string long_text;
  for (int i = 0; i < 40; ++i) long_text += "Uma frase longa que a voz levaria muitos segundos para dizer. ";
  ASSERT_TRUE(SpeechServiceSay(long_text));
  ASSERT_TRUE(SpeechServiceSay("E outra depois dela."));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  SpeechServiceStop();
  WaitWhileSpeaking();
  EXPECT_FALSE(SpeechServiceFailed());
  EXPECT_EQ(SpeechServiceUnspoken(), "") << "a stopped message is not handed on";
  SpeechServiceClose();
  EXPECT_FALSE(SpeechServiceFailed());
}

}  // namespace
