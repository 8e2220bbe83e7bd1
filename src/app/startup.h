// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up and shutdown of the program.
#pragma once

namespace parlume {

// Prepares the window and speech, greets the user, starts the network layer
// (ending the program when it cannot start) and fixes the index path.
void StartUp();
void ShutDown();

}  // namespace parlume
