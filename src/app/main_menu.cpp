// The main option loop, first form: it reads one key and returns, so that the
// program starts and ends; the options arrive with the index and the menus.
#include "app/main_menu.h"

#include "console/key_queue.h"

namespace parlume {

void MainMenu() {
  if (korale::ConsoleGetKey() == 0) korale::ConsoleGetKey();
}

}  // namespace parlume
