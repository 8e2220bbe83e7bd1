// HttpGet against curl: both fetch the same 1 MB body from a server on the
// loopback interface, over HTTP and over HTTPS, in the same run. curl runs as
// `curl --http1.0 -s -o /dev/null ADDRESS`; its wall time includes starting
// the process, as a user's fetch with it would, and curl's own figure for the
// transfer alone is kept beside it. The ratios to both are printed at the end;
// the goal is HttpGet at most 1.1 times curl.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "net/http_client.h"

extern char** environ;

namespace {

constexpr size_t kBodySize = 1 << 20;

std::string workDirectory;
std::string certFile;

// Serves every connection the same response, one connection at a time.
class Server {
 public:
  explicit Server(SSL_CTX* tls) : tls_(tls) {
    std::string body(kBodySize, 'x');
    for (size_t i = 0; i < body.size(); i += 61) body[i] = '\n';
    response_ = "HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " +
                std::to_string(body.size()) + "\r\n\r\n" + body;
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int yes = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 16);
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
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
  std::string response_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// Runs curl once; its own measure of the transfer (connection to last byte,
// without starting the process) goes to `transfer_seconds`.
int RunCurl(const std::string& address, bool tls, double& transfer_seconds) {
  std::vector<std::string> argv = {"curl", "--http1.0", "-s", "-o", "/dev/null", "-w", "%{time_total}"};
  if (tls) {
    argv.push_back("--cacert");
    argv.push_back(certFile);
  }
  argv.push_back(address);
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  int out[2];
  if (pipe(out) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  pid_t pid;
  int spawned = posix_spawnp(&pid, "curl", &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string text;
  char buffer[64];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  if (spawned != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  transfer_seconds = std::atof(text.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Server* plainServer = nullptr;
Server* tlsServer = nullptr;

void BM_HttpGet(benchmark::State& state) {
  Server* server = state.range(0) ? tlsServer : plainServer;
  for (auto _ : state) {
    parlume::HttpResult result = parlume::HttpGet(server->Address());
    if (result.status != 200 || result.body.size() != kBodySize) state.SkipWithError("HttpGet failed");
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBodySize));
}

void BM_Curl(benchmark::State& state) {
  bool tls = state.range(0) != 0;
  Server* server = tls ? tlsServer : plainServer;
  double transfer_total = 0;
  for (auto _ : state) {
    double transfer = 0;
    if (RunCurl(server->Address(), tls, transfer) != 0) state.SkipWithError("curl failed");
    transfer_total += transfer;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBodySize));
  // curl's own figure for the transfer alone, in milliseconds per fetch.
  state.counters["transfer_ms"] = 1000 * transfer_total / static_cast<double>(state.iterations());
}

BENCHMARK(BM_HttpGet)->ArgName("tls")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Curl)->ArgName("tls")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// Keeps each run's wall time per iteration, to print the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> times;
  std::map<std::string, double> transfers;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        std::string name = run.benchmark_name();
        name = name.substr(0, name.find("/real_time"));
        times[name] = run.GetAdjustedRealTime();
        if (auto t = run.counters.find("transfer_ms"); t != run.counters.end()) transfers[name] = t->second;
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

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!PrepareCertificate()) {
    std::fprintf(stderr, "bench_http: cannot make the test certificate with openssl\n");
    return 1;
  }
  SSL_CTX* tls = SSL_CTX_new(TLS_server_method());
  SSL_CTX_use_certificate_file(tls, certFile.c_str(), SSL_FILETYPE_PEM);
  SSL_CTX_use_PrivateKey_file(tls, (workDirectory + "/key.pem").c_str(), SSL_FILETYPE_PEM);
  {
    Server plain(nullptr), secure(tls);
    plainServer = &plain;
    tlsServer = &secure;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* tls_arg : {"0", "1"}) {
      std::string ours = std::string("BM_HttpGet/tls:") + tls_arg;
      std::string curl = std::string("BM_Curl/tls:") + tls_arg;
      if (reporter.times.count(ours) && reporter.times.count(curl)) {
        std::printf("%s: HttpGet %.2f ms; curl %.2f ms (its transfer alone %.2f ms); "
                    "ratio %.2f to curl's run, %.2f to its transfer (goal <= 1.10)\n",
                    tls_arg[0] == '1' ? "HTTPS" : "HTTP", reporter.times[ours], reporter.times[curl],
                    reporter.transfers[curl], reporter.times[ours] / reporter.times[curl],
                    reporter.times[ours] / reporter.transfers[curl]);
      }
    }
  }
  SSL_CTX_free(tls);
  std::filesystem::remove_all(workDirectory);
  benchmark::Shutdown();
  return 0;
}
