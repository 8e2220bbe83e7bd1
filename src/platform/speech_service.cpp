// The desktop's speech service, speech-dispatcher, standing where SAPI 5 is on
// Windows. It speaks on its own; whether it is still speaking is learnt from
// its end and cancel notices, which arrive on the library's thread.
//
// The library's calls wait for the service's answer without a limit, and a
// service whose audio cannot open, or that stops answering, would hold the
// program's only thread (and with it the keys) for good. So every call to the
// library runs on a worker thread of its own, and the program's thread only
// waits with a bound: about 1 s for the connection, and for each message its
// expected length plus a margin. Past a bound the service counts as failed,
// the worker is left to itself (it drops the connection if it ever gets one)
// and speech output falls back to the built-in voice.
#include "platform/loaded_library.h"
#include "platform/platform.h"

#include <speech-dispatcher/libspeechd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace korale {

namespace {

using Clock = std::chrono::steady_clock;

#define SPEECHD_FUNCTIONS(X)                                                                  \
  X(spd_, get_default_address) X(, SPDConnectionAddress__free) X(spd_, open2) X(spd_, close) \
  X(spd_, say) X(spd_, cancel) X(spd_, set_notification_on) X(spd_, set_language)           \
  X(spd_, set_voice_rate) X(spd_, set_voice_pitch) X(spd_, set_voice_type)

struct Speechd {
  static constexpr const char* soname = "libspeechd.so.2";
  KORALE_LIBRARY_FUNCTIONS(SPEECHD_FUNCTIONS)
};

constexpr auto kConnectLimit = std::chrono::milliseconds(1000);
constexpr auto kCloseLimit = std::chrono::milliseconds(1000);
// A message may take this much longer than its expected length.
constexpr auto kMessageMargin = std::chrono::milliseconds(3000);
// Characters per second at the service's normal rate, on the slow side.
constexpr double kCharactersPerSecond = 10.0;

// What the worker shares with the program's thread. It is owned jointly, so a
// worker left behind on a hung service still has it when it wakes up.
struct Link {
  std::mutex mutex;
  std::condition_variable changed;
  SPDConnection* connection = nullptr;
  bool opened = false;         // the open call came back
  bool abandoned = false;      // the program gave up on this worker
  std::deque<std::string> texts;
  bool cancel = false;
  bool closing = false;
  bool closed = false;
  bool in_call = false;        // a say or cancel call has not come back
  bool refused = false;        // the service refused a message
  size_t last_said = 0;        // message ids of the service
  size_t last_ended = 0;
};

std::shared_ptr<Link> link;
int rateSetting = 0;
Clock::time_point deadline;
bool failed = false;

// The library's notices carry no context: they go to the link of the moment.
std::shared_ptr<Link> noticeLink;
std::mutex noticeMutex;

void Finished(size_t message, size_t, SPDNotificationType) {
  std::shared_ptr<Link> l;
  {
    std::lock_guard<std::mutex> lock(noticeMutex);
    l = noticeLink;
  }
  if (!l) return;
  {
    std::lock_guard<std::mutex> lock(l->mutex);
    l->last_ended = std::max(l->last_ended, message);
  }
  PostQueueMessage(Message{MessageKind::Wake});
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
  c->callback_end = Finished;
  c->callback_cancel = Finished;
  spd->set_notification_on(c, SPD_END);
  spd->set_notification_on(c, SPD_CANCEL);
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
    l->changed.wait(lock, [&] { return l->abandoned || l->closing || l->cancel || !l->texts.empty(); });
    if (l->abandoned || l->closing) break;
    l->in_call = true;
    if (l->cancel) {
      l->cancel = false;
      lock.unlock();
      spd->cancel(c);
    } else {
      std::string text = std::move(l->texts.front());
      l->texts.pop_front();
      lock.unlock();
      int id = spd->say(c, SPD_TEXT, text.c_str());
      lock.lock();
      if (id > 0) l->last_said = static_cast<size_t>(id);
      else l->refused = true;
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

// The program's thread lets go of the worker without waiting for it.
void Abandon() {
  if (!link) return;
  {
    std::lock_guard<std::mutex> lock(link->mutex);
    link->abandoned = true;
    link->texts.clear();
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
Clock::duration ExpectedLength(const std::string& utf8) {
  double speedup = std::pow(3.0, std::clamp(rateSetting, -100, 100) / 100.0);
  double seconds = static_cast<double>(utf8.size()) / (kCharactersPerSecond * speedup);
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

}  // namespace

bool SpeechServiceOpen(int voice_type, int rate, int pitch, const std::string& language) {
  if (link) return true;
  failed = false;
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
  Clock::time_point now = Clock::now();
  std::lock_guard<std::mutex> lock(link->mutex);
  // A message queued behind others may end only after them.
  bool idle = !link->in_call && link->texts.empty() && link->last_ended >= link->last_said;
  deadline = (idle ? now : std::max(deadline, now)) + ExpectedLength(utf8);
  link->texts.push_back(utf8);
  link->changed.notify_all();
  return true;
}

bool SpeechServiceSpeaking() {
  if (!link) return false;
  bool speaking;
  bool refused;
  {
    std::lock_guard<std::mutex> lock(link->mutex);
    speaking = link->in_call || !link->texts.empty() || link->last_ended < link->last_said;
    refused = link->refused;
  }
  if (refused || (speaking && Clock::now() > deadline + kMessageMargin)) {
    failed = true;
    Abandon();
    return false;
  }
  return speaking;
}

bool SpeechServiceFailed() { return failed; }

void SpeechServiceStop() {
  if (!link) return;
  std::lock_guard<std::mutex> lock(link->mutex);
  link->texts.clear();
  link->cancel = true;
  link->last_ended = link->last_said;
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
