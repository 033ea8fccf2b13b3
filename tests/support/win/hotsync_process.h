// Windows tests that run HotSync.exe (stand-in) as its own process, as a user would.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace zntest {

// <build>\tests\...\<test>.exe -> <build>\bin\ (HotSync.exe, Zennet.dll, stand-ins): the
// nearest folder above the test program that has a bin folder with HotSync.exe in it.
inline std::string binDir() {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  namespace fs = std::filesystem;
  for (fs::path dir = fs::path(path).parent_path(); dir.has_relative_path();
       dir = dir.parent_path()) {
    std::error_code ec;
    if (fs::exists(dir / "bin" / "HotSync.exe", ec)) return (dir / "bin").string() + "\\";
  }
  return std::string();
}

// One command-line argument: quoted, with backslashes before a quote doubled.
inline std::string quoteArg(const std::string& arg) {
  std::string out = "\"";
  size_t slashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++slashes;
    } else {
      if (c == '"') out.append(slashes + 1, '\\');
      slashes = 0;
    }
    out += c;
  }
  out.append(slashes, '\\');
  return out + "\"";
}

struct HotSyncProcess {
  HANDLE handle = nullptr;
  DWORD id = 0;
};

// Starts HotSync.exe with these arguments; no handle when it does not start.
inline HotSyncProcess startHotSync(const std::vector<std::string>& args) {
  std::string cmd = quoteArg(binDir() + "HotSync.exe");
  for (const std::string& a : args) cmd += " " + quoteArg(a);
  std::vector<char> line(cmd.begin(), cmd.end());
  line.push_back('\0');
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return {};
  CloseHandle(pi.hThread);
  return {pi.hProcess, pi.dwProcessId};
}

// Its exit code; a process still running after the limit (a safety net, not a
// measurement) is ended and counts as a failure.
inline DWORD waitHotSync(HotSyncProcess p, DWORD limitMs = 120000) {
  if (!p.handle) {
    ADD_FAILURE() << "HotSync.exe did not start";
    return 0xFFFFFFFF;
  }
  if (WaitForSingleObject(p.handle, limitMs) != WAIT_OBJECT_0) {
    TerminateProcess(p.handle, 9999);
    ADD_FAILURE() << "HotSync.exe did not end";
  }
  DWORD code = 0;
  GetExitCodeProcess(p.handle, &code);
  CloseHandle(p.handle);
  return code;
}

inline DWORD runHotSync(const std::vector<std::string>& args) { return waitHotSync(startHotSync(args)); }

}  // namespace zntest
