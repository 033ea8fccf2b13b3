// The application object of a module: initInstance when the module is loaded into a
// process, exitInstance when it leaves. A DLL forwards its DllMain to attach/detach; a
// program's WinMain calls run.
#pragma once
#include <windows.h>

namespace appkit {

class Application {
 public:
  virtual ~Application() = default;

  HINSTANCE instance() const { return instance_; }

  // DLL_PROCESS_ATTACH / DLL_PROCESS_DETACH; false refuses the load.
  bool attach(HINSTANCE instance);
  void detach();

  // A program: initInstance; when it returns true, a message loop until WM_QUIT; then
  // exitInstance, whose result is the program's exit code.
  int run(HINSTANCE instance);

 protected:
  virtual bool initInstance() { return true; }
  virtual int exitInstance() { return 0; }

 private:
  HINSTANCE instance_ = nullptr;
};

}  // namespace appkit
