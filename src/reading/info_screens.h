// SPDX-License-Identifier: GPL-3.0-or-later
// The channel and item detail screens: the description written and spoken,
// the other fields in a form.
#pragma once

#include "feeds/feed_model.h"

namespace parlume {

void ShowChannelDetails(const TRss& channel);
void ShowItemDetails(const TItem& item);

}  // namespace parlume
