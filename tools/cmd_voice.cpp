// parlume-tool commands of the voice subsystem: not built yet.
#include "tools/commands.h"

int CommandWords(const Arguments&) { return NotBuiltYet("words"); }
int CommandSay(const Arguments&) { return NotBuiltYet("say"); }
