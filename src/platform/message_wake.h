// SPDX-License-Identifier: GPL-3.0-or-later
// Inside the platform only: the signal that a message was posted, so a wait on
// the view's input or on a socket ends the moment a message arrives. Each system
// keeps it in its own form (an eventfd, a Windows event).
#pragma once

namespace korale {

void SignalMessageWake();
// Clears the signal; look at the queue after this, before blocking.
void DrainMessageWake();
// Blocks until the signal is set or `timeout_ms` passes (-1: no limit).
void WaitMessageWake(int timeout_ms);
// Whether a message waits in the queue (message_queue.cpp).
bool MessageQueued();

#ifndef _WIN32
// The eventfd behind the signal, for polls that wait on other descriptors too.
int MessageWakeDescriptor();
#endif

}  // namespace korale
