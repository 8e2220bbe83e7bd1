// SPDX-License-Identifier: GPL-3.0-or-later
// F5's fetch of a category, wall time of the whole fetch with the channels
// read and kept as the menu has them, from loopback servers that serve every
// connection at once:
//   - six channels that each take a second to answer: run one after another
//     the fetch takes the sum of the waits, run together about one wait;
//   - thirty channels on thirty hosts (127.0.0.2 to 127.0.0.31), 29 answering
//     after 300 ms and one after 3 s, the slow one placed first, then last,
//     beside `curl --parallel --parallel-max 6` over the same addresses in the
//     same run, and beside the slow channel fetched alone. The goal is at
//     most 1.5 times the slow channel alone in both orders.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "feeds/feed_loader.h"
#include "net/sockets.h"
#include "platform/paths.h"
#include "state/news_state.h"
#include "loopback.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSlowChannels = 6;
constexpr int kHosts = 30;
constexpr uint32_t kFirstHost = 0x7F000002;  // 127.0.0.2

std::string Feed() {
  std::string feed = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss version=\"2.0\"><channel><title>Serra</title>";
  for (int i = 0; i < 20; ++i) {
    std::string n = std::to_string(i);
    feed += "<item><title>Chuva " + n + "</title><guid>serra-" + n + "</guid></item>";
  }
  return feed + "</channel></rss>";
}

// Each connection on a thread of its own, answered after a wait that its
// path names: "/ms1000/canal0.xml" a second after its request.
class SlowServer {
 public:
  explicit SlowServer(uint32_t host = 0x7F000001) : host_(host) {
    listener_ = bench::ListenOnLoopback(port_, host);
    thread_ = std::thread([this] { Serve(); });
  }
  ~SlowServer() {
    stopping_ = true;
    shutdown(listener_, SHUT_RDWR);
    close(listener_);
    thread_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::thread& answer : answers_) answer.join();
  }
  std::string Address(int wait_ms, int channel = 0) const {
    return "http://" + std::to_string(host_ >> 24) + "." + std::to_string((host_ >> 16) & 255) + "." +
           std::to_string((host_ >> 8) & 255) + "." + std::to_string(host_ & 255) + ":" + std::to_string(port_) +
           "/ms" + std::to_string(wait_ms) + "/canal" + std::to_string(channel) + ".xml";
  }

 private:
  void Serve() {
    while (!stopping_) {
      int fd = accept(listener_, nullptr, nullptr);
      if (fd < 0) continue;
      std::lock_guard<std::mutex> lock(mutex_);
      answers_.emplace_back([fd] { Answer(fd); });
    }
  }
  static void Answer(int fd) {
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      request.append(buffer, static_cast<size_t>(n));
    }
    size_t at = request.find("/ms");
    int wait_ms = at == std::string::npos ? 0 : std::atoi(request.c_str() + at + 3);
    std::this_thread::sleep_for(std::chrono::milliseconds(wait_ms));
    std::string response = "HTTP/1.0 200 OK\r\n\r\n" + Feed();
    send(fd, response.data(), response.size(), MSG_NOSIGNAL);
    close(fd);
  }
  uint32_t host_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::thread> answers_;
};

SlowServer* localServer = nullptr;
std::vector<std::unique_ptr<SlowServer>> hostServers;

// The thirty channels, the slow one first (`slow_first`) or last.
std::vector<std::string> ThirtyChannels(bool slow_first) {
  std::vector<std::string> addresses;
  for (int i = 0; i < kHosts; ++i) {
    bool slow = slow_first ? i == 0 : i == kHosts - 1;
    addresses.push_back(hostServers[i]->Address(slow ? 3000 : 300, i));
  }
  return addresses;
}

// Each figure's mean seconds per fetch, for the table at the end.
std::map<std::string, double> seconds;

void Fetch(benchmark::State& state, const std::string& name, const std::vector<std::string>& addresses) {
  double total = 0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    std::vector<parlume::FeedNews> found = parlume::FetchNews(addresses);
    total += std::chrono::duration<double>(Clock::now() - start).count();
    for (const parlume::FeedNews& news : found) {
      if (!news.read || news.items != 20) state.SkipWithError("a channel was not read");
    }
  }
  seconds[name] = total / static_cast<double>(state.iterations());
}

void BM_CategoryOfSlowChannels(benchmark::State& state) {
  std::vector<std::string> addresses;
  for (int i = 0; i < kSlowChannels; ++i) addresses.push_back(localServer->Address(1000, i));
  Fetch(state, "six", addresses);
}

void BM_SlowChannelAlone(benchmark::State& state) { Fetch(state, "alone", {ThirtyChannels(true).front()}); }

void BM_ThirtyHosts(benchmark::State& state) {
  bool slow_first = state.range(0) != 0;
  Fetch(state, slow_first ? "ours first" : "ours last", ThirtyChannels(slow_first));
}

void BM_CurlThirtyHosts(benchmark::State& state) {
  bool slow_first = state.range(0) != 0;
  std::vector<std::string> command = {"curl", "--http1.0", "-s", "--parallel", "--parallel-max", "6"};
  for (const std::string& address : ThirtyChannels(slow_first)) {
    command.insert(command.end(), {"-o", "/dev/null", address});
  }
  double total = 0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    if (bench::RunQuiet(command) != 0) state.SkipWithError("curl failed");
    total += std::chrono::duration<double>(Clock::now() - start).count();
  }
  seconds[slow_first ? "curl first" : "curl last"] = total / static_cast<double>(state.iterations());
}

BENCHMARK(BM_CategoryOfSlowChannels)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SlowChannelAlone)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThirtyHosts)->ArgName("slow_first")->Arg(1)->Arg(0)->Iterations(2)->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurlThirtyHosts)->ArgName("slow_first")->Arg(1)->Arg(0)->Iterations(2)->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  char pattern[] = "/tmp/parlume-bench-category-XXXXXX";
  std::string directory = mkdtemp(pattern);
  setenv("XDG_STATE_HOME", directory.c_str(), 1);
  setenv("XDG_CONFIG_HOME", directory.c_str(), 1);
  // The console speaks nowhere and shows nothing.
  setenv("KORALE_VIEW", "headless", 1);
  setenv("KORALE_AUDIO", "null", 1);
  std::filesystem::current_path(directory);
  korale::RecordStartDirectory();
  parlume::StartNetwork();
  localServer = new SlowServer;
  for (int i = 0; i < kHosts; ++i) hostServers.push_back(std::make_unique<SlowServer>(kFirstHost + i));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (seconds.count("alone")) {
    double alone = seconds["alone"];
    std::printf("30 hosts, 29 answering after 300 ms and one after 3 s; the slow one alone: %.0f ms\n", alone * 1e3);
    for (const char* order : {"first", "last"}) {
      std::string ours = std::string("ours ") + order, curl = std::string("curl ") + order;
      if (!seconds.count(ours) || !seconds.count(curl)) continue;
      std::printf("slow one %-5s: Parlume %.0f ms (%.2fx alone), curl --parallel-max 6 %.0f ms (%.2fx alone),"
                  " Parlume/curl %.2f (goal: Parlume <= 1.50x alone)\n",
                  order, seconds[ours] * 1e3, seconds[ours] / alone, seconds[curl] * 1e3, seconds[curl] / alone,
                  seconds[ours] / seconds[curl]);
    }
  }
  hostServers.clear();
  delete localServer;
  parlume::CloseNewsState();
  std::filesystem::current_path("/");
  std::filesystem::remove_all(directory);
  return 0;
}
