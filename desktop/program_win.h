// Zenset's own module: its resources and its file.
#pragma once
#include <windows.h>

#include <string>

namespace zn {

// The module (EXE, or a test program linked with the desktop code) whose resources the
// windows use.
HINSTANCE zensetModule();
// A text of the module's string table; empty when there is none.
std::string loadText(int id);
// The full path of the running program's file.
std::string runningProgramPath();

}  // namespace zn
