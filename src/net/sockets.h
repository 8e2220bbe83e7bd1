// The socket layer under the HTTP client.
#pragma once

namespace parlume {

// Starts the socket layer; false means the computer has no network.
bool StartNetwork();
void StopNetwork();

}  // namespace parlume
