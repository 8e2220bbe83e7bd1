// SPDX-License-Identifier: GPL-3.0-or-later
// Inside the Windows platform files only: the event behind the message wake.
#pragma once

#include "platform/win32/windows_text.h"

namespace korale {

HANDLE MessageWakeEvent();

}  // namespace korale
