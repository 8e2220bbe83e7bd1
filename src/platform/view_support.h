// Shared by the views and the message queue, not by the rest of the program.
#pragma once

namespace korale {

// A descriptor that becomes readable whenever a message is posted; views wait
// on it beside their own input.
int MessageWakeDescriptor();
void DrainMessageWake();

}  // namespace korale
