// Start-up and shutdown of the program.
#pragma once

#include <string>

namespace parlume {

// The path of the channel index, fixed at start-up.
extern std::string indexFilePath;

// Prepares the window and speech, greets the user, starts the network layer
// (ending the program when it cannot start) and fixes the index path.
void StartUp();
void ShutDown();

}  // namespace parlume
