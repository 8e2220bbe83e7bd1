// SPDX-License-Identifier: GPL-3.0-or-later
// The SAPI 5 voice as the external engine. Wine's SAPI answers "not
// implemented", so under Wine the engine must be absent (the built-in voice
// then reads, without the notice of a failed engine); where a real voice
// answers, it must say a message, go quiet and stop when told. How the engine
// follows a voice, and what it does when one hangs, is shown with a stand-in
// voice registered in this process in SAPI's place.
#include <gtest/gtest.h>

#include <windows.h>
#include <sapi.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/speech_libraries.h"

namespace {

using namespace korale;

// Speaking answers false at the latest when the voice overruns its bounds.
void WaitWhileSpeaking() {
  while (SpeechServiceSpeaking()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// The test is skipped where a voice opens. Otherwise, for both languages, the engine must report
// itself absent rather than failed: nothing is said or spoken, and nothing is handed back.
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
  // The angle brackets and ampersand check that the text is escaped when the pitch is sent as
  // markup.
  ASSERT_TRUE(SpeechServiceSay("Bom dia, <Parlume> & companhia."));
  EXPECT_TRUE(SpeechServiceSpeaking());
  WaitWhileSpeaking();
  EXPECT_FALSE(SpeechServiceFailed());

  std::string long_text;
  // Forty copies of the sentence keep the voice busy well past the 500 ms wait, so the stop comes
  // while it is speaking with a second text still queued.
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

// A stand-in for SAPI's voice, scripted by the test. COM hands it out for
// SAPI's class in this process. Most calls are never made by the engine.
struct Script {
  std::mutex mutex;
  // Notified when a reference is released and when the voice is let go, so waits on either wake
  // up.
  std::condition_variable changed;
  bool hang = false;            // Speak does not come back until let go
  // Set by WaitForTheVoiceLetGo so a hanging Speak returns.
  bool let_go = false;
  bool done = false;            // the text handed over has been said
  ULONG word_at = 0;            // where in the input the word being said starts
  ULONG word_length = 0;
  std::vector<std::wstring> texts;
  std::vector<DWORD> flags;
  int purges = 0;
  LONG rate = 0;
  std::wstring voice;           // the token set, if any
  int references = 0;
};
Script script;

// A single static object: Release only counts down, and nothing is ever freed.
class StandInVoice : public ISpVoice {
 public:
  // Only IUnknown and ISpVoice are answered. Any other request leaves out null and returns
  // E_NOINTERFACE.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    *out = iid == IID_IUnknown || iid == IID_ISpVoice ? this : nullptr;
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override {
    std::lock_guard<std::mutex> lock(script.mutex);
    return ++script.references;
  }
  // The notification lets a waiter in WaitForTheVoiceLetGo see the count reach zero.
  ULONG STDMETHODCALLTYPE Release() override {
    std::lock_guard<std::mutex> lock(script.mutex);
    script.changed.notify_all();
    return --script.references;
  }
  // A null text is counted as a purge, marks the speech done and returns at once. Otherwise the
  // text and flags are recorded and the speech is marked not done. The stream number is the
  // 1-based count of texts. While hang is set the call blocks until let_go, releasing the mutex as
  // it waits.
  HRESULT STDMETHODCALLTYPE Speak(LPCWSTR text, DWORD flags, ULONG* stream) override {
    std::unique_lock<std::mutex> lock(script.mutex);
    if (!text) {
      ++script.purges;
      script.done = true;
      return S_OK;
    }
    script.texts.emplace_back(text);
    script.flags.push_back(flags);
    script.done = false;
    if (stream) *stream = static_cast<ULONG>(script.texts.size());
    script.changed.wait(lock, [] { return !script.hang || script.let_go; });
    return S_OK;
  }
  // Both stream numbers equal the count of texts. The state is done once done is set or nothing
  // was given. The word position comes from the script, which tells the engine where speech
  // stopped.
  HRESULT STDMETHODCALLTYPE GetStatus(SPVOICESTATUS* status, LPWSTR*) override {
    std::lock_guard<std::mutex> lock(script.mutex);
    *status = SPVOICESTATUS{};
    status->ulCurrentStream = status->ulLastStreamQueued = static_cast<ULONG>(script.texts.size());
    status->dwRunningState = script.done || script.texts.empty() ? SPRS_DONE : SPRS_IS_SPEAKING;
    status->ulInputWordPos = script.word_at;
    status->ulInputWordLen = script.word_length;
    return S_OK;
  }
  // The timeout is ignored and the call never blocks; S_FALSE reports that the voice is still
  // speaking.
  HRESULT STDMETHODCALLTYPE WaitUntilDone(ULONG) override {
    std::lock_guard<std::mutex> lock(script.mutex);
    return script.done || script.texts.empty() ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE SetRate(LONG rate) override {
    std::lock_guard<std::mutex> lock(script.mutex);
    script.rate = rate;
    return S_OK;
  }
  // Stores the token's id for the test to inspect. The id string from GetId is freed with
  // CoTaskMemFree.
  HRESULT STDMETHODCALLTYPE SetVoice(ISpObjectToken* token) override {
    wchar_t* id = nullptr;
    if (FAILED(token->GetId(&id))) return E_FAIL;
    std::lock_guard<std::mutex> lock(script.mutex);
    script.voice = id;
    CoTaskMemFree(id);
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE SetNotifySink(ISpNotifySink*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetNotifyWindowMessage(HWND, UINT, WPARAM, LPARAM) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetNotifyCallbackFunction(SPNOTIFYCALLBACK*, WPARAM, LPARAM) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetNotifyCallbackInterface(ISpNotifyCallback*, WPARAM, LPARAM) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE SetNotifyWin32Event() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE WaitForNotifyEvent(DWORD) override { return E_NOTIMPL; }
  HANDLE STDMETHODCALLTYPE GetNotifyEventHandle() override { return nullptr; }
  HRESULT STDMETHODCALLTYPE SetInterest(ULONGLONG, ULONGLONG) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetEvents(ULONG, SPEVENT*, ULONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetInfo(SPEVENTSOURCEINFO*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetOutput(IUnknown*, WINBOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetOutputObjectToken(ISpObjectToken**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetOutputStream(ISpStreamFormat**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Pause() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Resume() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetVoice(ISpObjectToken**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SpeakStream(IStream*, DWORD, ULONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Skip(LPCWSTR, LONG, ULONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetPriority(SPVPRIORITY) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetPriority(SPVPRIORITY*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetAlertBoundary(SPEVENTENUM) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetAlertBoundary(SPEVENTENUM*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetRate(LONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetVolume(USHORT) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetVolume(USHORT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetSyncSpeakTimeout(ULONG) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetSyncSpeakTimeout(ULONG*) override { return E_NOTIMPL; }
  HANDLE STDMETHODCALLTYPE SpeakCompleteEvent() override { return nullptr; }
  HRESULT STDMETHODCALLTYPE IsUISupported(LPCWSTR, void*, ULONG, WINBOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DisplayUI(HWND, LPCWSTR, LPCWSTR, void*, ULONG) override { return E_NOTIMPL; }
};
StandInVoice standInVoice;

// Static like the voice: the reference counts are fixed numbers and nothing is released.
class StandInFactory : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    *out = iid == IID_IUnknown || iid == IID_IClassFactory ? this : nullptr;
    return *out ? S_OK : E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  // Aggregation is refused. Otherwise the one voice is handed out through QueryInterface, which
  // adds the reference.
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    *out = nullptr;
    return outer ? CLASS_E_NOAGGREGATION : standInVoice.QueryInterface(iid, out);
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};
StandInFactory standInFactory;

class StandInVoiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    ASSERT_EQ(CoRegisterClassObject(CLSID_SpVoice, &standInFactory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                    &cookie_),
              S_OK);
  }
  // The engine is closed and all voice references are released before the class is revoked and COM
  // shut down.
  void TearDown() override {
    SpeechServiceClose();
    WaitForTheVoiceLetGo();
    CoRevokeClassObject(cookie_);
    CoUninitialize();
  }
  // A voice's thread left behind lets go of the voice once it comes back.
  static void WaitForTheVoiceLetGo() {
    std::unique_lock<std::mutex> lock(script.mutex);
    // Frees any Speak still blocked on hang before waiting for the reference count to reach zero.
    // let_go is reset afterwards so the next case can hang again.
    script.let_go = true;
    script.changed.notify_all();
    // The wait has no time limit; it ends only when every reference is released.
    script.changed.wait(lock, [] { return script.references == 0; });
    script.let_go = false;
  }
  // Polls every 5 ms with no limit until the voice has been handed at least n+1 texts.
  static void WaitUntilSaid(size_t n) {
    while (Said(n) == L"(nothing)") std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  static void FinishSaying() {
    std::lock_guard<std::mutex> lock(script.mutex);
    // With done set, GetStatus reports SPRS_DONE, so the engine stops reporting that it is
    // speaking.
    script.done = true;
  }
  static std::wstring Said(size_t n) {
    std::lock_guard<std::mutex> lock(script.mutex);
    // "(nothing)" marks a text not yet handed over; WaitUntilSaid polls on it.
    return n < script.texts.size() ? script.texts[n] : L"(nothing)";
  }
  DWORD cookie_ = 0;
};

TEST_F(StandInVoiceTest, TextRateAndPitchReachTheVoice) {
  struct Case {
    int rate, pitch;
    LONG voice_rate;
    std::wstring input;
    DWORD flags;
  };
  // In these cases the voice's rate is a tenth of the rate given (50 gives 5, -100 gives -10), and
  // so is absmiddle of the pitch (-30 gives -3, 100 gives 10). A zero pitch sends plain text
  // flagged not XML. A pitch wraps the escaped text in a pitch tag flagged as XML. The UTF-8 "á"
  // arrives as the wide character U+00E1.
  const Case cases[] = {
      {0, 0, 0, L"Bom dia, <Parlume> & cia. Ol\u00e1", SPF_ASYNC | SPF_IS_NOT_XML},
      {50, -30, 5, L"<pitch absmiddle=\"-3\">Bom dia, &lt;Parlume&gt; &amp; cia. Ol\u00e1</pitch>",
       SPF_ASYNC | SPF_IS_XML},
      {-100, 100, -10, L"<pitch absmiddle=\"10\">Bom dia, &lt;Parlume&gt; &amp; cia. Ol\u00e1</pitch>",
       SPF_ASYNC | SPF_IS_XML},
  };
  // The script is global, so the texts and flags from the previous case are cleared first.
  for (const Case& c : cases) {
    {
      std::lock_guard<std::mutex> lock(script.mutex);
      script.texts.clear();
      script.flags.clear();
    }
    ASSERT_TRUE(SpeechServiceOpen(0, c.rate, c.pitch, "pt-BR"));
    EXPECT_EQ(script.rate, c.voice_rate);
    ASSERT_TRUE(SpeechServiceSay("Bom dia, <Parlume> & cia. Ol\xc3\xa1"));
    EXPECT_TRUE(SpeechServiceSpeaking());
    WaitUntilSaid(0);
    EXPECT_EQ(Said(0), c.input);
    EXPECT_EQ(script.flags[0], c.flags);
    FinishSaying();
    WaitWhileSpeaking();
    EXPECT_FALSE(SpeechServiceFailed());
    SpeechServiceClose();
    // The engine must let go of the voice before the next case opens it again.
    WaitForTheVoiceLetGo();
  }
}

// Installed voices, as SAPI keeps them in the registry, with the languages
// they speak. Wine's SAPI lists every voice whatever the language asked for.
class InstalledVoices {
 public:
  // Each voice is a key under the SAPI token path with an Attributes subkey holding Language.
  // Creation stops at the first failure, such as HKEY_LOCAL_MACHINE not being writable. Only the
  // keys made are kept for removal, so Made tells whether all were created.
  InstalledVoices(std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> voices) {
    for (auto [name, languages] : voices) {
      std::wstring key = std::wstring(kTokens) + L"\\" + name;
      HKEY attributes;
      if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, (key + L"\\Attributes").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                          nullptr, &attributes, nullptr) != ERROR_SUCCESS) {
        return;
      }
      made_.push_back(key);
      // The size is in bytes and includes the terminating null.
      RegSetValueExW(attributes, L"Language", 0, REG_SZ, reinterpret_cast<const BYTE*>(languages),
                     static_cast<DWORD>((wcslen(languages) + 1) * sizeof(wchar_t)));
      RegCloseKey(attributes);
    }
  }
  ~InstalledVoices() {
    // Removes each created voice key with everything below it.
    for (const std::wstring& key : made_) RegDeleteTreeW(HKEY_LOCAL_MACHINE, key.c_str());
  }
  bool Made(size_t n) const { return made_.size() == n; }

 private:
  static constexpr const wchar_t* kTokens = L"SOFTWARE\\Microsoft\\Speech\\Voices\\Tokens";
  std::vector<std::wstring> made_;
};

TEST_F(StandInVoiceTest, PortugueseAskedForTakesTheBrazilianVoice) {
  // The test expects pt-BR to pick KoraleTestC, the only voice whose list includes 416. For "en",
  // no voice is set at all.
  InstalledVoices installed({{L"KoraleTestA", L"409"}, {L"KoraleTestB", L"816"}, {L"KoraleTestC", L"816;416"}});
  if (!installed.Made(3)) GTEST_SKIP() << "voices cannot be installed here (no administrator)";
  struct Case {
    const char* language;
    std::wstring voice;
  };
  for (const Case& c : {Case{"pt-BR", L"KoraleTestC"}, Case{"en", L""}}) {
    script.voice.clear();
    ASSERT_TRUE(SpeechServiceOpen(0, 0, 0, c.language));
    // The last part of the token id is the voice's key name. When no voice was set, the id is
    // empty: find_last_of gives npos, npos + 1 wraps to 0, and the name is empty.
    std::wstring set = script.voice.substr(script.voice.find_last_of(L'\\') + 1);
    EXPECT_EQ(set, c.voice) << c.language;
    SpeechServiceClose();
    WaitForTheVoiceLetGo();
  }
}

TEST_F(StandInVoiceTest, AVoiceThatHangsGivesBackWhatItWasGiven) {
  // Every Speak now blocks until TearDown lets the voice go, so the engine has to give up on its
  // own.
  script.hang = true;
  ASSERT_TRUE(SpeechServiceOpen(0, 0, 0, "pt-BR"));
  ASSERT_TRUE(SpeechServiceSay("Bom dia"));
  ASSERT_TRUE(SpeechServiceSay("e boa noite"));
  WaitWhileSpeaking();
  EXPECT_TRUE(SpeechServiceFailed());
  // Both queued texts come back, joined by a space, and only on the first call.
  EXPECT_EQ(SpeechServiceUnspoken(), "Bom dia e boa noite");
  EXPECT_EQ(SpeechServiceUnspoken(), "") << "handed back once";
}

TEST_F(StandInVoiceTest, AVoiceFallingSilentMidTextGivesBackFromTheWordItWasSaying) {
  // SAPI counts positions in the whole input, markup included: "tudo" begins
  // after "Bom dia, " and, with a pitch, after the opening tag as well.
  for (int pitch : {0, 20}) {
    std::wstring open_tag = pitch ? L"<pitch absmiddle=\"2\">" : L"";
    {
      std::lock_guard<std::mutex> lock(script.mutex);
      // "Bom dia, " is 9 characters. The pitch 20 tag, <pitch absmiddle="2">, is 21, so the word
      // starts at 9 without a pitch and at 30 with it.
      script.word_at = static_cast<ULONG>(open_tag.size() + 9);
      script.word_length = 4;
    }
    ASSERT_TRUE(SpeechServiceOpen(0, 0, pitch, "pt-BR"));
    ASSERT_TRUE(SpeechServiceSay("Bom dia, tudo bem?"));
    ASSERT_TRUE(SpeechServiceSay("Sim."));
    // Nothing marks the speech done, so the voice keeps reporting the word "tudo" until the engine
    // gives up.
    WaitWhileSpeaking();
    EXPECT_TRUE(SpeechServiceFailed()) << pitch;
    // The text comes back from the word being said, followed by the queued "Sim.".
    EXPECT_EQ(SpeechServiceUnspoken(), "tudo bem? Sim.") << pitch;
    // No close is made here. The wait ends only after the engine has released the voice on its
    // own.
    WaitForTheVoiceLetGo();
  }
}

TEST_F(StandInVoiceTest, StopPurgesTheVoiceAndDropsWhatWaits) {
  ASSERT_TRUE(SpeechServiceOpen(0, 0, 0, "pt-BR"));
  ASSERT_TRUE(SpeechServiceSay("Uma frase longa"));
  ASSERT_TRUE(SpeechServiceSay("e outra que espera"));
  // The stop must come after the first text has reached the voice, while the second still waits in
  // the engine.
  WaitUntilSaid(0);
  SpeechServiceStop();
  ASSERT_TRUE(SpeechServiceSay("Depois"));
  WaitUntilSaid(1);
  // The second text handed to the voice is "Depois", so the waiting text never reached it.
  EXPECT_EQ(Said(1), L"Depois") << "the waiting text was dropped";
  {
    std::lock_guard<std::mutex> lock(script.mutex);
    // Exactly one Speak call with no text came between the first text and "Depois".
    EXPECT_EQ(script.purges, 1) << "the voice was purged before the next text";
  }
  FinishSaying();
  WaitWhileSpeaking();
  EXPECT_FALSE(SpeechServiceFailed());
}

}  // namespace
