// SPDX-License-Identifier: GPL-3.0-or-later
// Feed loading. Every failure is spoken and answers false, which takes the
// user back to the channel choice; a feed with structure faults is offered
// anyway, after the keys typed while it loaded are thrown away.
//
// The user is never left in silence while a feed loads: ESC ends the request
// at once, and a load that takes longer than a second ticks softly every
// second until it ends.
//
// A channel whose address is the site's page rather than its feed is common
// (the user copied what the browser showed): when the page announces a feed,
// the user hears so and that feed is loaded in its place.
//
// A channel the user has accepted despite its faults is not asked about
// again while the program runs, as long as its faults stay the same; the
// question names the first fault, which the screen alone showed before.
#include "feeds/feed_loader.h"

#include <chrono>
#include <map>
#include <set>

#include "catalogue/messages.h"
#include "console/console.h"
#include "console/key_queue.h"
#include "console/keyboard.h"
#include "console/speech.h"
#include "feeds/feed_discovery.h"
#include "feeds/feed_parse.h"
#include "net/http_client.h"
#include "platform/message_queue.h"
#include "platform/view.h"

namespace parlume {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kTickHertz = 400;
constexpr auto kTickLength = std::chrono::milliseconds(50);
constexpr auto kTickEvery = std::chrono::seconds(1);
// Often enough to end a tick on time and to see ESC at once in every view.
constexpr int kPulseMs = 20;

// ESC is seen as the console takes its message, so the other keys typed
// during the load stay in the queue in their order.
bool escapePressed = false;

void NoteEscape(const korale::Message& message) {
  if (message.kind == korale::MessageKind::Char && message.code == 27) escapePressed = true;
}

struct WaitingTick {
  Clock::time_point next = Clock::now() + kTickEvery;
  Clock::time_point stop;
  bool sounding = false;

  void Pulse() {
    Clock::time_point now = Clock::now();
    if (sounding && now >= stop) End();
    if (now >= next) {
      korale::ConsoleTone(kTickHertz);
      sounding = true;
      stop = now + kTickLength;
      next += kTickEvery;
    }
  }
  void End() {
    if (sounding) korale::ConsoleToneStop();
    sounding = false;
  }
};

HttpResult Fetch(const std::string& address) {
  escapePressed = false;
  WaitingTick tick;
  HttpWatch watch;
  watch.pulse_ms = kPulseMs;
  watch.keep_going = [&tick] {
    if (escapePressed) return false;
    tick.Pulse();
    return true;
  };
  korale::SetMessageObserver(NoteEscape);
  HttpResult response = HttpGet(address, watch);
  korale::SetMessageObserver(nullptr);
  tick.End();
  return response;
}

// The fault lines of the parse under way, written as they come and kept.
std::vector<std::string> faultLines;

void KeepFaultLine(std::string_view line) {
  korale::WriteLine(line);
  faultLines.emplace_back(line);
}

// The channels accepted despite their faults, by address, with those faults.
std::map<std::string, std::set<std::string>> acceptedFaults;

// A page, not a feed: only then is the body kept for a look at its links.
bool LooksLikePage(std::string_view body) {
  std::string head(body.substr(0, 4096));
  for (char& c : head) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return head.find("<html") != std::string::npos || head.find("<!doctype html") != std::string::npos;
}

bool Load(const std::string& address, TRss& channel, bool discover, std::string* announced) {
  HttpResult response = Fetch(address);
  if (response.failure == HttpFailure::Cancelled) {
    korale::CurrentView().wait_input(0);
    korale::FlushKeys();
    SpeakMessage("PLCARCAN", 1);
    return false;
  }
  if (response.status == 200) {
    std::string_view page = discover && LooksLikePage(response.body) ? response.body : std::string_view();
    faultLines.clear();
    SetFaultLineSink(KeepFaultLine);
    FeedParseResult parsed = ParseFeedBody(response.body, channel, address);
    SetFaultLineSink(nullptr);
    if (parsed.kind == FeedKind::None) {
      std::vector<std::string> feeds = AnnouncedFeeds(page, address);
      if (feeds.empty()) {
        SpeakMessage("PLRSSINV", 1);
        return false;
      }
      SpeakMessage("PLRSSACH", 1);
      korale::WriteLine(feeds.front());
      if (!Load(feeds.front(), channel, false, nullptr)) return false;
      if (announced) *announced = feeds.front();
      return true;
    }
    if (parsed.clean) return true;
    std::set<std::string> faults(faultLines.begin(), faultLines.end());
    if (auto known = acceptedFaults.find(address); known != acceptedFaults.end() && known->second == faults) return true;
    // Keys typed while the feed loaded may still sit in the view, which hands
    // input over only when asked; take them in so that the flush drops them.
    korale::CurrentView().wait_input(0);
    korale::FlushKeys();
    korale::WriteLine();
    if (!faultLines.empty()) korale::Speak(faultLines.front());
    SpeakMessage("PLXMLERR", 0);
    korale::KeyPress answer = korale::GetKey();
    korale::WriteLine();
    if (answer.character != 'S' && answer.character != 's') return false;
    acceptedFaults[address] = std::move(faults);
    return true;
  }
  SpeakMessage("PLNAOCRG", 1);
  SpeakMessage("PLSTATUS", 1);
  korale::WriteLineAndSpeak(std::to_string(response.status));
  // A refused certificate is told apart from a network that is down: the
  // user's connection works, the site's identity does not.
  if (response.failure == HttpFailure::Certificate) SpeakMessage("PLCERTIF", 1);
  else if (response.status == -1) SpeakMessage("PLINTCAI", 1);
  else if (response.status >= 400) SpeakMessage("PLSITEFO", 1);
  return false;
}

}  // namespace

bool LoadFeed(const std::string& address, TRss& channel, std::string* announced) {
  if (announced) announced->clear();
  return Load(address, channel, true, announced);
}

}  // namespace parlume
