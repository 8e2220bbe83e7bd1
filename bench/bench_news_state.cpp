// SPDX-License-Identifier: GPL-3.0-or-later
// The cost of the news memory on a load, same server, same feed, same run:
//   - state:0  fetch and parse, nothing remembered (the load before the memory);
//   - state:1  the same with the memory's work on a server that sends the
//              same body again (no validators honoured): the kept copy's
//              validators looked up, the body compared with the copy (or, in
//              the code before that compare, written again), the new items
//              counted;
//   - state:2  as state:1 on a feed that changed since the last load: the
//              new body kept;
//   - 304      the server answers "unchanged": the copy read from the memory
//              and parsed, its time renewed, the new items counted.
// The feed is 300 items, about 330 KB, from a loopback server; the memory is
// a fresh database in a temporary state directory.
//
// Then the time to the first title of a big feed, 10,000 items in 26 MB made
// here (HTML descriptions with links, entities and accents): a channel
// chosen in the menu, loaded as the program loads it, with its new items
// counted as the item browser counts them before it speaks the first title;
// on a 304 (the kept copy read and parsed) and on a 200.
//
// And the memory's part of the next-title key: the item browser marks a title
// heard the first time it is spoken, so moving to a title never heard costs
// one MarkHeard of a new item. remembered:N is that cost on a channel with N
// items already heard (1, 1000, 5000); the goal is the same cost for each.
// Each run fills a channel of its own, and runs a fixed count of marks so that
// the channel holds about N items throughout.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "feeds/feed_loader.h"
#include "feeds/feed_parse.h"
#include "net/http_client.h"
#include "net/sockets.h"
#include "platform/paths.h"
#include "state/news_state.h"
#include "loopback.h"

namespace {

std::string Feed(const std::string& title = "Serra") {
  std::string feed = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss version=\"2.0\"><channel><title>" + title + "</title>";
  for (int i = 0; i < 300; ++i) {
    std::string n = std::to_string(i);
    feed += "<item><title>Not\xC3\xAD" "cia n\xC3\xBAmero " + n + " sobre a chuva na serra</title><link>https://serra.example/" +
            n + "</link><guid>serra-" + n + "</guid><pubDate>Wed, 16 Dec 2026 10:00:00 -0300</pubDate><description>" +
            std::string(900, 'a') + "</description></item>";
  }
  return feed + "</channel></rss>";
}

// 10,000 items of about 2.6 KB, each different, as a portal's archive feed.
std::string BigFeed() {
  std::string feed = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss version=\"2.0\"><channel><title>Arquivo</title>";
  const std::string paragraph =
      "<p>A chuva na regi\xC3\xA3o serrana &amp; o litoral deixou <b>muitas fam\xC3\xADlias</b> desalojadas; "
      "a Defesa Civil pede aten\xC3\xA7\xC3\xA3o &nbsp;&mdash; leia <a href=\"https://serra.example/ajuda\">como "
      "ajudar</a> e veja <img src=\"https://serra.example/foto.jpg\" alt=\"foto\"> as imagens.</p>\n";
  for (int i = 0; i < 10000; ++i) {
    std::string n = std::to_string(i);
    feed += "<item><title>Not\xC3\xAD" "cia " + n + " sobre a chuva na serra</title><link>https://serra.example/" +
            n + "</link><guid>arquivo-" + n + "</guid><pubDate>Wed, 16 Dec 2026 10:00:00 -0300</pubDate>" +
            "<description><![CDATA[<div class=\"materia\" id=\"m" + n + "\">";
    for (int p = 0; p < 7; ++p) feed += paragraph;
    feed += "</div>]]></description></item>";
  }
  return feed + "</channel></rss>";
}

// Answers 304 to a request that carries the feed's ETag when `honour` is set;
// with `alternate`, each answer's body differs from the one before.
class Server {
 public:
  explicit Server(std::string body = Feed()) : body_(std::move(body)), other_(Feed("Serrb")) {
    listener_ = bench::ListenOnLoopback(port_);
    thread_ = std::thread([this] { Serve(); });
  }
  ~Server() {
    stopping_ = true;
    shutdown(listener_, SHUT_RDWR);
    close(listener_);
    thread_.join();
  }
  std::string Address() const { return "http://127.0.0.1:" + std::to_string(port_) + "/feed.xml"; }
  std::atomic<bool> honour{false};
  std::atomic<bool> alternate{false};

