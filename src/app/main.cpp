// SPDX-License-Identifier: GPL-3.0-or-later
// Parlume, a talking reader of news feeds. It reads no command line: start-up,
// the main option loop until ESC, shutdown, exit code 0.
#include "app/main_menu.h"
#include "app/startup.h"
#include "console/console.h"
#include "platform/process.h"

int main() {
  korale::ConsoleInitialize();
  parlume::StartUp();
  parlume::MainMenu();
  parlume::ShutDown();
  korale::ProgramExit(0);
}
