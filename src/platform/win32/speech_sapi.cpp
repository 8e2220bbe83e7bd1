// SPDX-License-Identifier: GPL-3.0-or-later
// The external engine on Windows: a SAPI 5 voice, standing where the desktop's
// speech service is on Linux. The voice speaks on its own; how far it has got
// is read from its status.
//
// A voice is a COM object with its engine inside this process, and an engine
// that hangs holds whoever calls it. So the voice lives on a thread of its own
// that makes every call, and the program's thread only waits with a bound: a
// few seconds for the voice to be made (COM and the engine load on first use),
// about a second for each call, a couple of seconds for a message to begin,
// and, while it speaks, for each word its expected length plus about a second
// (a voice that reports no words gets the rest of the message instead). Past a
// bound the voice counts as failed, its thread is left to itself (it purges
// and lets the voice go if it ever comes back), and what the voice has not yet
// said is handed back for the built-in voice to say.
//
// Messages are handed over one at a time, so the voice's status always speaks
// of the message at the front. Where SAPI is missing, or answers "not
// implemented" as Wine's does, the engine is absent: the built-in voice reads.
#include "platform/message_queue.h"
#include "platform/speech_libraries.h"
#include "platform/win32/windows_text.h"

#include <sapi.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cwchar>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace korale {

namespace {

using Clock = std::chrono::steady_clock;

// Voice tokens of SAPI 5, as Microsoft's own header names them.
constexpr const wchar_t* kVoicesCategory = L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Speech\\Voices";
// Portuguese (Brazil) as a token's language attribute.
constexpr const wchar_t* kBrazilianVoice = L"Language=416";
constexpr unsigned long kBrazilianLanguage = 0x416;

constexpr auto kOpenLimit = std::chrono::milliseconds(3000);
constexpr auto kCloseLimit = std::chrono::milliseconds(1000);
// A call to the voice comes back within this.
constexpr auto kAnswerLimit = std::chrono::milliseconds(1000);
// A message handed over is taken and begins within this: the engine may
// still be loading.
constexpr auto kBeginLimit = std::chrono::milliseconds(2000);
// A word may take this much longer than its expected length.
constexpr auto kMessageMargin = std::chrono::milliseconds(1000);
// Characters per second at the voice's normal rate, on the slow side.
constexpr double kCharactersPerSecond = 10.0;
// How often the voice's thread reads the status while a message speaks.
constexpr auto kPollEvery = std::chrono::milliseconds(30);

// A COM reference, released once: movable, not copyable.
template <typename T>
struct ComRef {
  T* p = nullptr;
  ComRef() = default;
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  ComRef(ComRef&& other) noexcept : p(other.p) { other.p = nullptr; }
  ComRef& operator=(ComRef&& other) noexcept {
    std::swap(p, other.p);
    return *this;
  }
  ~ComRef() {
    if (p) p->Release();
  }
  T* operator->() const { return p; }
  void** out() { return reinterpret_cast<void**>(&p); }
};

// One text for the voice, until it ends.
struct Utterance {
  std::string text;             // UTF-8, as given
  std::wstring input;           // what the voice is given
  std::vector<size_t> byte_at;  // for each character of input (and its end), where in text it stands
  bool xml = false;
  ULONG stream = 0;             // the voice's number for it, once sent
  bool begun = false;
  bool words_seen = false;      // the voice reported a word of it
  size_t heard = 0;             // bytes of text said, up to the word being said
};

// What the voice's thread shares with the program's thread. It is owned
// jointly, so a thread left behind on a hung voice still has it when it wakes.
struct Link {
  std::mutex mutex;
  std::condition_variable changed;
  bool opened = false;          // making the voice came back
  bool ready = false;           // and the voice answers
  bool abandoned = false;       // the program gave up on this thread
  bool closing = false;
  bool closed = false;
  std::deque<Utterance> utterances;  // in order; the front one speaks once sent
  bool front_sent = false;
  unsigned epoch = 0;           // moved on by each stop
  bool cancel = false;
  bool in_call = false;         // a call to the voice has not come back
  Clock::time_point call_due;
  bool refused = false;         // the voice refused a message or its status
  Clock::time_point progress;   // the front utterance was sent, or its last word began
};

std::shared_ptr<Link> link;
int rateSetting = 0;
int pitchSetting = 0;  // SAPI's own, -10..10
bool failed = false;
std::string unspoken;

// Appends one character (UTF-16) of the text with where it stands.
void Append(Utterance& u, wchar_t c, size_t at) {
  u.input += c;
  u.byte_at.push_back(at);
}

// The text as the voice takes it. SAPI counts input positions in UTF-16
// characters: each one keeps the byte of the text it came from.
Utterance MakeUtterance(const std::string& utf8, int pitch) {
  Utterance u;
  u.text = utf8;
  u.xml = pitch != 0;
  auto append_markup = [&u](const wchar_t* markup, size_t at) {
    for (const wchar_t* c = markup; *c; ++c) Append(u, *c, at);
  };
  if (u.xml) append_markup((L"<pitch absmiddle=\"" + std::to_wstring(pitch) + L"\">").c_str(), 0);
  size_t i = 0;
  while (i < utf8.size()) {
    auto byte = static_cast<unsigned char>(utf8[i]);
    size_t length = byte < 0x80 ? 1 : byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    if (i + length > utf8.size()) length = 1;
    wchar_t wide[2];
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data() + i, static_cast<int>(length), wide, 2);
    if (n <= 0) {
      length = 1;
      wide[0] = 0xFFFD;
      n = 1;
    }
    if (u.xml && wide[0] == L'<') append_markup(L"&lt;", i);
    else if (u.xml && wide[0] == L'>') append_markup(L"&gt;", i);
    else if (u.xml && wide[0] == L'&') append_markup(L"&amp;", i);
    else for (int k = 0; k < n; ++k) Append(u, wide[k], i);
    i += length;
  }
  if (u.xml) append_markup(L"</pitch>", utf8.size());
  u.byte_at.push_back(utf8.size());
  return u;
}

