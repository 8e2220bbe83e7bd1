// Feed loading where no server answers: the failure's lines on the screen, in
// the order they are heard.
#include "feeds/feed_loader.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "test_support.h"

namespace {

// A loopback port that nothing listens on.
int ClosedPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

using FeedLoaderTest = testing_support::ConsoleTest;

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
            (std::vector<std::string>{"Não consegui carregar o RSS.", "Status:", "-1", "Internet parece ter caído.", ""}));
  // Recorded when the sound directory has the message, synthesized otherwise.
  const std::pair<const char*, const char*> spoken[] = {
    {"play PLNAOCRG", "say Não consegui carregar o RSS."}, {"play PLSTATUS", "say Status: "},
    {"say -1", "say -1"}, {"play PLINTCAI", "say Internet parece ter caído."}};
  std::vector<std::string> heard = Heard();
  auto at = heard.begin();
  for (const auto& [recorded, synthesized] : spoken) {
    at = std::find_if(at, heard.end(), [&](const std::string& l) { return l == recorded || l == synthesized; });
    ASSERT_NE(at, heard.end()) << recorded;
    ++at;
  }
  EXPECT_EQ(channel.Title, "antes") << "a failed load leaves the record alone";
}

}  // namespace
