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
//
// The last good body of each channel is kept (state/news_state): the next
// fetch asks the server whether it changed, an unchanged feed (304) is read
// from the copy, and when a load fails, whatever the reason, the copy is
// offered with its age.
//
// A category's feeds can be fetched together, for the count of new items of
// each: a few requests at once, and at most two from one server, each on a
// worker thread that does the network part alone, while this thread keeps
// the waiting tick, sees ESC and reads each answer as it comes, exactly as a
// load would read and keep it (so the news memory is only ever written from
// here). A worker that ends posts a message, so this thread sleeps in the
// message queue and takes each answer, and starts the next request, the
// moment it comes. ESC ends every request under way at once and the
// channels not yet started.
#include "feeds/feed_loader.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <deque>
#include <list>
#include <map>
#include <optional>
#include <set>
#include <thread>

#include "catalogue/messages.h"
#include "console/console.h"
#include "console/key_queue.h"
#include "console/keyboard.h"
#include "console/speech.h"
#include "feeds/feed_discovery.h"
#include "feeds/feed_parse.h"
#include "net/http_client.h"
#include "net/trust_setting.h"
#include "net/url.h"
#include "platform/message_queue.h"
#include "platform/view.h"
#include "state/news_state.h"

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
  // When Pulse has something to do next.
  Clock::time_point Due() const { return sounding ? std::min(stop, next) : next; }
};

HttpResult Fetch(const std::string& address, const HttpValidators& validators, WaitingTick& tick) {
  HttpWatch watch;
  watch.pulse_ms = kPulseMs;
  watch.keep_going = [&tick] {
    if (escapePressed) return false;
    tick.Pulse();
    return true;
  };
  return HttpGet(address, watch, validators);
}

