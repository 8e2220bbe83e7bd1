// The main option loop.
#pragma once

namespace parlume {

// Asks for an option until ESC.
void MainMenu();

}  // namespace parlume
