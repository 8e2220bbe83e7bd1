// SPDX-License-Identifier: GPL-3.0-or-later
// parlume-tool: diagnostics and data tools for users and developers, with a
// command line (the program itself reads none).
#include <cstdio>
#include <cstring>

#include "tools/commands.h"

namespace {

struct Command {
  const char* name;
  const char* usage;
  int (*run)(const Arguments&);
};

constexpr Command kCommands[] = {
  {"setting", "setting SECTION KEY   the value of a KORALE.INI setting, \"@\" expanded", CommandSetting},
  {"feed", "feed [--count] FILE [ADDRESS]  the feed as loading reads it from ADDRESS (--count: kind, items, faults)", CommandFeed},
  {"html", "html                  standard input through HTML to text", CommandHtml},
  {"get", "get ADDRESS           the status and body of an HTTP(S) request", CommandGet},
  {"url", "url ADDRESS           the parts of an address", CommandUrl},
  {"discover", "discover ADDRESS      the feeds a web page announces", CommandDiscover},
  {"opml", "opml export           the whole channel index as an OPML document", CommandOpml},
  {"phonemes", "phonemes TEXT         the translator's phonetic string", CommandPhonemes},
  {"words", "words TEXT            the words the text is heard as", CommandWords},
  {"say", "say TEXT OUT.wav      what speech plays for the text, as a WAV file", CommandSay},
};

int Usage() {
  std::fprintf(stderr, "usage: parlume-tool COMMAND [ARGUMENTS]\n");
  for (const Command& c : kCommands) std::fprintf(stderr, "  %s\n", c.usage);
  return 2;
}

}  // namespace

int NotBuiltYet(const char* name) {
  std::fprintf(stderr, "parlume-tool: '%s' is not available in this build yet\n", name);
  return 2;
}

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  for (const Command& c : kCommands) {
    if (std::strcmp(argv[1], c.name) == 0) return c.run(Arguments(argv + 2, argv + argc));
  }
  return Usage();
}