// Whether a voice speaks Portuguese (Brazil): its token's language attribute
// lists language ids in hexadecimal, separated by ";".
bool SpeaksBrazilianPortuguese(ISpObjectToken* token) {
  ComRef<ISpDataKey> attributes;
  wchar_t* languages = nullptr;
  if (FAILED(token->OpenKey(L"Attributes", &attributes.p)) ||
      FAILED(attributes->GetStringValue(L"Language", &languages)) || !languages) {
    return false;
  }
  bool found = false;
  for (wchar_t* at = languages; *at && !found;) {
    wchar_t* end = at;
    found = wcstoul(at, &end, 16) == kBrazilianLanguage;
    at = end == at ? at + 1 : end;
  }
  CoTaskMemFree(languages);
  return found;
}

// The first Brazilian voice installed, or null. The attribute is checked on
// each token too: not every SAPI (Wine's) filters by it.
ComRef<ISpObjectToken> BrazilianVoice() {
  ComRef<ISpObjectTokenCategory> category;
  ComRef<IEnumSpObjectTokens> tokens;
  if (FAILED(CoCreateInstance(CLSID_SpObjectTokenCategory, nullptr, CLSCTX_ALL, IID_ISpObjectTokenCategory,
                              category.out())) ||
      FAILED(category->SetId(kVoicesCategory, FALSE)) ||
      FAILED(category->EnumTokens(kBrazilianVoice, nullptr, &tokens.p)) || !tokens.p) {
    return {};
  }
  for (ComRef<ISpObjectToken> token; tokens->Next(1, &token.p, nullptr) == S_OK; token = ComRef<ISpObjectToken>()) {
    if (SpeaksBrazilianPortuguese(token.p)) return token;
  }
  return {};
}

