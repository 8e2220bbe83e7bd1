// SPDX-License-Identifier: GPL-3.0-or-later
// The trusted authorities that the setting KORALE/CERTIFICADOS names in place
// of the system's: which files to read, and whether it named nothing usable.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace parlume {

// The files of the setting (UTF-8 paths): the file it names, or each file of
// the folder it names. None when the setting is empty: the system's store.
std::optional<std::vector<std::string>> ConfiguredAuthorityFiles();

// The TLS layer found no certificate in what the setting names (a missing
// folder, an empty one, files that hold none) and trusts the system's store
// instead: an empty trust list would refuse every HTTPS channel.
void NoteTrustSettingUnusable();
// True once, the first time after that: the user hears it once.
bool TakeTrustSettingProblem();

}  // namespace parlume
