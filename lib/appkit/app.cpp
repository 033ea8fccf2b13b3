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

}  // namespace appkit