HttpResult FetchAlone(const std::string& address, const HttpValidators& validators) {
  escapePressed = false;
  WaitingTick tick;
  korale::SetMessageObserver(NoteEscape);
  HttpResult response = Fetch(address, validators, tick);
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

// Why a request failed, said before its status. Each failure is told apart,
// so that a slow or refusing site is never taken for the user's own
// connection: that is said only when nothing can be reached.
struct FailureMessage {
  HttpFailure failure;
  const char* key;
};

constexpr FailureMessage kFailureMessages[] = {
  {HttpFailure::NameNotFound, "PLNOMEIN"},
  {HttpFailure::NoNetwork, "PLINTCAI"},
  {HttpFailure::Refused, "PLRECUSA"},
  {HttpFailure::NoConnection, "PLSEMCON"},
  {HttpFailure::Certificate, "PLCERTIF"},
  {HttpFailure::TimedOut, "PLSEMRES"},
  {HttpFailure::BrokenAnswer, "PLRESPQB"},
  {HttpFailure::TooLarge, "PLGRANDE"},
  {HttpFailure::NotWeb, "PLNAOWEB"},
};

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

bool Load(const std::string& address, TRss& channel, bool discover, std::string* announced);

// The error statuses that say something other than a site out of order: an
// address the site no longer has, and a site that lets no one in.
struct StatusMessage {
  int status;
  const char* key;
};

constexpr StatusMessage kStatusMessages[] = {
  {404, "PLNAOEXI"},
  {410, "PLNAOEXI"},
  {401, "PLSEMACE"},
  {403, "PLSEMACE"},
};

// The message that says why a request failed; none for a status below 400
// that came with no failure.
const char* FailureKey(const HttpResult& response) {
  for (const FailureMessage& failure : kFailureMessages) {
    if (failure.failure == response.failure) return failure.key;
  }
  for (const StatusMessage& known : kStatusMessages) {
    if (known.status == response.status) return known.key;
  }
  return response.status >= 400 ? "PLSITEFO" : nullptr;
}

int64_t Now() { return static_cast<int64_t>(std::time(nullptr)); }

// Keys typed while the feed loaded may still sit in the view, which hands
// input over only when asked; take them in so that the flush drops them.
void DropTypedKeys() {
  korale::CurrentView().wait_input(0);
  korale::FlushKeys();
}

// What a body turned out to be.
enum class BodyKind {
  Feed,
  Page,   // a page announcing a feed, which was loaded in its place
  Other,  // neither: said as not a feed
};

// Parses a body, fetched or kept, and asks about faults.
bool ReadFeedBody(const std::string& address, const std::string& body, TRss& channel, bool discover,
                  std::string* announced, BodyKind& kind) {
  std::string_view page = discover && LooksLikePage(body) ? std::string_view(body) : std::string_view();
  faultLines.clear();
  SetFaultLineSink(KeepFaultLine);
  FeedParseResult parsed = ParseFeedBody(body, channel, address);
  SetFaultLineSink(nullptr);
  kind = parsed.kind != FeedKind::None ? BodyKind::Feed : BodyKind::Other;
  if (kind == BodyKind::Other) {
    std::vector<std::string> feeds = AnnouncedFeeds(page, address);
    if (feeds.empty()) {
      SpeakMessage("PLRSSINV", 1);
      return false;
    }
    kind = BodyKind::Page;
    SpeakMessage("PLRSSACH", 1);
    korale::WriteLine(feeds.front());
    if (!Load(feeds.front(), channel, false, nullptr)) return false;
    if (announced) *announced = feeds.front();
    return true;
  }
  if (parsed.clean) return true;
  std::set<std::string> faults(faultLines.begin(), faultLines.end());
  if (auto known = acceptedFaults.find(address); known != acceptedFaults.end() && known->second == faults) return true;
  DropTypedKeys();
  korale::WriteLine();
  if (!faultLines.empty()) korale::Speak(faultLines.front());
  SpeakMessage("PLXMLERR", 0);
  korale::KeyPress answer = korale::GetKey();
  korale::WriteLine();
  if (answer.character != 'S' && answer.character != 's') return false;
  acceptedFaults[address] = std::move(faults);
  return true;
}

// A kept copy read in place of the feed; one that no longer reads as a feed
// is said once and forgotten, so it is never offered or read again.
bool ReadKeptCopy(const std::string& address, const std::string& body, TRss& channel, bool& damaged) {
  BodyKind kind = BodyKind::Feed;
  bool browse = ReadFeedBody(address, body, channel, false, nullptr, kind);
  damaged = kind != BodyKind::Feed;
  if (damaged) DropKeptCopy(address);
  return browse;
}

// After any failed load: the last good copy, with its age, for the user to
// take or decline.
bool OfferKeptCopy(const std::string& address, TRss& channel) {
  std::optional<CopyInfo> kept = FindKeptCopy(address);
  if (!kept) return false;
  std::optional<std::string> body = ReadKeptBody(address);
  if (!body) return false;
  DropTypedKeys();
  std::string question = MessageText("PLLERCOP") + CopyAgeText(kept->fetched, Now()) + "? ";
  korale::ConsoleWrite(question);
  korale::Speak(question);
  korale::KeyPress answer = korale::GetKey();
  korale::WriteLine();
  if (answer.character != 'S' && answer.character != 's') return false;
  bool damaged = false;
  return ReadKeptCopy(address, *body, channel, damaged);
}

// The memory's problems are said once a run, before the load that first
// meets them; a load never stops for them.
void SayMemoryProblem() {
  switch (TakeNewsStateProblem()) {
    case NewsStateProblem::None: break;
    case NewsStateProblem::Unusable: SpeakMessage("PLMEMINV", 1); break;
    case NewsStateProblem::NotSaved: SpeakMessage("PLMEMGRV", 1); break;
  }
}

bool Load(const std::string& address, TRss& channel, bool discover, std::string* announced) {
  SayMemoryProblem();
  // The kept copy's validators let an unchanged feed come back as a 304.
  std::optional<CopyInfo> kept = FindKeptCopy(address);
  HttpValidators validators;
  if (kept) validators = {kept->etag, kept->last_modified};
  HttpResult response = FetchAlone(address, validators);
  if (TakeTrustSettingProblem()) SpeakMessage("PLCERSIS", 1);
  if (response.status == 304) {
    std::optional<std::string> body = kept ? ReadKeptBody(address) : std::nullopt;
    if (body) {
      RenewCopy(address, {Now(), response.etag, response.last_modified});
      bool damaged = false;
      bool browse = ReadKeptCopy(address, *body, channel, damaged);
      if (!damaged) return browse;
    }
    // No copy to read (none was kept, it went meanwhile, or it was damaged):
    // the whole feed, then.
    response = FetchAlone(address, {});
  }
  if (response.failure == HttpFailure::Cancelled) {
    DropTypedKeys();
    SpeakMessage("PLCARCAN", 1);
    return OfferKeptCopy(address, channel);
  }
  if (response.status == 200) {
    BodyKind kind = BodyKind::Feed;
    bool browse = ReadFeedBody(address, response.body, channel, discover, announced, kind);
    if (browse && kind == BodyKind::Feed) KeepCopy(address, response.body, {Now(), response.etag, response.last_modified});
    // Not a feed (a site's error page sent as a success): the copy, then.
    if (kind == BodyKind::Other) return OfferKeptCopy(address, channel);
    return browse;
  }
  // The reason first, as it is what the user acts on; a request that got no
  // answer has no status to say.
  SpeakMessage("PLNAOCRG", 1);
  if (const char* key = FailureKey(response)) SpeakMessage(key, 1);
  if (response.status != -1) {
    SpeakMessage("PLSTATUS", 1);
    korale::WriteLineAndSpeak(std::to_string(response.status));
  }
  return OfferKeptCopy(address, channel);
}

void DropFaultLine(std::string_view) {}

// The same reading as a load's, without the question: a feed with faults
// is counted but its copy is not kept, as the user has not accepted it.
FeedNews ReadNews(const std::string& address, const std::string& body, bool keep, const HttpResult& response) {
  FeedNews news;
  TRss channel;
  SetFaultLineSink(DropFaultLine);
  FeedParseResult parsed = ParseFeedBody(body, channel, address);
  SetFaultLineSink(nullptr);
  if (parsed.kind == FeedKind::None) {
    news.problem = "PLRSSINV";
    return news;
  }
  news.read = true;
  news.items = static_cast<int>(channel.Items.size());
  news.visited = FeedHeardBefore(address);
  if (news.visited) {
    std::vector<bool> fresh = NewItems(address, channel);
    news.fresh = static_cast<int>(std::count(fresh.begin(), fresh.end(), true));
  }
  if (keep && parsed.clean) KeepCopy(address, body, {Now(), response.etag, response.last_modified});
  return news;
}

// How many of a category's channels are fetched at once, in all and from one
// server: enough that the slow sites' waits overlap, few enough to stay
// polite to a site that serves several of the channels.
constexpr size_t kFetchesAtOnce = 6;
constexpr size_t kFetchesPerServer = 2;

// The server an address is fetched from: its host and port.
std::string ServerOf(const std::string& address) {
  UrlParts url = SplitUrl(address);
  std::string server = url.host;
  for (char& c : server) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return server + ":" + std::to_string(url.port);
}

// One request for a channel's news. A channel whose address is a page
// announcing its feed is counted from that feed, kept under the feed's
// address as a load keeps it.
struct NewsRequest {
  size_t channel = 0;
  std::string address;
  bool discover = true;   // a page may name the feed to fetch in its place
  bool validated = true;  // asks with the kept copy's validators
};

// A request under way on its worker thread, which writes `response`, then
// `finished`, then posts a message to wake this thread; this thread reads
// them only after.
struct RunningFetch {
  NewsRequest request;
  std::string server;
  std::optional<CopyInfo> kept;  // read here, before the worker starts
  HttpResult response;
  std::atomic<bool> finished{false};
  std::thread worker;
};

// The requests under way. However the fetch ends (a window closed while it
// waits ends the program by an exception in the tests), they are cancelled
// and their threads joined: no worker outlives it.
struct Workers {
  std::atomic<bool> cancelled{false};
  // A list: each worker holds its own entry while others come and go.
  std::list<RunningFetch> running;

  ~Workers() {
    cancelled = true;
    for (RunningFetch& fetch : running) {
      if (fetch.worker.joinable()) fetch.worker.join();
    }
  }
};

void RunFetch(RunningFetch& fetch, const std::atomic<bool>& cancelled) {
  HttpWatch watch;
  watch.pulse_ms = kPulseMs;
  watch.worker = true;
  watch.keep_going = [&cancelled] { return !cancelled.load(); };
  HttpValidators validators;
  if (fetch.kept) validators = {fetch.kept->etag, fetch.kept->last_modified};
  fetch.response = HttpGet(fetch.request.address, watch, validators);
  fetch.finished = true;
  korale::PostQueueMessage(korale::Message{korale::MessageKind::Wake});
}

// Starts the requests that the limits allow, in the order they wait: a
// request for a server already fetched from twice lets the next one by.
void StartFetches(std::deque<NewsRequest>& pending, Workers& workers) {
  std::list<RunningFetch>& running = workers.running;
  for (auto it = pending.begin(); it != pending.end() && running.size() < kFetchesAtOnce && !workers.cancelled;) {
    std::string server = ServerOf(it->address);
    size_t same = static_cast<size_t>(
        std::count_if(running.begin(), running.end(), [&](const RunningFetch& f) { return f.server == server; }));
    if (same >= kFetchesPerServer) {
      ++it;
      continue;
    }
    RunningFetch& fetch = running.emplace_back();
    fetch.request = std::move(*it);
    fetch.server = std::move(server);
    it = pending.erase(it);
    if (fetch.request.validated) fetch.kept = FindKeptCopy(fetch.request.address);
    fetch.worker = std::thread(RunFetch, std::ref(fetch), std::cref(workers.cancelled));
  }
}

// Reads a finished request: the channel's news, or nothing and the request
// that comes next for it (the whole feed when a 304 has no copy behind it,
// or the feed a page announces).
FeedNews ReadFetched(const RunningFetch& fetch, bool cancelled, std::optional<NewsRequest>& then) {
  const NewsRequest& request = fetch.request;
  const HttpResult& response = fetch.response;
  FeedNews news;
  // A 304 to the request without validators is a failure, said below.
  if (response.status == 304 && request.validated) {
    std::optional<std::string> body = fetch.kept ? ReadKeptBody(request.address) : std::nullopt;
    if (body) {
      RenewCopy(request.address, {Now(), response.etag, response.last_modified});
      return ReadNews(request.address, *body, false, response);
    }
    if (cancelled) news.problem = "PLCARCAN";
    else then = NewsRequest{request.channel, request.address, request.discover, false};
    return news;
  }
  if (response.failure == HttpFailure::Cancelled) news.problem = "PLCARCAN";
  else if (response.status == 200) {
    news = ReadNews(request.address, response.body, true, response);
    if (news.read || !request.discover || !LooksLikePage(response.body)) return news;
    std::vector<std::string> feeds = AnnouncedFeeds(response.body, request.address);
    if (feeds.empty()) return news;
    if (cancelled) news.problem = "PLCARCAN";
    else then = NewsRequest{request.channel, feeds.front(), false, true};
  }
  else if (const char* key = FailureKey(response)) news.problem = key;
  else news.problem = "PLNAOCRG";
  return news;
}

}  // namespace

