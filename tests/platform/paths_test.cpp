// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/paths.h"

namespace {

TEST(UserPath, ATildeAloneOrBeforeASlashIsTheHomeDirectory) {
  const char* old = std::getenv("HOME");
  std::string kept = old ? old : "";
  setenv("HOME", "/home/ana", 1);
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
  for (const Case& c : cases) EXPECT_EQ(korale::UserPath(c.typed), c.path) << c.typed;
  if (old) setenv("HOME", kept.c_str(), 1);
  else unsetenv("HOME");
}

}  // namespace
