// parlume-tool commands of the net subsystem: not built yet.
#include "tools/commands.h"

int CommandGet(const Arguments&) { return NotBuiltYet("get"); }
int CommandUrl(const Arguments&) { return NotBuiltYet("url"); }
