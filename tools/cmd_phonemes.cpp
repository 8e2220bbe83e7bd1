// parlume-tool phonemes: not built yet.
#include "tools/commands.h"

int CommandPhonemes(const Arguments&) { return NotBuiltYet("phonemes"); }