 private:
  void Serve() {
    while (!stopping_) {
      int fd = accept(listener_, nullptr, nullptr);
      if (fd < 0) continue;
      std::string request;
      char buffer[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, static_cast<size_t>(n));
      }
      std::string response = honour && request.find("If-None-Match: \"v1\"") != std::string::npos
                                 ? "HTTP/1.1 304 Not Modified\r\nETag: \"v1\"\r\n\r\n"
                                 : "HTTP/1.1 200 OK\r\nETag: \"v1\"\r\nContent-Length: " + std::to_string(body_.size()) +
                                       "\r\n\r\n" + body_;
      if (alternate) std::swap(body_, other_);
      for (size_t sent = 0; sent < response.size();) {
        ssize_t n = send(fd, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
      }
      close(fd);
    }
  }
  std::string body_, other_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

Server* server = nullptr;

void BM_Load(benchmark::State& state) {
  const bool memory = state.range(0) != 0;
  const std::string address = server->Address();
  server->honour = false;
  server->alternate = state.range(0) == 2;
  for (auto _ : state) {
    parlume::HttpValidators validators;
    if (memory) {
      if (auto kept = parlume::FindKeptCopy(address)) validators = {kept->etag, kept->last_modified};
    }
    parlume::HttpResult result = parlume::HttpGet(address, {}, validators);
    parlume::TRss channel;
    parlume::FeedParseResult parsed = parlume::ParseFeedBody(result.body, channel, address);
    if (result.status != 200 || !parsed.clean || channel.Items.size() != 300) state.SkipWithError("load failed");
    if (memory) {
      parlume::KeepCopy(address, result.body, {1, result.etag, result.last_modified});
      benchmark::DoNotOptimize(parlume::NewItems(address, channel));
    }
  }
}

void BM_Load304(benchmark::State& state) {
  const std::string address = server->Address();
  server->honour = true;
  server->alternate = false;
  for (auto _ : state) {
    parlume::HttpValidators validators;
    if (auto kept = parlume::FindKeptCopy(address)) validators = {kept->etag, kept->last_modified};
    parlume::HttpResult result = parlume::HttpGet(address, {}, validators);
    std::string body = result.status == 304 ? parlume::ReadKeptBody(address).value_or("") : result.body;
    if (result.status == 304) parlume::TouchCopy(address, 2);
    else parlume::KeepCopy(address, result.body, {1, result.etag, result.last_modified});
    parlume::TRss channel;
    parlume::FeedParseResult parsed = parlume::ParseFeedBody(body, channel, address);
    if (!parsed.clean || channel.Items.size() != 300) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(parlume::NewItems(address, channel));
  }
}

Server* bigServer = nullptr;

void BM_FirstTitle(benchmark::State& state) {
  const std::string address = bigServer->Address();
  bigServer->honour = state.range(0) != 0;
  parlume::TRss channel;
  for (auto _ : state) {
    if (!parlume::LoadFeed(address, channel) || channel.Items.size() != 10000) state.SkipWithError("load failed");
    if (parlume::FeedHeardBefore(address)) benchmark::DoNotOptimize(parlume::NewItems(address, channel));
    benchmark::DoNotOptimize(channel.Items.front().Title);
    parlume::ClearItems(channel);
  }
}

void BM_NextTitle(benchmark::State& state) {
  static int run = 0;
  const std::string feed = "https://next.example/" + std::to_string(++run) + "/feed.xml";
  parlume::TItem item;
  std::string guid;
  int64_t serial = 0;
  auto next_item = [&]() -> const parlume::TItem& {
    guid = "next-" + std::to_string(++serial);
    item.Guid = guid;  // a view of the text, as the feed's items hold
    return item;
  };
  for (int64_t i = 0; i < state.range(0); ++i) parlume::MarkHeard(feed, next_item());
  for (auto _ : state) parlume::MarkHeard(feed, next_item());
}

BENCHMARK(BM_Load)->ArgName("state")->Arg(0)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load304)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstTitle)->ArgName("304")->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);
// The fastest of the runs too: on a shared machine the others' load only
// ever adds to a run.
BENCHMARK(BM_NextTitle)->ArgName("remembered")->Arg(1)->Arg(1000)->Arg(5000)->Iterations(500)->Repetitions(9)
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
    ->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  char pattern[] = "/tmp/parlume-bench-state-XXXXXX";
  std::string directory = mkdtemp(pattern);
  setenv("XDG_STATE_HOME", directory.c_str(), 1);
  setenv("XDG_CONFIG_HOME", directory.c_str(), 1);
  // The console of the load speaks nowhere and shows nothing.
  setenv("KORALE_VIEW", "headless", 1);
  setenv("KORALE_AUDIO", "null", 1);
  std::filesystem::current_path(directory);
  korale::RecordStartDirectory();
  parlume::StartNetwork();
  server = new Server;
  bigServer = new Server(BigFeed());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  delete server;
  delete bigServer;
  parlume::CloseNewsState();
  std::filesystem::current_path("/");
  std::filesystem::remove_all(directory);
  return 0;
}
