// SPDX-License-Identifier: GPL-3.0-or-later
// What every system shares about the programs it starts: the command line a
// Windows program splits back into its arguments, and which addresses are
// web addresses.
#include <string>
#include <vector>

#include "platform/shell.h"
#include "test_support.h"

namespace {

using namespace korale;
using Args = std::vector<std::string>;

TEST(WindowsCommandLine, EachArgumentComesBackWhole) {
  const struct {
    Args argv;
    std::string line;
  } cases[] = {
    {{"nav.exe"}, R"("nav.exe")"},
    {{R"(C:\Program Files\Nav\nav.exe)", "-a"}, R"("C:\Program Files\Nav\nav.exe" -a)"},
    {{"nav", "http://a.example/x?y=1&z=2"}, R"("nav" http://a.example/x?y=1&z=2)"},
    {{"nav", "two words"}, R"("nav" "two words")"},
    {{"nav", ""}, R"("nav" "")"},
    {{"nav", "tab\there"}, "\"nav\" \"tab\there\""},
    // A quote inside cannot end the argument and start another.
    {{"nav", R"(http://a.example/"  --evil)"}, R"("nav" "http://a.example/\"  --evil")"},
    {{"nav", R"(x" y)"}, R"("nav" "x\" y")"},
    // Backslashes are doubled only before a quote, the closing one included.
    {{"nav", R"(C:\dir\)"}, R"("nav" C:\dir\)"},
    {{"nav", R"(C:\my dir\)"}, R"("nav" "C:\my dir\\")"},
    {{"nav", R"(a\"b c)"}, R"("nav" "a\\\"b c")"},
    {{"nav", R"(a\\b c)"}, R"("nav" "a\\b c")"},
    // The program is read without escapes: a quote in it has no safe form.
    {{R"(na"v)", "x"}, ""},
    {{}, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WindowsCommandLine(c.argv), c.line) << (c.argv.empty() ? "" : c.argv.back());
  }
}

TEST(IsWebAddress, OnlyHttpAndHttpsInAnyCase) {
  const struct {
    const char* address;
    bool web;
  } cases[] = {
    {"http://a.example/", true}, {"HTTPS://a.example/", true}, {"https://", true},
    {"file:///C:/Windows/system32/calc.exe", false}, {R"(C:\Windows\system32\calc.exe)", false},
    {"\\\\server\\share\\x.exe", false}, {"javascript:alert(1)", false}, {"ftp://a.example/", false},
    {"www.example.org", false}, {" http://a.example/", false}, {"http:/a.example", false}, {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsWebAddress(c.address), c.web) << c.address;
}

}  // namespace
