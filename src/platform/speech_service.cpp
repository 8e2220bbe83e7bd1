// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop's speech service, speech-dispatcher, standing where SAPI 5 is on
// Windows. It speaks on its own; how far it has got is learnt from its begin,
// index mark and end notices, which arrive on the library's thread.
//
// The library's calls wait for the service's answer without a limit, and a
// service whose audio cannot open, or that stops answering, would hold the
// program's only thread (and with it the keys) for good. So every call to the
// library runs on a worker thread of its own, and the program's thread only
// waits with a bound: about 1 s for the connection and for each call, about
// 1 s for a message to begin once its turn has come, and, while it speaks,
// for each stretch between two index marks its expected length plus about
// 1 s. Marks stand every few words, so a service that falls silent in the
// middle of a long text is found out within seconds, not at the text's end.
// Past a bound the service counts as failed, the worker is left to itself
// (it drops the connection if it ever gets one), and what the service has
// not yet said is handed back for the built-in voice to say.
#include "platform/loaded_library.h"
#include "platform/message_queue.h"
#include "platform/speech_libraries.h"

#include <speech-dispatcher/libspeechd.h>

#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace korale {

namespace {

using Clock = std::chrono::steady_clock;

#define SPEECHD_FUNCTIONS(X)                                                                  \
  X(spd_, get_default_address) X(, SPDConnectionAddress__free) X(spd_, open2) X(spd_, close) \
  X(spd_, say) X(spd_, cancel) X(spd_, set_notification_on) X(spd_, set_language)           \
  X(spd_, set_voice_rate) X(spd_, set_voice_pitch) X(spd_, set_voice_type) X(spd_, set_data_mode)

struct Speechd {
  static constexpr const char* soname = "libspeechd.so.2";
  KORALE_LIBRARY_FUNCTIONS(SPEECHD_FUNCTIONS)
};

constexpr auto kConnectLimit = std::chrono::milliseconds(1000);
constexpr auto kCloseLimit = std::chrono::milliseconds(1000);
// A call, or the begin of a message whose turn has come, is answered within this.
constexpr auto kAnswerLimit = std::chrono::milliseconds(1000);
// A stretch between marks may take this much longer than its expected length.
constexpr auto kMessageMargin = std::chrono::milliseconds(1000);
// Characters per second at the service's normal rate, on the slow side.
constexpr double kCharactersPerSecond = 10.0;
// An index mark is set at the first blank after this many characters.
constexpr size_t kMarkEvery = 24;

// One text handed to the service, until it ends.
struct Utterance {
  std::string text;            // UTF-8, as handed over
  std::vector<size_t> marks;   // where in the text mark N stands
  std::string ssml;            // what is sent
  size_t id = 0;               // the service's message id, once said
  bool begun = false;
  size_t heard = 0;            // bytes of text said, up to the last mark reached
};

// What the worker shares with the program's thread. It is owned jointly, so a
// worker left behind on a hung service still has it when it wakes up.
struct Link {
  std::mutex mutex;
  std::condition_variable changed;
  SPDConnection* connection = nullptr;
  bool opened = false;         // the open call came back
  bool abandoned = false;      // the program gave up on this worker
  std::deque<Utterance> utterances;  // in order; the front one speaks
  size_t unsent = 0;           // utterances at the back not yet handed to the service
  bool cancel = false;
  bool closing = false;
  bool closed = false;
  bool in_call = false;        // a say or cancel call has not come back
  Clock::time_point call_since;
  bool refused = false;        // the service refused a message
  Clock::time_point progress;  // the front utterance's turn began, or its last notice came
  size_t stale = 0;            // notices of messages up to this id come after a stop
};

std::shared_ptr<Link> link;
int rateSetting = 0;
bool failed = false;
std::string unspoken;

// The library's notices carry no context: they go to the link of the moment.
std::shared_ptr<Link> noticeLink;
std::mutex noticeMutex;

std::shared_ptr<Link> NoticeLink() {
  std::lock_guard<std::mutex> lock(noticeMutex);
  return noticeLink;
}

// The utterance a notice is about: by its id, or the front one while the
// call that says it has not yet come back with the id.
Utterance* Addressed(Link& l, size_t message) {
  if (message <= l.stale) return nullptr;
  for (Utterance& u : l.utterances) {
    if (u.id == message) return &u;
  }
  if (!l.utterances.empty() && l.utterances.front().id == 0) return &l.utterances.front();
  return nullptr;
}

void Began(size_t message, size_t, SPDNotificationType) {
  std::shared_ptr<Link> l = NoticeLink();
  if (!l) return;
  std::lock_guard<std::mutex> lock(l->mutex);
  if (Utterance* u = Addressed(*l, message)) {
    u->begun = true;
    l->progress = Clock::now();
  }
}

void Marked(size_t message, size_t, SPDNotificationType, char* mark) {
  std::shared_ptr<Link> l = NoticeLink();
  if (!l || !mark) return;
  std::lock_guard<std::mutex> lock(l->mutex);
  Utterance* u = Addressed(*l, message);
  size_t n = static_cast<size_t>(std::strtoul(mark, nullptr, 10));
  if (!u || n >= u->marks.size()) return;
  u->begun = true;
  u->heard = std::max(u->heard, u->marks[n]);
  l->progress = Clock::now();
}

void Finished(size_t message, size_t, SPDNotificationType) {
  std::shared_ptr<Link> l = NoticeLink();
  if (!l) return;
  {
    std::lock_guard<std::mutex> lock(l->mutex);
    // Messages end in order: this one and any before it are done. One whose
    // id has not come back yet is the one being said, so the notice is its.
    while (message > l->stale && l->utterances.size() > l->unsent) {
      size_t id = l->utterances.front().id;
      if (id > message) break;
      l->utterances.pop_front();
      if (id == 0) break;
    }
    l->progress = Clock::now();
  }
  PostQueueMessage(Message{MessageKind::Wake});
}

void AppendEscaped(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
}

// The text as SSML with a mark at the first blank after every few words.
Utterance MakeUtterance(const std::string& utf8) {
  Utterance u;
  u.text = utf8;
  u.ssml = "<speak>";
  size_t from = 0;
  while (from < utf8.size()) {
    size_t blank = utf8.size() - from > kMarkEvery ? utf8.find(' ', from + kMarkEvery) : std::string::npos;
    size_t to = blank == std::string::npos ? utf8.size() : blank + 1;
    AppendEscaped(u.ssml, std::string_view(utf8).substr(from, to - from));
    if (to < utf8.size()) {
      u.ssml += "<mark name=\"" + std::to_string(u.marks.size()) + "\"/>";
      u.marks.push_back(to);
    }
    from = to;
  }
  u.ssml += "</speak>";
  return u;
}

SPDConnection* Connect(const Speechd* spd, int voice_type, int rate, int pitch,
                       const std::string& language) {
  char* error = nullptr;
  SPDConnectionAddress* address = spd->get_default_address(&error);
  free(error);
  error = nullptr;
  if (!address) return nullptr;
  // No autospawn: a desktop without the service answers at once.
  SPDConnection* c = spd->open2("korale", "speech", nullptr, SPD_MODE_THREADED, address, 0, &error);
  spd->SPDConnectionAddress__free(address);
  free(error);
  if (!c) return nullptr;
  c->callback_begin = Began;
  c->callback_end = Finished;
  c->callback_cancel = Finished;
  c->callback_im = Marked;
  spd->set_notification_on(c, SPD_BEGIN);
  spd->set_notification_on(c, SPD_END);
  spd->set_notification_on(c, SPD_CANCEL);
  spd->set_notification_on(c, SPD_INDEX_MARKS);
  spd->set_data_mode(c, SPD_DATA_SSML);
  spd->set_language(c, language.c_str());
  spd->set_voice_rate(c, std::clamp(rate, -100, 100));
  spd->set_voice_pitch(c, std::clamp(pitch, -100, 100));
  if (voice_type >= SPD_MALE1 && voice_type <= SPD_CHILD_FEMALE) {
    spd->set_voice_type(c, static_cast<SPDVoiceType>(voice_type));
  }
  return c;
}

void Work(std::shared_ptr<Link> l, int voice_type, int rate, int pitch, std::string language) {
  // Loaded already by the open that started this worker.
  const Speechd* spd = LoadFunctions<Speechd>();
  SPDConnection* c = Connect(spd, voice_type, rate, pitch, language);
  std::unique_lock<std::mutex> lock(l->mutex);
  l->connection = c;
  l->opened = true;
  l->changed.notify_all();
  while (c && !l->abandoned && !l->closing) {
    l->changed.wait(lock, [&] { return l->abandoned || l->closing || l->cancel || l->unsent > 0; });
    if (l->abandoned || l->closing) break;
    l->in_call = true;
    l->call_since = Clock::now();
    if (l->cancel) {
      l->cancel = false;
      lock.unlock();
      spd->cancel(c);
    } else {
      Utterance& u = l->utterances[l->utterances.size() - l->unsent];
      std::string ssml = u.ssml;
      --l->unsent;
      lock.unlock();
      int id = spd->say(c, SPD_TEXT, ssml.c_str());
      lock.lock();
      // The utterance is still the one said unless a stop dropped it.
      size_t said = l->utterances.size() - l->unsent;
      if (id <= 0) l->refused = true;
      else if (said > 0 && l->utterances[said - 1].id == 0) l->utterances[said - 1].id = static_cast<size_t>(id);
      else l->stale = std::max(l->stale, static_cast<size_t>(id));
      lock.unlock();
    }
    lock.lock();
    l->in_call = false;
    l->changed.notify_all();
    PostQueueMessage(Message{MessageKind::Wake});
  }
  lock.unlock();
  if (c) spd->close(c);
  lock.lock();
  l->connection = nullptr;
  l->closed = true;
  l->changed.notify_all();
}

// The program's thread lets go of the worker without waiting for it. What the
// service had not said is kept for the built-in voice.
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
    link->unsent = 0;
    link->changed.notify_all();
  }
  {
    std::lock_guard<std::mutex> lock(noticeMutex);
    if (noticeLink == link) noticeLink.reset();
  }
  link.reset();
}

