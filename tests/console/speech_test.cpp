// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/speech.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <thread>

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include "console/key_queue.h"
#include "console/wave_player.h"
#include "platform/message_queue.h"
#include "platform/view.h"
#include "platform/paths.h"
#include "platform/text_conversion.h"
#include "platform/trace.h"
#include "platform/audio.h"
#include "recording_audio.h"
#include "test_support.h"
#include "voice/synthesizer.h"

namespace {

using namespace korale;
using testing_support::ConsoleTest;
using Lines = std::vector<std::string>;

std::vector<std::string> phrases;

void CollectPhrase(std::string_view phrase) { phrases.emplace_back(phrase); }

// Each word's recording is a few samples of its own value, so joined sounds
// can be told apart.
const char* const kWords[] = {"_zero", "_um", "_dois", "_tres", "_quatro", "_cinco", "_sete",
                              "_e", "_cento", "_vinte", "_mil", "_quatroc", "_cinquen", "_seis",
                              "_MENOS", "_DEL"};

class SpeechTest : public ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    HeadlessSetScript("");
    log_ = &testing_support::RecordAudio();
    letters_ = Root() + "/letras";
    std::filesystem::create_directories(letters_);
    uint8_t value = 1;
    for (const char* word : kWords) testing_support::WriteWave(letters_ + "/" + word + ".wav", std::vector<uint8_t>(20, value++));
    WriteSettings("[TRADUTOR]\nDIRLETRAS=" + letters_ + "\n");
    StartSpeech(3, Root() + "/sons");
    phrases.clear();
    SetPhraseHook(CollectPhrase);
  }
  void TearDown() override {
    SetPhraseHook(nullptr);
    EndSpeech();
    SetAudioDevice(nullAudio);
    ConsoleTest::TearDown();
  }
  // What was heard after the "say" line.
  Lines HeardWhileSpeaking(const std::string& text) {
    TakeTrace();
    phrases.clear();
    Speak(Utf8ToCp1252(text));
    Lines heard = TakeTrace();
    EXPECT_FALSE(heard.empty());
    if (!heard.empty()) {
      EXPECT_EQ(heard[0], "say " + text);
      heard.erase(heard.begin());
    }
    return heard;
  }
  std::string letters_;
  testing_support::AudioLog* log_;
};

TEST_F(SpeechTest, TextIsReadPieceByPiece) {
  const struct {
    const char* text;
    Lines heard;
    Lines phrases;
  } cases[] = {
    {"007", {"play _zero", "play _zero", "play _sete"}, {" "}},
    {"1234567", {"char 49", "char 50", "char 51", "char 52", "char 53", "char 54", "char 55"}, {" "}},
    {"123456",
     {"play _cento", "play _e", "play _vinte", "play _e", "play _tres", "play _mil", "play _e", "play _quatroc",
      "play _e", "play _cinquen", "play _e", "play _seis"},
     {" "}},
    {"12-34", {"char 49", "char 50", "char 45", "char 51", "char 52"}, {" "}},
    {"-5", {"play _MENOS", "play _cinco"}, {" "}},
    {"guarda-chuva", {}, {"guarda", "chuva "}},
    {"fim. Novo", {"char 46"}, {"fim", " Novo "}},
    {"3.5", {"play _tres", "char 46", "play _cinco"}, {" "}},
    {"=======", {"char 61", "char 61", "char 61", "char 61", "click", "click", "click"}, {" "}},
    {"=a=b=c=d=e", {"char 61", "char 61", "char 61", "char 61", "click"}, {"a", "b", "c", "d", "e "}},
    {"www", {"char 119", "char 119", "char 119"}, {}},
    {"WWW.x", {"char 87", "char 87", "char 87", "char 46"}, {"x "}},
    {"ftp://x", {"char 58", "char 47", "char 47"}, {"ftp", "x "}},
    {"a - b", {"char 45"}, {"a ", " b "}},
    {"(sim)", {"char 40", "char 41"}, {"sim", " "}},
    // An ordinal sign makes the number an ordinal, read by the synthesizer.
    {"1º turno", {}, {"primeiro ", " turno "}},
    {"2ª feira", {}, {"segunda ", " feira "}},
    {"1.º de", {}, {"primeiro ", " de "}},
    {"21ª", {}, {"vigésima primeira ", " "}},
    {"2000º", {}, {"dois milésimo ", " "}},
    {"123º", {}, {"centésimo vigésimo terceiro ", " "}},
    {"1234567º", {"char 49", "char 50", "char 51", "char 52", "char 53", "char 54", "char 55"}, {"º "}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HeardWhileSpeaking(c.text), c.heard) << c.text;
    Lines said;
    for (const std::string& p : phrases) said.push_back(Cp1252ToUtf8(p));
    EXPECT_EQ(said, c.phrases) << c.text;
  }
}