// The voice made and set: the Brazilian one when Portuguese is asked for and
// installed, else the default; null where SAPI is missing or does not answer.
ComRef<ISpVoice> MakeVoice(int rate, const std::string& language) {
  ComRef<ISpVoice> voice;
  if (FAILED(CoCreateInstance(CLSID_SpVoice, nullptr, CLSCTX_ALL, IID_ISpVoice, voice.out()))) return {};
  if (language.size() >= 2 && (language[0] | 0x20) == 'p' && (language[1] | 0x20) == 't') {
    if (ComRef<ISpObjectToken> token = BrazilianVoice(); token.p) voice->SetVoice(token.p);
  }
  // A voice that cannot take its rate or tell its status cannot be followed.
  SPVOICESTATUS status{};
  if (FAILED(voice->SetRate(std::clamp(rate / 10, -10, 10))) || FAILED(voice->GetStatus(&status, nullptr))) return {};
  return voice;
}

void Work(std::shared_ptr<Link> l, int rate, std::string language) {
  bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  {
    ComRef<ISpVoice> voice;
    if (com) voice = MakeVoice(rate, language);
    std::unique_lock<std::mutex> lock(l->mutex);
    l->opened = true;
    l->ready = voice.p != nullptr;
    l->changed.notify_all();
    // Calls to the voice are made with the lock let go; the program's thread
    // sees how long one has been out.
    auto call = [&](auto&& make, Clock::duration limit = kAnswerLimit) {
      l->in_call = true;
      l->call_due = Clock::now() + limit;
      lock.unlock();
      auto result = make();
      lock.lock();
      l->in_call = false;
      return result;
    };
    while (voice.p && !l->abandoned && !l->closing) {
      auto wanted = [&] {
        return l->abandoned || l->closing || l->cancel || (!l->front_sent && !l->utterances.empty());
      };
      if (l->front_sent) l->changed.wait_for(lock, kPollEvery, wanted);
      else l->changed.wait(lock, wanted);
      if (l->abandoned || l->closing) break;
      if (l->cancel) {
        l->cancel = false;
        call([&] { return voice->Speak(nullptr, SPF_ASYNC | SPF_PURGEBEFORESPEAK, nullptr); });
      } else if (!l->front_sent && !l->utterances.empty()) {
        const Utterance& u = l->utterances.front();
        std::wstring input = u.input;
        DWORD flags = SPF_ASYNC | (u.xml ? SPF_IS_XML : SPF_IS_NOT_XML);
        unsigned epoch = l->epoch;
        l->front_sent = true;
        l->progress = Clock::now();
        ULONG stream = 0;
        // The first text may wait for the engine to load.
        HRESULT hr = call([&] { return voice->Speak(input.c_str(), flags, &stream); }, kBeginLimit);
        if (epoch == l->epoch && FAILED(hr)) l->refused = true;
        else if (epoch == l->epoch && !l->utterances.empty()) l->utterances.front().stream = stream;
      } else if (l->front_sent) {
        unsigned epoch = l->epoch;
        SPVOICESTATUS status{};
        HRESULT done = call([&] { return voice->WaitUntilDone(0); });
        HRESULT read = call([&] { return voice->GetStatus(&status, nullptr); });
        if (epoch != l->epoch || !l->front_sent || l->utterances.empty()) continue;
        Utterance& u = l->utterances.front();
        if (FAILED(done) || FAILED(read)) {
          l->refused = true;
        } else if (done == S_OK) {
          l->utterances.pop_front();
          l->front_sent = false;
          l->progress = Clock::now();
          PostQueueMessage(Message{MessageKind::Wake});
        } else if ((status.dwRunningState & SPRS_IS_SPEAKING) && status.ulCurrentStream == u.stream) {
          // Positions count UTF-16 characters of the input. Should a voice leave
          // the markup out of the count, the map errs towards saying a word again.
          size_t at = u.byte_at[std::min<size_t>(status.ulInputWordPos, u.byte_at.size() - 1)];
          if (!u.begun || (status.ulInputWordLen > 0 && at > u.heard)) l->progress = Clock::now();
          u.begun = true;
          if (status.ulInputWordLen > 0) {
            u.words_seen = true;
            u.heard = std::max(u.heard, at);
          }
        }
      }
      l->changed.notify_all();
    }
    if (voice.p) {
      lock.unlock();
      voice->Speak(nullptr, SPF_PURGEBEFORESPEAK, nullptr);
      lock.lock();
    }
    lock.unlock();
  }
  if (com) CoUninitialize();
  std::lock_guard<std::mutex> lock(l->mutex);
  l->closed = true;
  l->changed.notify_all();
}