// The expected length of a text at the rate set: SAPI-like rates from -100 to
// 100 run from three times slower to three times faster.
Clock::duration ExpectedLength(size_t bytes) {
  double speedup = std::pow(3.0, std::clamp(rateSetting, -100, 100) / 100.0);
  double seconds = static_cast<double>(bytes) / (kCharactersPerSecond * speedup);
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// When the next notice of the speaking utterance is due: its begin, or the
// next mark or its end after the stretch it is saying.
Clock::time_point NextNoticeDue(const Link& l) {
  const Utterance& u = l.utterances.front();
  if (!u.begun) return l.progress + kAnswerLimit;
  auto next = std::upper_bound(u.marks.begin(), u.marks.end(), u.heard);
  size_t stretch = (next == u.marks.end() ? u.text.size() : *next) - u.heard;
  return l.progress + ExpectedLength(stretch) + kMessageMargin;
}

}  // namespace

bool SpeechServiceOpen(int voice_type, int rate, int pitch, const std::string& language) {
  if (link) return true;
  failed = false;
  unspoken.clear();
  // Without the library the service is simply absent. It is loaded here and
  // not by the worker, so loading does not count against the connection's bound.
  if (!LoadFunctions<Speechd>()) return false;
  auto l = std::make_shared<Link>();
  {
    std::lock_guard<std::mutex> lock(noticeMutex);
    noticeLink = l;
  }
  link = l;
  rateSetting = rate;
  std::thread(Work, l, voice_type, rate, pitch, language).detach();
  std::unique_lock<std::mutex> lock(l->mutex);
  bool answered = l->changed.wait_for(lock, kConnectLimit, [&] { return l->opened; });
  bool connected = answered && l->connection;
  lock.unlock();
  if (!connected) {
    // A service that does not answer in time has failed; one that is not
    // there at all is simply absent.
    failed = !answered;
    Abandon();
    return false;
  }
  return true;
}

bool SpeechServiceSay(const std::string& utf8) {
  if (!link) return false;
  std::lock_guard<std::mutex> lock(link->mutex);
  // A message's turn begins now when nothing speaks before it.
  if (link->utterances.empty()) link->progress = Clock::now();
  link->utterances.push_back(MakeUtterance(utf8));
  ++link->unsent;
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
    late = link->refused || (link->in_call && now > link->call_since + kAnswerLimit) ||
           (!link->utterances.empty() && link->utterances.size() > link->unsent && now > NextNoticeDue(*link));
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
  for (const Utterance& u : link->utterances) link->stale = std::max(link->stale, u.id);
  link->utterances.clear();
  link->unsent = 0;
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
