// Stands in for a program that another one starts (the desktop program that "Options..."
// starts, the installer that Zenset starts): each start leaves a file
// start-<process id>.txt beside the program, holding how it was to be shown and its
// command line.
#include <windows.h>

#include <cstdio>
#include <string>

int main() {
  char self[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameA(nullptr, self, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return 1;
  std::string folder(self);
  folder.erase(folder.find_last_of('\\') + 1);

  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  GetStartupInfoA(&startup);
  const bool showGiven = (startup.dwFlags & STARTF_USESHOWWINDOW) != 0;

  const std::string name = folder + "start-" + std::to_string(GetCurrentProcessId()) + ".txt";
  const std::string tmp = name + ".part";
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  if (f == nullptr) return 1;
  std::fprintf(f, "show=%d\ncommand=%s\n", showGiven ? int(startup.wShowWindow) : -1,
               GetCommandLineA());
  std::fclose(f);
  // Appears whole, so that a reader never sees half of it.
  return MoveFileA(tmp.c_str(), name.c_str()) ? 0 : 1;
}
