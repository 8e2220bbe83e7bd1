// SPDX-License-Identifier: GPL-3.0-or-later
// libespeak-ng as the distribution installs it: the library on the loader's
// path, its data where it was built to look, MBROLA under /usr/share/mbrola.
#include "platform/espeak_files.h"

#include "platform/files.h"

#include <cstdlib>

namespace korale {

const char* EspeakLibraryName() { return "libespeak-ng.so.1"; }

std::string EspeakDataFolder() { return ""; }

bool MbrolaInstalled(const std::string& database) {
  bool program = false;
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (size_t at = 0; at <= dirs.size() && !program;) {
    size_t colon = dirs.find(':', at);
    if (colon == std::string::npos) colon = dirs.size();
    program = FileExists(dirs.substr(at, colon - at) + "/mbrola");
    at = colon + 1;
  }
  return program && (FileExists("/usr/share/mbrola/" + database) ||
                     FileExists("/usr/share/mbrola/" + database + "/" + database) ||
                     FileExists("/usr/share/mbrola/voices/" + database));
}

}  // namespace korale