bool LoadFeed(const std::string& address, TRss& channel, std::string* announced) {
  if (announced) announced->clear();
  return Load(address, channel, true, announced);
}

std::vector<FeedNews> FetchNews(const std::vector<std::string>& addresses,
                                const std::function<void(size_t, const FeedNews&)>& done) {
  SayMemoryProblem();
  std::vector<FeedNews> found(addresses.size());
  auto finish = [&](size_t i, FeedNews news) {
    found[i] = std::move(news);
    if (done) done(i, found[i]);
  };
  escapePressed = false;
  // ESC while the announcement is spoken counts too.
  korale::SetMessageObserver(NoteEscape);
  SpeakMessage("PLBUSCA", 1);
  WaitingTick tick;
  Workers workers;
  std::atomic<bool>& cancelled = workers.cancelled;
  std::list<RunningFetch>& running = workers.running;
  // In the order they start; a channel's second request goes first.
  std::deque<NewsRequest> pending;
  for (size_t i = 0; i < addresses.size(); ++i) pending.push_back({i, addresses[i]});
  for (;;) {
    // Keys become messages, and the console takes them: ESC is seen, and
    // the workers' wake messages are gone before the next wait.
    korale::CurrentView().wait_input(0);
    korale::ConsoleKeyReady();
    if (escapePressed) cancelled = true;
    tick.Pulse();
    // The finished requests leave first, so the next ones start before
    // these are read. Once cancelled, each worker ends within its pulse.
    std::list<RunningFetch> ended;
    for (auto it = running.begin(); it != running.end();) {
      auto here = it++;
      if (!here->finished && !cancelled) continue;
      here->worker.join();
      ended.splice(ended.end(), running, here);
    }
    StartFetches(pending, workers);
    for (const RunningFetch& fetch : ended) {
      std::optional<NewsRequest> then;
      FeedNews news = ReadFetched(fetch, cancelled, then);
      if (then) pending.push_front(std::move(*then));
      else finish(fetch.request.channel, std::move(news));
    }
    StartFetches(pending, workers);
    if (running.empty() && (cancelled || pending.empty())) break;
    // A worker that ends from here on posts its message after `finished`,
    // so the wait ends at once; one that ended since the look above may
    // have had its message taken meanwhile (writing a line pumps the queue).
    bool ended_since =
        std::any_of(running.begin(), running.end(), [](const RunningFetch& f) { return f.finished.load(); });
    if (!ended_since && !escapePressed) korale::WaitQueueMessageUntil(tick.Due());
  }
  FeedNews not_started;
  not_started.problem = "PLCARCAN";
  for (const NewsRequest& request : pending) finish(request.channel, not_started);
  korale::SetMessageObserver(nullptr);
  tick.End();
  if (escapePressed) DropTypedKeys();
  if (TakeTrustSettingProblem()) SpeakMessage("PLCERSIS", 1);
  return found;
}

}  // namespace parlume
