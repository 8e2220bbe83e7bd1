// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/paths.h"
#include "test_support.h"

namespace {

#ifdef _WIN32
// The variable the platform reads for the home directory; the test overwrites it so that a tilde
// expands to a known path.
constexpr const char* kHome = "USERPROFILE";
#else
constexpr const char* kHome = "HOME";
#endif

TEST(UserPath, ATildeAloneOrBeforeASlashIsTheHomeDirectory) {
  // The caller's value is kept before it is overwritten, so it can be put back at the end. An
  // unset variable is cleared again, not left set to an empty string.
  const char* old = std::getenv(kHome);
  std::string kept = old ? old : "";
  testing_support::SetVariable(kHome, "/home/ana");
  struct Case {
    const char* typed;
    const char* path;
  } cases[] = {
      {"~", "/home/ana"},
      {"~/assinaturas.opml", "/home/ana/assinaturas.opml"},
      {"~/", "/home/ana/"},
      {"~ana/x.opml", "~ana/x.opml"},  // another user's home is not guessed
      {"a/~/x", "a/~/x"},
      {"/tmp/~", "/tmp/~"},
      {"", ""},
  };
  // Each failure is streamed with the typed text, so the failing case is named.
  for (const Case& c : cases) EXPECT_EQ(korale::UserPath(c.typed), c.path) << c.typed;
  if (old) testing_support::SetVariable(kHome, kept);
  else testing_support::ClearVariable(kHome);
}

}  // namespace
