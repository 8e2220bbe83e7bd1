// SPDX-License-Identifier: GPL-3.0-or-later
// HTTP fetches side by side with curl, same server, same body, same run:
//   - in-process: HttpGet against libcurl with one reused easy handle, a
//     10 MB body over HTTP and over HTTPS (both trust the same certificate,
//     and both resume the server's TLS session after the warm-up fetch);
//   - whole process: `parlume-tool get` against `curl`, each writing the
//     10 MB body to /dev/null, as a user would run them;
// The 10 MB body is Portuguese news text in UTF-8, as most feeds are now, so
// the tool's look at the encoding is in its figure.
//   - first byte: the same two processes against a server that answers a
//     small body after 30 ms.
// Each side is warmed up with one fetch before it is timed. The ratios are
// printed at the end; the goals are at most 1.1 times libcurl and curl for
// the bodies, and within 10 ms of curl for the late answer.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "net/http_client.h"
#include "loopback.h"


namespace {

constexpr size_t kBodySize = 10 << 20;
constexpr size_t kLateBodySize = 2000;
constexpr int kLateMs = 30;

std::string workDirectory;
std::string certFile;

// Serves every connection the same response, one connection at a time.
class Server {
 public:
  explicit Server(SSL_CTX* tls, size_t size = kBodySize, int delay_ms = 0) : tls_(tls), delay_ms_(delay_ms) {
    const std::string line = "<title>Notícias: ação na região, coração de São Paulo</title>\n";
    std::string body;
    while (body.size() + line.size() <= size) body += line;
    body.resize(size, 'x');
    response_ = "HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " +
                std::to_string(body.size()) + "\r\n\r\n" + body;
    listener_ = bench::ListenOnLoopback(port_);
    thread_ = std::thread([this] { Serve(); });
  }
  ~Server() {
    stopping_ = true;
    thread_.join();
    close(listener_);
  }
  std::string Address() const {
    return std::string(tls_ ? "https" : "http") + "://localhost:" + std::to_string(port_) + "/feed.xml";
  }

 private:
  void Serve() {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    while (!stopping_) {
      pollfd p{listener_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      SSL* ssl = nullptr;
      if (tls_) {
        ssl = SSL_new(tls_);
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) <= 0) {
          SSL_free(ssl);
          close(fd);
          continue;
        }
      }
      std::string request;
      char buffer[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        int n = ssl ? SSL_read(ssl, buffer, sizeof buffer) : static_cast<int>(recv(fd, buffer, sizeof buffer, 0));
        if (n <= 0) break;
        request.append(buffer, static_cast<size_t>(n));
      }
      if (delay_ms_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms_));
      size_t sent = 0;
      while (sent < response_.size()) {
        int n = ssl ? SSL_write(ssl, response_.data() + sent, static_cast<int>(response_.size() - sent))
                    : static_cast<int>(send(fd, response_.data() + sent, response_.size() - sent, MSG_NOSIGNAL));
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
      }
      if (ssl) {
        SSL_shutdown(ssl);
        SSL_free(ssl);
      }
      close(fd);
    }
  }

  SSL_CTX* tls_;
  int delay_ms_;
  std::string response_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

std::string toolPath;
Server* plainServer = nullptr;
Server* tlsServer = nullptr;
Server* lateServer = nullptr;

size_t KeepBody(char* data, size_t size, size_t count, void* body) {
  static_cast<std::string*>(body)->append(data, size * count);
  return size * count;
}

void BM_HttpGet(benchmark::State& state) {
  Server* server = state.range(0) ? tlsServer : plainServer;
  parlume::HttpGet(server->Address());
  for (auto _ : state) {
    parlume::HttpResult result = parlume::HttpGet(server->Address());
    if (result.status != 200 || result.body.size() != kBodySize) state.SkipWithError("HttpGet failed");
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBodySize));
}

void BM_LibCurl(benchmark::State& state) {
  Server* server = state.range(0) ? tlsServer : plainServer;
  CURL* curl = curl_easy_init();
  std::string address = server->Address();
  curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
  curl_easy_setopt(curl, CURLOPT_CAINFO, certFile.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, KeepBody);
  auto fetch = [&] {
    // A fresh body per fetch, as HttpGet hands back.
    std::string body;
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    return code == CURLE_OK && status == 200 && body.size() == kBodySize;
  };
  fetch();
  for (auto _ : state) {
    if (!fetch()) state.SkipWithError("libcurl failed");
  }
  curl_easy_cleanup(curl);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBodySize));
}

