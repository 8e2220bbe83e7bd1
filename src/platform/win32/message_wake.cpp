// SPDX-License-Identifier: GPL-3.0-or-later
// The message wake as a manual-reset event, which a wait can hold beside a
// socket's event.
#include "platform/message_wake.h"

#include "platform/win32/windows_text.h"
#include "platform/win32/wake_event.h"

namespace korale {

HANDLE MessageWakeEvent() {
  static HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return event;
}

void SignalMessageWake() { SetEvent(MessageWakeEvent()); }
void DrainMessageWake() { ResetEvent(MessageWakeEvent()); }
void WaitMessageWake(int timeout_ms) {
  WaitForSingleObject(MessageWakeEvent(), timeout_ms < 0 ? INFINITE : static_cast<DWORD>(timeout_ms));
}

}  // namespace korale
