// The socket layer. POSIX sockets need no start-up step, so starting always
// succeeds.
#include "net/sockets.h"

namespace parlume {

bool StartNetwork() { return true; }
void StopNetwork() {}

}  // namespace parlume