TEST_F(SpeechTest, LongRunsOfWordsAreReadWhole) {
  std::string text;
  while (text.size() < 2500) text += "palavra ";
  HeardWhileSpeaking(text);
  std::string said;
  for (const std::string& p : phrases) {
    EXPECT_LE(p.size(), 999u);
    said += p;
  }
  EXPECT_EQ(said, text + " ");
}

TEST_F(SpeechTest, KeyStopsSpeakingAndStaysQueued) {
  Lines heard;
  Run("<NOW>x", [&] { Speak("1. 2. 3. 4."); });
  heard = Heard();
  // The key arrives during the first pause: nothing after it is said.
  EXPECT_EQ(heard, (Lines{"say 1. 2. 3. 4.", "play _um", "char 46"}));
  EXPECT_EQ(ConsoleGetKey(), 'x');
}

TEST_F(SpeechTest, RecordedSoundsComeFromTheirDirectories) {
  std::filesystem::create_directories(Root() + "/sons");
  testing_support::WriteWave(Root() + "/sons/PLTESTE.wav", std::vector<uint8_t>(300, 77));
  EXPECT_TRUE(RecordedSoundExists("PLTESTE"));
  EXPECT_TRUE(RecordedSoundExists("_DEL"));
  EXPECT_FALSE(RecordedSoundExists("_PLTESTE"));
  EXPECT_FALSE(RecordedSoundExists("DEL"));
  TakeTrace();
  PlayRecordedSound("PLTESTE");
  PlayRecordedSound("PLNADA");
  EXPECT_EQ(TakeTrace(), Lines{"play PLTESTE"});
  ASSERT_EQ(log_->writes.size(), 1u);
  EXPECT_EQ(log_->writes[0][0], 77);
}

TEST_F(SpeechTest, ClickAndBeepAreMadeInMemory) {
  PlayClick();
  ASSERT_EQ(log_->writes.size(), 1u);
  const std::vector<uint8_t>& click = log_->writes[0];
  ASSERT_EQ(click.size(), 256u);
  for (int i = 0; i < 64; ++i) {
    EXPECT_GE(click[i], 128);
    EXPECT_LE(click[i], 187);
  }
  for (int i = 64; i < 256; ++i) EXPECT_EQ(click[i], 128);

  log_->writes.clear();
  PlayBeep();
  ASSERT_EQ(log_->writes.size(), 1u);
  const std::vector<uint8_t>& beep = log_->writes[0];
  ASSERT_EQ(beep.size(), 512u);
  const uint8_t pattern[8] = {128, 112, 96, 80, 64, 80, 96, 112};
  for (int i = 0; i < 511; ++i) EXPECT_EQ(beep[i], pattern[i % 8]);
  EXPECT_EQ(beep[511], 128);
}

TEST_F(SpeechTest, BeepThrowsAwayKeysTypedAhead) {
  PostQueueMessage(Message{MessageKind::Char, 'a'});
  PostQueueMessage(Message{MessageKind::Char, 'b'});
  PlayBeep();
  EXPECT_EQ(KeyQueueCount(), 0);
  EXPECT_EQ(log_->writes.size(), 1u);
}

