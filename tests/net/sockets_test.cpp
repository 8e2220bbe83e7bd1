// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/sockets.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "console/key_queue.h"
#include "platform/message_queue.h"
#include "server_helpers.h"

namespace {

using namespace parlume;
using net_testing::NetTest;

// Both ends of a local stream connection; the reader reads `near`.
struct Pair {
  // The test writes to `far` and the reader reads `near`. After CloseFar, far is -1, so the
  // destructor does not close it twice.
  int near = -1, far = -1;
  Pair() {
    int fds[2];
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds);
    near = fds[0];
    far = fds[1];
  }
  ~Pair() {
    close(near);
    if (far >= 0) close(far);
  }
  void Send(const std::string& bytes) { send(far, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
  // Closing the writing end makes the reader see end of data once the bytes already sent are used
  // up.
  void CloseFar() {
    close(far);
    far = -1;
  }
};

class SocketsTest : public NetTest {};

TEST_F(SocketsTest, LinesEndAtLineFeedsWithOneCarriageReturnRemoved) {
  const struct {
    std::string bytes;
    std::vector<std::string> lines;  // read before the end of the data
  } cases[] = {
    {"abc\r\ndef\r\n", {"abc", "def"}},
    {"lone\nfeeds\n", {"lone", "feeds"}},
    {"a\rb\r\n", {"a\rb"}},
    {"two\r\r\n", {"two\r"}},
    {"\r\n\n", {"", ""}},
    {"\r\n", {""}},
    {"whole\npartial", {"whole"}},
  };
  // Each case has a fresh pair, so the end of one case's data cannot run into the next.
  for (const auto& c : cases) {
    Pair pair;
    pair.Send(c.bytes);
    pair.CloseFar();
    auto reader = NewSocketReader(pair.near);
    std::string line;
    for (const std::string& want : c.lines) {
      ASSERT_TRUE(ReaderGetLine(reader.get(), line, 0)) << c.bytes;
      EXPECT_EQ(line, want) << c.bytes;
    }
    // After the expected lines, the next call must fail, so trailing text with no line feed, as in
    // "whole\npartial", is never returned as a line.
    EXPECT_FALSE(ReaderGetLine(reader.get(), line, 0)) << c.bytes;
  }
}

TEST_F(SocketsTest, LineLongerThanItsLimitFails) {
  Pair pair;
  pair.Send("12345\n123456\n");
  auto reader = NewSocketReader(pair.near);
  std::string line;
  EXPECT_TRUE(ReaderGetLine(reader.get(), line, 0, 5));
  EXPECT_EQ(line, "12345");
  // A limit of 5 accepts "12345" exactly, but "123456" is one byte too many, so the second line
  // fails while the connection is still open.
  EXPECT_FALSE(ReaderGetLine(reader.get(), line, 0, 5));
}

TEST_F(SocketsTest, LineLimitCountsIdlePausesEvenWhileBytesArrive) {
  Pair pair;
  std::atomic<bool> done{false};
  std::atomic<bool> peer_still_sending{true};
  // One byte every 150 ms, never a line feed: each byte costs the reader an
  // idle pause, so a 1-second limit runs out although bytes keep coming.
  std::thread peer([&] {
    for (int i = 0; i < 100 && !done; ++i) {
      pair.Send("x");
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    peer_still_sending = false;
  });
  auto reader = NewSocketReader(pair.near);
  std::string line;
  bool got = ReaderGetLine(reader.get(), line, 1);
  // Read before done is set, so it shows whether the peer was still sending at the moment the
  // reader gave up, well inside the peer's 15 seconds.
  bool was_sending = peer_still_sending;
  done = true;
  peer.join();
  EXPECT_FALSE(got);
  EXPECT_TRUE(was_sending);
}

TEST_F(SocketsTest, LineWithoutLimitWaitsAsLongAsTheConnectionStaysOpen) {
  Pair pair;
  std::thread peer([&] {
    pair.Send("ab");
    // The 1.3-second gap is longer than any one-second wait, yet with a limit of 0 the read still
    // finishes as "abc".
    std::this_thread::sleep_for(std::chrono::milliseconds(1300));
    pair.Send("c\n");
  });
  auto reader = NewSocketReader(pair.near);
  std::string line;
  EXPECT_TRUE(ReaderGetLine(reader.get(), line, 0));
  EXPECT_EQ(line, "abc");
  peer.join();
}

TEST_F(SocketsTest, ByteAfterThePeerClosedIsFalseAndZero) {
  Pair pair;
  pair.Send("z");
  pair.CloseFar();
  auto reader = NewSocketReader(pair.near);
  uint8_t byte = 1;
  EXPECT_TRUE(ReaderGetByte(reader.get(), byte));
  EXPECT_EQ(byte, 'z');
  byte = 1;
  // A failed read sets the byte to 0; a null reader fails in the same way.
  EXPECT_FALSE(ReaderGetByte(reader.get(), byte));
  EXPECT_EQ(byte, 0);
  byte = 1;
  EXPECT_FALSE(ReaderGetByte(nullptr, byte));
  EXPECT_EQ(byte, 0);
  EXPECT_FALSE(ReaderHasData(nullptr));
}

TEST_F(SocketsTest, KeysTypedDuringAWaitAreQueued) {
  Pair pair;
  korale::DrainKeyQueue();
  // A character posted before the wait should end up in the key queue, which the count of 1 shows.
  // The queue is drained on both sides so other tests see it empty.
  korale::PostQueueMessage(korale::Message{korale::MessageKind::Char, 'q'});
  auto reader = NewSocketReader(pair.near);
  EXPECT_FALSE(ReaderHasData(reader.get()));
  EXPECT_EQ(korale::KeyQueueCount(), 1);
  korale::DrainKeyQueue();
}

TEST_F(SocketsTest, HostNames) {
  const struct {
    std::string host;
    uint32_t want;  // host byte order
  } cases[] = {
    {"127.0.0.1", 0x7F000001},
    {"localhost", 0x7F000001},
    {"1localhost", 0},  // begins with a digit: never looked up by name
    {"127.0.0.1.5", 0},
    {"", 0},
    {std::string(129, 'a'), 0},
    {std::string("local\0host", 10), 0},
  };
  // ResolveHost gives network byte order, so ntohl turns it into the host-order values in the
  // table. An address of 0 marks failure, as for the 129-character name and the name with an
  // embedded NUL.
  for (const auto& c : cases) EXPECT_EQ(ntohl(ResolveHost(c.host)), c.want) << c.host;
}

TEST_F(SocketsTest, NetworkWaitComesFromTheSettingAfterEachConnection) {
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
  listen(listener, 8);
  socklen_t length = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  const struct {
    const char* setting;
    int want;
  } cases[] = {{"", 20000}, {"TIMEOUT_REDE=\n", 20000}, {"TIMEOUT_REDE=abc\n", 20000},
               {"TIMEOUT_REDE=0\n", 0}, {"TIMEOUT_REDE=5000\n", 5000}};
  for (const auto& c : cases) {
    WriteNetSettings(c.setting);
    // The sentinel -7 shows that each OpenConnection call sets NetworkWait again. A missing, empty
    // or non-numeric setting gives 20000.
    NetworkWait = -7;
    // The listener never accepts, but connect still succeeds because the kernel queues the
    // connection in its backlog.
    int handle = OpenConnection("127.0.0.1", ntohs(address.sin_port));
    ASSERT_GT(handle, 0);
    EXPECT_EQ(NetworkWait.load(), c.want) << c.setting;
    CloseConnection(handle);
  }
  close(listener);
}

TEST_F(SocketsTest, ConnectionFailuresGiveMinusOne) {
  // A port that nothing listens on: bind one, note it, close it.
  int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  // Once the probe is closed, nothing listens on its port, so the connection is refused.
  close(probe);
  EXPECT_EQ(OpenConnection("127.0.0.1", ntohs(address.sin_port)), -1);
  EXPECT_EQ(OpenConnection("1.2.3.x", 80), -1);
  EXPECT_EQ(OpenConnection("", 80), -1);
}

}  // namespace

namespace {

class ConnectTest : public net_testing::NetTest {
 protected:
  void TearDown() override {
    // The receive limit is put back to 30000 because the test below lowers it to 300.
    parlume::SetReceiveTimeLimit(30000);
    NetTest::TearDown();
  }
};

TEST_F(ConnectTest, AHostThatNeverAnswersFailsWithinTheLimit) {
  // A listener whose queue is full drops further connection requests unanswered.
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  listen(listener, 0);
  uint16_t port = ntohs(address.sin_port);
  std::vector<int> fillers;
  // With a 300 ms limit, each attempt that gets no answer gives up quickly.
  parlume::SetReceiveTimeLimit(300);
  // The backlog of 0 fills after a few connections. The loop stops at the first failure, so fewer
  // than 4 handles means some attempt got -1.
  for (int i = 0; i < 4; ++i) {
    int handle = parlume::OpenConnection("127.0.0.1", port);
    if (handle < 0) break;
    fillers.push_back(handle);
  }
  EXPECT_LT(fillers.size(), 4u) << "the connection that is never answered gives -1";
  for (int handle : fillers) parlume::CloseConnection(handle);
  close(listener);
}

}  // namespace
