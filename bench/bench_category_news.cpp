// SPDX-License-Identifier: GPL-3.0-or-later
// F5's fetch of a category whose six channels each take a second to answer,
// from a loopback server that serves every connection at once: the wall time
// of the whole fetch, the channels read and kept as the menu has them. Run
// one after another the fetch takes the sum of the waits; run a few at a
// time, about the sum divided by how many run together.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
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

constexpr int kChannels = 6;
constexpr auto kAnswerAfter = std::chrono::seconds(1);

std::string Feed() {
  std::string feed = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss version=\"2.0\"><channel><title>Serra</title>";
  for (int i = 0; i < 20; ++i) {
    std::string n = std::to_string(i);
    feed += "<item><title>Chuva " + n + "</title><guid>serra-" + n + "</guid></item>";
  }
  return feed + "</channel></rss>";
}

// Each connection on a thread of its own, answered a second after its request.
class SlowServer {
 public:
  SlowServer() {
    listener_ = bench::ListenOnLoopback(port_);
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
  std::string Address(int channel) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/canal" + std::to_string(channel) + ".xml";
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
    std::this_thread::sleep_for(kAnswerAfter);
    std::string response = "HTTP/1.0 200 OK\r\n\r\n" + Feed();
    send(fd, response.data(), response.size(), MSG_NOSIGNAL);
    close(fd);
  }
  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::thread> answers_;
};

SlowServer* server = nullptr;

void BM_CategoryOfSlowChannels(benchmark::State& state) {
  std::vector<std::string> addresses;
  for (int i = 0; i < kChannels; ++i) addresses.push_back(server->Address(i));
  for (auto _ : state) {
    std::vector<parlume::FeedNews> found = parlume::FetchNews(addresses);
    for (const parlume::FeedNews& news : found) {
      if (!news.read || news.items != 20) state.SkipWithError("a channel was not read");
    }
  }
}

BENCHMARK(BM_CategoryOfSlowChannels)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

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
  server = new SlowServer;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  delete server;
  parlume::CloseNewsState();
  std::filesystem::current_path("/");
  std::filesystem::remove_all(directory);
  return 0;
}
