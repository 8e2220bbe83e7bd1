// parlume-tool commands of the feeds subsystem: not built yet.
#include "tools/commands.h"

int CommandFeed(const Arguments&) { return NotBuiltYet("feed"); }
int CommandHtml(const Arguments&) { return NotBuiltYet("html"); }
