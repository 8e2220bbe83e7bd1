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

#include "feeds/feed_parse.h"
#include "net/http_client.h"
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

// Answers 304 to a request that carries the feed's ETag when `honour` is set;
// with `alternate`, each answer's body differs from the one before.
class Server {
 public:
  Server() : body_(Feed()), other_(Feed("Serrb")) {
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
  server = new Server;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  delete server;
  parlume::CloseNewsState();
  std::filesystem::remove_all(directory);
  return 0;
}
