// SPDX-License-Identifier: GPL-3.0-or-later
// `parlume-tool get` run as a program: bodies reach the terminal in UTF-8
// whatever they came in, and failures are told in Portuguese.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "server_helpers.h"
#include "test_support.h"

namespace {

using net_testing::Peer;
using net_testing::TestServer;

// Runs the built parlume-tool through /bin/sh and captures its stdout and stderr in files inside a
// temporary directory. Each test gets a new directory, which is removed when the test ends.
class GetToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the trailing XXXXXX in place, so the pattern must be a writable array and
    // not a string literal.
    char pattern[] = "/tmp/get-tool-XXXXXX";
    dir_ = mkdtemp(pattern);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Exit code; stdout and stderr into out_ and err_.
  int Get(const std::string& address) {
    // The program path, address and both file paths reach the shell as $0 to $3 and are used only
    // inside quotes, so blanks or shell characters in an address are never reinterpreted.
    int code = testing_support::RunProgram({"/bin/sh", "-c", "\"$0\" get \"$1\" > \"$2\" 2> \"$3\"",
                                            std::string(BIN_DIR) + "/parlume-tool", address, dir_ + "/out",
                                            dir_ + "/err"});
    out_ = testing_support::ReadText(dir_ + "/out");
    err_ = testing_support::ReadText(dir_ + "/err");
    return code;
  }

  std::string dir_, out_, err_;
};

// Each body is served raw with an exact Content-Length. Output is "status: 200" and a newline,
// then the body in UTF-8. In the mixed cases, one invalid byte makes the whole body read as
// Windows-1252, so even its valid two-byte UTF-8 sequence is re-encoded byte by byte. The FF FE
// prefix marks the UTF-16 body as little-endian.
TEST_F(GetToolTest, BodiesArePrintedInUtf8WhateverTheirEncoding) {
  struct Case {
    const char* path;
    std::string body;
    std::string printed;
  } cases[] = {
      {"/utf8", "<t>Not\xC3\xAD" "cias \xE2\x82\xAC</t>\n", "<t>Not\xC3\xAD" "cias \xE2\x82\xAC</t>\n"},
      {"/cp1252", "<t>Not\xED" "cias \x80</t>\n", "<t>Not\xC3\xAD" "cias \xE2\x82\xAC</t>\n"},
      // Broken UTF-8 is read as Windows-1252, byte by byte.
      {"/mixed", "\xC3\xAD \xED", "\xC3\x83\xC2\xAD \xC3\xAD"},
      {"/long-mixed", std::string(20, 'a') + "\xC3\xAD" + std::string(20, 'b') + "\xED" + std::string(20, 'c'),
       std::string(20, 'a') + "\xC3\x83\xC2\xAD" + std::string(20, 'b') + "\xC3\xAD" + std::string(20, 'c')},
      {"/utf16", std::string("\xFF\xFE<\0t\0>\0\xED\0<\0/\0t\0>\0", 18), "<t>\xC3\xAD</t>"},
      {"/ascii", "plain\n", "plain\n"},
  };
  for (const Case& c : cases) {
    // Copied so the server's handler owns its own bytes rather than referring into the cases
    // array.
    std::string body = c.body;
    TestServer server([body](Peer& peer) {
      peer.Send("HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    });
    EXPECT_EQ(Get(server.Address(c.path)), 0) << c.path;
    EXPECT_EQ(out_, "status: 200\n" + c.printed) << c.path;
  }
}

TEST_F(GetToolTest, FailuresAndMisuseAreToldInPortuguese) {
  // Expected refusal: exit code 1, status -1 on stdout, and a Portuguese message that repeats the
  // address on stderr.
  EXPECT_EQ(Get("http://127.0.0.1:1/nada"), 1);
  EXPECT_EQ(out_, "status: -1\n");
  EXPECT_EQ(err_, "parlume-tool: o servidor recusou a conexão: http://127.0.0.1:1/nada\n");
  // With no address the tool exits with code 2 and prints its usage line to stderr.
  EXPECT_EQ(testing_support::RunProgram({"/bin/sh", "-c", "\"$0\" get 2> \"$1\"",
                                         std::string(BIN_DIR) + "/parlume-tool", dir_ + "/err"}),
            2);
  EXPECT_EQ(testing_support::ReadText(dir_ + "/err"), "uso: parlume-tool get ENDEREÇO\n");
}

}  // namespace