TEST_F(SpeechTest, TouchTonesNameTheirFiles) {
  TakeTrace();
  PlayTouchTones("1*#a");
  EXPECT_EQ(TakeTrace(), (Lines{"play dtmf_1", "play dtmf_X", "play dtmf_#"}));
}

TEST_F(SpeechTest, ToneIsASquareWaveOfAboutOneSecond) {
  ConsoleTone(440);
  ASSERT_TRUE(log_->looping);
  EXPECT_EQ(log_->loop_rate, 11025);
  const std::vector<uint8_t>& wave = log_->loop;
  ASSERT_GT(wave.size(), 10900u);
  ASSERT_LE(wave.size(), 11025u - 44);
  EXPECT_EQ(wave.back(), 128);
  int rises = 0;
  for (size_t i = 0; i + 1 < wave.size(); ++i) {
    EXPECT_TRUE(wave[i] == 96 || wave[i] == 160) << i;
    if (wave[i] == 96 && wave[i + 1] == 160) ++rises;
  }
  EXPECT_NEAR(rises, 440, 3);
  ConsoleToneStop();
  EXPECT_FALSE(log_->looping);
}

TEST_F(SpeechTest, SpeedAndDirectoriesAtStart) {
  WriteSettings("[TRADUTOR]\nVELOCIDADE=9\nDIRLETRAS=/letras\n[SINTETIZADOR]\nRAPIDINHO3=Sim\nCORTAFALA3=nao\n");
  EndSpeech();
  StartSpeech(0, "/x");
  EXPECT_EQ(SpeechSpeed(), 3);
  EXPECT_EQ(SoundDirectory(), "/x/");
  EXPECT_EQ(LettersDirectory(), "/letras/");
  EXPECT_TRUE(fastPlayback);
  EXPECT_FALSE(dropPeriods);
  EndSpeech();
  StartSpeech(7, "/x/");
  EXPECT_EQ(SpeechSpeed(), 3);
  EXPECT_EQ(SoundDirectory(), "/x/");
  WriteSettings("[TRADUTOR]\nVELOCIDADE=2\n");
  EndSpeech();
  StartSpeech(0, "");
  EXPECT_EQ(SpeechSpeed(), 2);
  EXPECT_EQ(SoundDirectory(), "");
  EXPECT_EQ(LettersDirectory(), KoraleRoot() + "/som/letras/");
  EXPECT_FALSE(fastPlayback);
}

