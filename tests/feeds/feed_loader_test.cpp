// SPDX-License-Identifier: GPL-3.0-or-later
// Feed loading where no server answers, or one that stops halfway: the
// failure's lines on the screen in the order they are heard, the kept copy
// offered after them, ESC during the load, and the tick of a load that takes
// long.
#include "feeds/feed_loader.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "console/key_queue.h"
#include "net/http_client.h"
#include "net/sockets.h"
#include "state/news_state.h"
#include "test_support.h"

namespace {

#ifdef _WIN32
using Socket = SOCKET;
void CloseSocket(Socket s) { closesocket(s); }
#else
using Socket = int;
void CloseSocket(Socket s) { close(s); }
#endif

// A loopback port that nothing listens on.
int ClosedPort() {
  Socket fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  CloseSocket(fd);
  return ntohs(address.sin_port);
}

// A loopback listener that never accepts: connections are made by the
// system and then nothing is ever said on them.
struct SilentServer {
  Socket fd = socket(AF_INET, SOCK_STREAM, 0);
  int port = 0;
  SilentServer() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(fd, 8);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
  }
  ~SilentServer() { CloseSocket(fd); }
  std::string Address() const { return "http://127.0.0.1:" + std::to_string(port) + "/canal.xml"; }
};

// Accepts one connection, takes the request, sends `answer` and then holds
// the connection open without another word.
struct StallingServer : SilentServer {
  Socket held = static_cast<Socket>(-1);
  std::thread thread;
  explicit StallingServer(std::string answer) {
    thread = std::thread([this, answer] {
      Socket peer = accept(fd, nullptr, nullptr);
      char request[4096];
      recv(peer, request, sizeof request, 0);
      send(peer, answer.data(), static_cast<int>(answer.size()), 0);
      held = peer;
    });
  }
  ~StallingServer() {
    thread.join();
    CloseSocket(held);
  }
};

class FeedLoaderTest : public testing_support::ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    ASSERT_TRUE(parlume::StartNetwork());
  }
  void TearDown() override {
    parlume::StopNetwork();
    parlume::SetHttpLimits(parlume::HttpLimits{});
    ConsoleTest::TearDown();
  }
  int Count(const std::string& line) const {
    std::vector<std::string> heard = Heard();
    return static_cast<int>(std::count(heard.begin(), heard.end(), line));
  }
  bool HeardEither(const std::string& a, const std::string& b) const { return Count(a) + Count(b) > 0; }
};

TEST_F(FeedLoaderTest, EscapeDuringTheLoadCancelsIt) {
  SilentServer server;
  parlume::TRss channel;
  bool loaded = true;
  // The other keys typed during the load go with the cancelled load.
  Run("<NOW>x<NOW><ESC><NOW>y", [&] { loaded = parlume::LoadFeed(server.Address(), channel); });
  EXPECT_FALSE(loaded);
  EXPECT_EQ(Row(1), "Carregamento cancelado.");
  EXPECT_TRUE(HeardEither("play PLCARCAN", "say Carregamento cancelado."));
  EXPECT_EQ(Count("play PLNAOCRG") + Count("say Não consegui carregar o RSS."), 0);
  EXPECT_EQ(korale::KeyQueueCount(), 0);
}

// A name server that never answers: the lookup holds until the test lets it go.
std::atomic<bool> lookupReleased{false};

uint32_t LookupThatHangs(const std::string&, parlume::ConnectFailure& failure) {
  while (!lookupReleased) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  failure = parlume::ConnectFailure::NoNetwork;
  return 0;
}

