// SPDX-License-Identifier: GPL-3.0-or-later
// The operations that keep the channel index by voice: edit a category's
// channels in a form, include channels, remove channels, create a category.
#pragma once

#include <string>

namespace parlume {

void EditCategory(const std::string& category);
void IncludeChannels(const std::string& category);
void RemoveChannels(const std::string& category);
void CreateCategory();

}  // namespace parlume