TEST_F(SpeechTest, VoiceThatCannotOpenShowsTheErrorAndWaitsForEnter) {
  WriteSettings("[SINTETIZADOR]\nDIFONES3=semvozaqui\n");
  EndSpeech();
  // The voice opens in the background: its failure shows at the first phrase.
  int code = Run("<ENTER>", [] {
    StartSpeech(3, "");
    Speak("Bom dia");
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(Row(1), "Erro de inicialização: 1");
  EXPECT_EQ(Row(2), "Banco de dados de voz: semvozaq");
  WriteSettings("[TRADUTOR]\nDIRLETRAS=" + letters_ + "\n");
  StartSpeech(3, "");
}

TEST_F(SpeechTest, ExternalEngineReadsTextAndRecordedSoundsWaitForIt) {
  WriteSettings("[TRADUTOR]\nSAPI=Sim\nDIRLETRAS=" + letters_ + "\n[SERVFALA]\nTIPOSAPI=4\n");
  EndSpeech();
  StartSpeech(3, "");
  phrases.clear();
  TakeTrace();
  Speak("Bom dia");
  log_->stream_busy_polls = 5;
  PlayRecordedSound("_DEL");
  EXPECT_TRUE(phrases.empty());
  EXPECT_EQ(TakeTrace(), (Lines{"say Bom dia", "play _DEL"}));
  // The recording started only once the engine had gone quiet.
  EXPECT_EQ(log_->stream_busy_polls, 0);
  EXPECT_EQ(log_->writes_when_stream_quiet, 0u);
  EXPECT_EQ(log_->writes.size(), 1u);
}

TEST_F(SpeechTest, EnginesThatCannotStartLeaveTheBuiltInSynthesizerReading) {
  // No MBROLA voice and no speech service on a test machine; under Wine, SAPI
  // answers "not implemented". An absent engine is not a failed one: no notice.
  for (const char* type : {"3", "5", "54"}) {
    WriteSettings(std::string("[TRADUTOR]\nSAPI=S\nDIRLETRAS=") + letters_ + "\n[SERVFALA]\nTIPOSAPI=" + type + "\n");
    EndSpeech();
    TakeTrace();
    StartSpeech(3, "");
    EXPECT_FALSE(SpeechEngineActive()) << type;
    EXPECT_EQ(TakeTrace(), Lines{}) << type;
    phrases.clear();
    Speak("Bom dia");
    EXPECT_EQ(phrases, Lines{"Bom dia "}) << type;
  }
}

// Needs POSIX: the speech service is reached on a Unix socket.
#ifndef _WIN32
// A speech service that takes the connection and never answers must not hold
// the program: after about a second the built-in voice reads, and says so once.
TEST_F(SpeechTest, SpeechServiceThatNeverAnswersGivesWayToTheBuiltInVoice) {
  std::string path = Root() + "/speechd.sock";
  int silent = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof address.sun_path);
  path.copy(address.sun_path, path.size());
  ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(silent, 4), 0);
  setenv("SPEECHD_ADDRESS", ("unix_socket:" + path).c_str(), 1);
  const Lines notice = {"say O serviço de fala não responde e a voz interna assume"};
  for (const Lines& heard_at_start : {notice, Lines{}}) {  // the notice is given once
    WriteSettings("[TRADUTOR]\nSAPI=S\nDIRLETRAS=" + letters_ + "\n[SERVFALA]\nTIPOSAPI=5\n");
    EndSpeech();
    TakeTrace();
    StartSpeech(3, "");
    EXPECT_FALSE(SpeechEngineActive());
    EXPECT_EQ(TakeTrace(), heard_at_start);
    phrases.clear();
    Speak("Bom dia");
    EXPECT_EQ(phrases, Lines{"Bom dia "});
  }
  unsetenv("SPEECHD_ADDRESS");
  close(silent);
}

// A stand-in for the speech service on a local socket: it answers every
// command as the service would, sends `after_message` (notices) after taking
// a message, and never ends one, as a service whose audio hangs.
class FakeSpeechService {
 public:
  FakeSpeechService(const std::string& path, std::string after_message) {
    listener_ = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, std::min(path.size(), sizeof address.sun_path - 1));
    EXPECT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(listen(listener_, 4), 0);
    thread_ = std::thread([this, notices = std::move(after_message)] { Serve(notices); });
    setenv("SPEECHD_ADDRESS", ("unix_socket:" + path).c_str(), 1);
  }
  ~FakeSpeechService() {
    unsetenv("SPEECHD_ADDRESS");
    shutdown(listener_, SHUT_RDWR);
    close(listener_);
    thread_.join();
  }

 private:
  void Serve(const std::string& notices) {
    int c = accept(listener_, nullptr, nullptr);
    if (c < 0) return;
    std::string pending;
    bool in_text = false;
    char buffer[512];
    for (ssize_t got; (got = read(c, buffer, sizeof buffer)) > 0;) {
      pending.append(buffer, static_cast<size_t>(got));
      for (size_t end; (end = pending.find("\r\n")) != std::string::npos; pending.erase(0, end + 2)) {
        std::string line = pending.substr(0, end);
        std::string reply = "200 OK\r\n";
        if (in_text) {
          if (line != ".") continue;
          in_text = false;
          reply = "225-1\r\n225 OK MESSAGE QUEUED\r\n" + notices;
        } else if (line == "SPEAK" || line == "speak") {
          in_text = true;
          reply = "230 OK RECEIVING DATA\r\n";
        } else if (line.rfind("HISTORY GET CLIENT_ID", 0) == 0) {
          reply = "245-1\r\n245 OK CLIENT ID SENT\r\n";
        }
        if (write(c, reply.data(), reply.size()) < 0) break;
      }
    }
    close(c);
  }
  int listener_;
  std::thread thread_;
};