TEST_F(FeedLoaderTest, ANameLookupThatNeverAnswersEndsAtEscapeAndAtTheDeadline) {
  parlume::HttpLimits limits;
  limits.request_ms = 1500;
  parlume::SetHttpLimits(limits);
  const struct {
    const char* keys;
    const char* key;
    const char* text;
  } cases[] = {
    {"<NOW><ESC>", "PLCARCAN", "say Carregamento cancelado."},
    {"", "PLSEMRES", "say O site não respondeu a tempo."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    lookupReleased = false;
    parlume::SetNameLookup(LookupThatHangs);
    parlume::TRss channel;
    Run(c.keys, [&] { EXPECT_FALSE(parlume::LoadFeed("http://parado.example/canal.xml", channel)); });
    parlume::SetNameLookup(nullptr);
    lookupReleased = true;
    EXPECT_TRUE(HeardEither(std::string("play ") + c.key, c.text));
  }
}

TEST_F(FeedLoaderTest, SlowLoadTicksEverySecondAndAFastOneIsSilent) {
  parlume::HttpLimits limits;
  limits.request_ms = 2500;
  parlume::SetHttpLimits(limits);
  SilentServer server;
  parlume::TRss channel;
  Run("", [&] { parlume::LoadFeed(server.Address(), channel); });
  EXPECT_EQ(Count("tone 400"), 2) << "at one and at two seconds";
  EXPECT_TRUE(HeardEither("play PLSEMRES", "say O site não respondeu a tempo.")) << "the deadline is a late answer";
  EXPECT_EQ(Count("play PLINTCAI") + Count("say Internet parece ter caído."), 0);

  Run("", [&] { parlume::LoadFeed("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/canal.xml", channel); });
  EXPECT_EQ(Count("tone 400"), 0);
}

TEST_F(FeedLoaderTest, NoConnectionIsSpokenLineByLine) {
  parlume::TRss channel;
  channel.Title = "antes";
  bool loaded = true;
  Run("", [&] {
    loaded = parlume::LoadFeed("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/canal.xml", channel);
  });
  EXPECT_FALSE(loaded);
  std::vector<std::string> screen = Screen();
  EXPECT_EQ(std::vector<std::string>(screen.begin(), screen.begin() + 5),
            (std::vector<std::string>{"Não consegui carregar o RSS.", "O site recusou a conexão.", "", "", ""}));
  // Recorded when the sound directory has the message, synthesized otherwise.
  const std::pair<const char*, const char*> spoken[] = {
    {"play PLNAOCRG", "say Não consegui carregar o RSS."}, {"play PLRECUSA", "say O site recusou a conexão."}};
  std::vector<std::string> heard = Heard();
  auto at = heard.begin();
  for (const auto& [recorded, synthesized] : spoken) {
    at = std::find_if(at, heard.end(), [&](const std::string& l) { return l == recorded || l == synthesized; });
    ASSERT_NE(at, heard.end()) << recorded;
    ++at;
  }
  EXPECT_EQ(channel.Title, "antes") << "a failed load leaves the record alone";
}

// Each way of getting no answer has its own last line; none of these is the
// user's connection, so none says the internet is down.
TEST_F(FeedLoaderTest, EachFailureSaysWhatWentWrong) {
  parlume::HttpLimits limits;
  limits.status_line_seconds = 1;
  parlume::SetHttpLimits(limits);
  SilentServer silent;
  const struct {
    const char* name;
    std::string address;
    const char* key;
    const char* text;
  } cases[] = {
    {"refused", "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/canal.xml", "PLRECUSA",
     "O site recusou a conexão."},
    {"no status line in time", silent.Address(), "PLSEMRES", "O site não respondeu a tempo."},
    // Longer than any name the lookup takes: unknown without asking the network.
    {"a name that cannot exist", "http://" + std::string(200, 'a') + ".br/canal.xml", "PLNOMEIN",
     "Não encontrei o site: esse nome não existe."},
  };
  for (const auto& c : cases) {
    parlume::TRss channel;
    Run("", [&] { EXPECT_FALSE(parlume::LoadFeed(c.address, channel)) << c.name; });
    std::vector<std::string> heard = Heard();
    auto failed = std::find_if(heard.begin(), heard.end(), [](const std::string& line) {
      return line == "play PLNAOCRG" || line == "say Não consegui carregar o RSS.";
    });
    EXPECT_NE(std::find_if(failed, heard.end(),
                           [&](const std::string& line) {
                             return line == std::string("play ") + c.key || line == std::string("say ") + c.text;
                           }),
              heard.end())
        << c.name;
    EXPECT_EQ(Count("play PLSTATUS") + Count("say Status: ") + Count("say -1"), 0) << c.name << ": no status came";
    EXPECT_EQ(Count("play PLINTCAI") + Count("say Internet parece ter caído."), 0) << c.name;
  }
}

// A server that stops halfway is no answer in time, whatever it sent; the
// kept copy is offered and read, and stays as it was.
TEST_F(FeedLoaderTest, AStalledAnswerOffersTheKeptCopyUntouched) {
  parlume::HttpLimits limits;
  limits.status_line_seconds = 1;
  limits.header_line_seconds = 1;
  limits.body_idle_ms = 500;
  parlume::SetHttpLimits(limits);
  const std::string feed = "<rss version=\"2.0\"><channel><title>Serra</title><item><title>Guardada</title>"
                           "</item></channel></rss>";
  const std::string ok = "HTTP/1.1 200 OK\r\n";
  const struct {
    const char* name;
    std::string sent;
  } cases[] = {
    {"no status line", ""},
    {"a header line that stops", ok + "X-Slow: 123"},
    {"a body short of its length", ok + "Content-Length: 1000\r\n\r\n" + feed},
    {"a body with no length that never ends", ok + "\r\n" + feed},
    {"a chunked body without its last chunk",
     ok + "Transfer-Encoding: chunked\r\n\r\n" + "10\r\n" + feed.substr(0, 16) + "\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StallingServer server(c.sent);
    parlume::KeepCopy(server.Address(), feed, {1, "\"v1\"", ""});
    parlume::TRss channel;
    Run("s", [&] { EXPECT_TRUE(parlume::LoadFeed(server.Address(), channel)); });
    EXPECT_TRUE(HeardEither("play PLSEMRES", "say O site não respondeu a tempo."));
    ASSERT_EQ(channel.Items.size(), 1u);
    EXPECT_EQ(channel.Items[0].Title, "Guardada");
    EXPECT_EQ(parlume::ReadKeptBody(server.Address()), feed);
    EXPECT_EQ(parlume::FindKeptCopy(server.Address())->etag, "\"v1\"");
  }
}

}  // namespace