// Whole processes: argument 0 fetches the 10 MB body, 1 the late answer.
std::string ProcessAddress(const benchmark::State& state) {
  return (state.range(0) ? lateServer : plainServer)->Address();
}

void BM_ToolProcess(benchmark::State& state) {
  std::string address = ProcessAddress(state);
  bench::RunQuiet({toolPath, "get", address});
  for (auto _ : state) {
    if (bench::RunQuiet({toolPath, "get", address}) != 0) state.SkipWithError("parlume-tool get failed");
  }
}

void BM_CurlProcess(benchmark::State& state) {
  std::string address = ProcessAddress(state);
  bench::RunQuiet({"curl", "--http1.0", "-s", address});
  for (auto _ : state) {
    if (bench::RunQuiet({"curl", "--http1.0", "-s", address}) != 0) state.SkipWithError("curl failed");
  }
}

BENCHMARK(BM_HttpGet)->ArgName("tls")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibCurl)->ArgName("tls")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToolProcess)->ArgName("late")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurlProcess)->ArgName("late")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// Keeps each run's wall time per iteration, to print the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> times;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        std::string name = run.benchmark_name();
        name = name.substr(0, name.find("/real_time"));
        times[name] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

// A self-signed certificate for "localhost" that both clients trust, and a
// KORALE.INI naming it for HttpGet.
bool PrepareCertificate() {
  char pattern[] = "/tmp/parlume-bench-XXXXXX";
  workDirectory = mkdtemp(pattern);
  certFile = workDirectory + "/cert.pem";
  std::string command = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1"
                        " -subj /CN=localhost -addext subjectAltName=DNS:localhost -keyout " +
                        workDirectory + "/key.pem -out " + certFile + " 2>/dev/null";
  if (std::system(command.c_str()) != 0) return false;
  std::filesystem::create_directories(workDirectory + "/config/korale");
  std::ofstream(workDirectory + "/config/korale/KORALE.INI") << "[KORALE]\nCERTIFICADOS=" << certFile << "\n";
  setenv("XDG_CONFIG_HOME", (workDirectory + "/config").c_str(), 1);
  setenv("KORALE_VIEW", "headless", 1);
  setenv("KORALE_AUDIO", "null", 1);
  return true;
}

}  // namespace

// parlume-tool beside this build: PARLUME_TOOL, else ../bin/parlume-tool
// next to this program.
std::string FindTool() {
  if (const char* set = std::getenv("PARLUME_TOOL"); set && *set) return set;
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin" / "parlume-tool")
      .string();
}

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  toolPath = FindTool();
  curl_global_init(CURL_GLOBAL_DEFAULT);
  if (!PrepareCertificate()) {
    std::fprintf(stderr, "bench_http: cannot make the test certificate with openssl\n");
    return 1;
  }
  SSL_CTX* tls = SSL_CTX_new(TLS_server_method());
  SSL_CTX_use_certificate_file(tls, certFile.c_str(), SSL_FILETYPE_PEM);
  SSL_CTX_use_PrivateKey_file(tls, (workDirectory + "/key.pem").c_str(), SSL_FILETYPE_PEM);
  {
    Server plain(nullptr), secure(tls), late(nullptr, kLateBodySize, kLateMs);
    plainServer = &plain;
    tlsServer = &secure;
    lateServer = &late;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const struct {
      const char* what;
      const char* ours;
      const char* theirs;
      const char* goal;
    } pairs[] = {
      {"10 MB over HTTP, in-process", "BM_HttpGet/tls:0", "BM_LibCurl/tls:0", "ratio <= 1.10"},
      {"10 MB over HTTPS, in-process", "BM_HttpGet/tls:1", "BM_LibCurl/tls:1", "ratio <= 1.10"},
      {"10 MB over HTTP, whole process", "BM_ToolProcess/late:0", "BM_CurlProcess/late:0", "ratio <= 1.10"},
      {"answer after 30 ms, whole process", "BM_ToolProcess/late:1", "BM_CurlProcess/late:1", "within 10 ms"},
    };
    for (const auto& p : pairs) {
      if (!reporter.times.count(p.ours) || !reporter.times.count(p.theirs)) continue;
      double ours = reporter.times[p.ours], theirs = reporter.times[p.theirs];
      std::printf("%s: Parlume %.2f ms, curl %.2f ms, ratio %.2f, difference %+.2f ms (goal: %s)\n", p.what, ours,
                  theirs, ours / theirs, ours - theirs, p.goal);
    }
  }
  SSL_CTX_free(tls);
  std::filesystem::remove_all(workDirectory);
  curl_global_cleanup();
  benchmark::Shutdown();
  return 0;
}