// Orca listens to the speech service: choosing the screen reader starts it,
// as type 5 does, with recorded words still played as recordings.
TEST_F(SpeechTest, ScreenReaderSettingSpeaksThroughTheSpeechService) {
  FakeSpeechService service(Root() + "/speechd.sock", "");
  WriteSettings("[TRADUTOR]\nLEITOR=S\nDIRLETRAS=" + letters_ + "\n");
  EndSpeech();
  StartSpeech(3, "");
  EXPECT_TRUE(SpeechEngineActive());
  EXPECT_FALSE(SpeechSaysRecordingsAsText());
  EndSpeech();
}

// A message the service takes and never begins (its audio cannot open): the
// built-in voice takes over, says so, then says the message itself; the
// recording after it no longer waits for the service.
TEST_F(SpeechTest, SpeechServiceMessageThatNeverBeginsIsSaidByTheBuiltInVoice) {
  FakeSpeechService service(Root() + "/speechd.sock", "");
  WriteSettings("[TRADUTOR]\nSAPI=S\nDIRLETRAS=" + letters_ + "\n[SERVFALA]\nTIPOSAPI=5\n");
  EndSpeech();
  StartSpeech(3, "");
  ASSERT_TRUE(SpeechEngineActive());
  TakeTrace();
  phrases.clear();
  Speak("Bom dia");
  PlayRecordedSound("_DEL");
  EXPECT_FALSE(SpeechEngineActive());
  EXPECT_EQ(TakeTrace(), (Lines{"say Bom dia", "say O serviço de fala não responde e a voz interna assume",
                                "say Bom dia", "play _DEL"}));
  EXPECT_EQ(phrases.back(), "Bom dia ");
  EndSpeech();
}

// A service that falls silent in the middle of a long text is found out at
// the next index mark that does not come, and the built-in voice says the
// text from the last mark reached on.
TEST_F(SpeechTest, SpeechServiceFallingSilentMidTextLosesNothing) {
  FakeSpeechService service(Root() + "/speechd.sock",
                            "701-1\r\n701-1\r\n701 BEGIN\r\n700-1\r\n700-1\r\n700-0\r\n700 END\r\n");
  WriteSettings("[TRADUTOR]\nSAPI=S\nDIRLETRAS=" + letters_ + "\n[SERVFALA]\nTIPOSAPI=5\n");
  EndSpeech();
  StartSpeech(3, "");
  ASSERT_TRUE(SpeechEngineActive());
  TakeTrace();
  phrases.clear();
  std::string text = "O governo anunciou hoje novas medidas para a economia do pais";
  Speak(text);
  WaitPendingSpeech();
  EXPECT_FALSE(SpeechEngineActive());
  // The first mark stands after "O governo anunciou hoje novas ", heard
  // before the service fell silent.
  EXPECT_EQ(TakeTrace(), (Lines{"say " + text, "say O serviço de fala não responde e a voz interna assume",
                                "say medidas para a economia do pais"}));
  EndSpeech();
}
#endif

TEST_F(SpeechTest, CaseFolding) {
  EXPECT_EQ(Cp1252ToUtf8(UpperCaseLatin1(Utf8ToCp1252("ação ÿ÷ é"))), "AÇÃO ß× É");
  EXPECT_EQ(Cp1252ToUtf8(FoldToPlainCapitals(Utf8ToCp1252("ação ñ ü x1"))), "ACAO N U X1");
  EXPECT_EQ(FoldToPlainCapitals("\x80\x91\xC6\xE6\xDF"), "C\xFE\x91\x91\xFE");
}

