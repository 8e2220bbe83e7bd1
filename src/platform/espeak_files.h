// SPDX-License-Identifier: GPL-3.0-or-later
// Inside the platform layer only: where libespeak-ng and its voice data are on
// this system, and whether an MBROLA voice can be used.
#pragma once

#include <string>

namespace korale {

// The library's file name, as the system's loader looks it up.
const char* EspeakLibraryName();
// The folder given to espeak-ng's start (one holding espeak-ng-data, or that
// folder itself), or empty for the library's own default.
std::string EspeakDataFolder();
// espeak-ng reads MBROLA voices through the mbrola program and the voice's
// database; without them it would only complain on the terminal.
bool MbrolaInstalled(const std::string& database);

}  // namespace korale
