/*
 * Runs the virtual hooks behind catch-all blocks, so an exception in them becomes a refused load,
 * a skipped message loop or exit code -1.
 */
#include "lib/appkit/app.h"

namespace appkit {

bool Application::attach(HINSTANCE instance) {
  instance_ = instance;
  try {
    return initInstance();
  } catch (...) {
    return false;
  }
}

void Application::detach() {
  try {
    exitInstance();
  } catch (...) {
  }
}

int Application::run(HINSTANCE instance) {
  instance_ = instance;
  bool loop = false;
  try {
    loop = initInstance();
  } catch (...) {
    loop = false;
  }
  if (loop) {
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  // Reached even when initInstance threw or returned false.
  try {
    return exitInstance();
  } catch (...) {
    return -1;
  }
}

}  // namespace appkit
