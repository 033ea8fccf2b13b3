// What Zennet.dll's exports share: the library's own module (its resources).
#pragma once
#include <windows.h>

namespace zn {

// Zennet.dll's module handle: its dialog templates and bitmaps.
HINSTANCE conduitInstance();

}  // namespace zn