// The program's thread lets go of the voice's thread without waiting for it.
// What the voice had not said is kept for the built-in voice.
void Abandon() {
  if (!link) return;
  {
    std::lock_guard<std::mutex> lock(link->mutex);
    link->abandoned = true;
    for (const Utterance& u : link->utterances) {
      if (!unspoken.empty()) unspoken += ' ';
      unspoken += u.text.substr(u.heard);
    }
    link->utterances.clear();
    link->front_sent = false;
    link->changed.notify_all();
  }
  link.reset();
}

// The expected length of a text at the rate set: rates from -100 to 100 run
// from three times slower to three times faster.
Clock::duration ExpectedLength(size_t bytes) {
  double speedup = std::pow(3.0, std::clamp(rateSetting, -100, 100) / 100.0);
  double seconds = static_cast<double>(bytes) / (kCharactersPerSecond * speedup);
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// When the front utterance must next show progress: its begin, the next word
// after the one being said, or its end when the voice reports no words.
Clock::time_point NextProgressDue(const Link& l) {
  const Utterance& u = l.utterances.front();
  if (!u.begun) return l.progress + kBeginLimit;
  size_t to = u.text.size();
  if (u.words_seen) {
    size_t blank = u.text.find(' ', u.heard + 1);
    if (blank != std::string::npos) to = blank + 1;
  }
  return l.progress + ExpectedLength(to - u.heard) + kMessageMargin;
}

}  // namespace

bool SpeechServiceOpen(int, int rate, int pitch, const std::string& language) {
  if (link) return true;
  failed = false;
  unspoken.clear();
  auto l = std::make_shared<Link>();
  link = l;
  rateSetting = rate;
  // SAPI's pitch runs from -10 to 10, as its rate does.
  pitchSetting = std::clamp(pitch / 10, -10, 10);
  std::thread(Work, l, rate, language).detach();
  std::unique_lock<std::mutex> lock(l->mutex);
  bool answered = l->changed.wait_for(lock, kOpenLimit, [&] { return l->opened; });
  bool ready = answered && l->ready;
  lock.unlock();
  if (!ready) {
    // A voice that does not answer in time has failed; one that SAPI cannot
    // make or follow is simply absent.
    failed = !answered;
    Abandon();
    return false;
  }
  return true;
}

bool SpeechServiceSay(const std::string& utf8) {
  if (!link) return false;
  std::lock_guard<std::mutex> lock(link->mutex);
  link->utterances.push_back(MakeUtterance(utf8, pitchSetting));
  link->changed.notify_all();
  return true;
}

bool SpeechServiceSpeaking() {
  if (!link) return false;
  bool speaking;
  bool late;
  {
    std::lock_guard<std::mutex> lock(link->mutex);
    Clock::time_point now = Clock::now();
    speaking = link->in_call || !link->utterances.empty();
    late = link->refused || (link->in_call && now > link->call_due) ||
           (link->front_sent && !link->utterances.empty() && now > NextProgressDue(*link));
  }
  if (late) {
    failed = true;
    Abandon();
    return false;
  }
  return speaking;
}

std::string SpeechServiceUnspoken() {
  std::string text;
  text.swap(unspoken);
  return text;
}

bool SpeechServiceFailed() { return failed; }

void SpeechServiceStop() {
  if (!link) return;
  std::lock_guard<std::mutex> lock(link->mutex);
  link->utterances.clear();
  link->front_sent = false;
  ++link->epoch;
  link->cancel = true;
  link->changed.notify_all();
}

void SpeechServiceClose() {
  if (!link) return;
  std::shared_ptr<Link> l = link;
  std::unique_lock<std::mutex> lock(l->mutex);
  l->closing = true;
  l->changed.notify_all();
  bool closed = l->changed.wait_for(lock, kCloseLimit, [&] { return l->closed; });
  lock.unlock();
  if (!closed) failed = true;
  Abandon();
}

}  // namespace korale
