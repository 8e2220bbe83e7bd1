// SPDX-License-Identifier: GPL-3.0-or-later
// The program's exit, and the procedures run at it.
#pragma once



namespace korale {

// Procedures run at program exit, last registered first.
void AtProgramExit(void (*procedure)());
[[noreturn]] void ProgramExit(int code);
// Tests that run the console in their own process end a run by throwing from
// this hook (it must not return); the exit procedures do not run then.
void SetProgramExitHook(void (*hook)(int code));

}  // namespace korale