// Needs POSIX: the real programs are started with posix_spawn.
#ifndef _WIN32
// The 10 ms stretches of a captured WAV file (16-bit, 22050 per second) that
// are loud enough to be heard.
int LoudStretches(const std::string& wav) {
  std::string bytes = testing_support::ReadText(wav);
  if (bytes.size() <= 44) return 0;
  const auto* samples = reinterpret_cast<const int16_t*>(bytes.data() + 44);
  size_t count = (bytes.size() - 44) / 2;
  int loud = 0;
  for (size_t at = 0; at + 220 <= count; at += 220) {
    double energy = 0;
    for (size_t i = at; i < at + 220; ++i) energy += static_cast<double>(samples[i]) * samples[i];
    if (std::sqrt(energy / 220) > 500) ++loud;
  }
  return loud;
}

// A program of the build as this system starts it: a cross build's through
// its emulator.
std::vector<std::string> Started(std::vector<std::string> argv) {
  if (*PROGRAM_RUNNER) argv.insert(argv.begin(), PROGRAM_RUNNER);
  return argv;
}

// The greeting and the closing message of the real program are audible.
TEST(SpeechCapture, ProgramGreetingIsRealSpeech) {
  std::string program = std::string(BIN_DIR) + "/parlume";
  if (!std::filesystem::exists(program)) GTEST_SKIP() << "parlume is not built";
  char pattern[] = "/tmp/korale-capture-XXXXXX";
  std::string dir = mkdtemp(pattern);
  std::filesystem::create_directories(dir + "/config/korale");
  { std::ofstream(dir + "/keys") << "<ESC>"; }
  std::string wav = dir + "/heard.wav";
  // The program inherits the test's environment, whose values come first.
  setenv("KORALE_AUDIO", ("capture:" + wav).c_str(), 1);
  setenv("KORALE_VIEW", "headless", 1);
  setenv("KORALE_KEYS", (dir + "/keys").c_str(), 1);
  setenv("KORALE_TRACE", (dir + "/trace").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
  int code = testing_support::RunProgram(Started({program}));
  setenv("KORALE_AUDIO", "null", 1);
  unsetenv("KORALE_KEYS");
  unsetenv("KORALE_TRACE");
  EXPECT_EQ(code, 0);
  EXPECT_GT(LoudStretches(wav), 150) << "less than 1.5 s of audible sound";
  std::string trace = testing_support::ReadText(dir + "/trace");
  // Recorded or synthesized, the greeting and the closing message were heard.
  EXPECT_TRUE(trace.find("play PLINIC") != std::string::npos || trace.find("say Parlume") != std::string::npos);
  EXPECT_TRUE(trace.find("play PLFIM") != std::string::npos || trace.find("say Fim do") != std::string::npos);
  std::filesystem::remove_all(dir);
}

TEST(SpeechCapture, ToolWritesWhatSpeakPlays) {
  std::string tool = std::string(BIN_DIR) + "/parlume-tool";
  if (!std::filesystem::exists(tool)) GTEST_SKIP() << "parlume-tool is not built";
  char pattern[] = "/tmp/korale-say-XXXXXX";
  std::string dir = mkdtemp(pattern);
  setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  EXPECT_EQ(testing_support::RunProgram(Started({tool, "say", "Bom dia, amigo", dir + "/say.wav"})), 0);
  EXPECT_GT(LoudStretches(dir + "/say.wav"), 40);
  EXPECT_EQ(testing_support::RunProgram(Started({tool, "say", "", dir + "/empty.wav"})), 0);
  EXPECT_EQ(testing_support::ReadText(dir + "/empty.wav").size(), 44u);
  // Without the installation data it says so and fails.
  const char* root = std::getenv("KORALE_ROOT");
  std::string saved = root ? root : "";
  setenv("KORALE_ROOT", (dir + "/nowhere").c_str(), 1);
  EXPECT_NE(testing_support::RunProgram(Started({tool, "say", "Bom dia", dir + "/lost.wav"})), 0);
  EXPECT_FALSE(std::filesystem::exists(dir + "/lost.wav"));
  if (root) setenv("KORALE_ROOT", saved.c_str(), 1);
  else unsetenv("KORALE_ROOT");
  std::filesystem::remove_all(dir);
}
#endif

}  // namespace
