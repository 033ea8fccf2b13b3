// Zenset.exe as a user starts it: a copy in a program folder of the test's own whose
// name holds blanks, with instaide.dll, the placeholder Zennet.prc and a stand-in
// installer (_znsetup.exe) beside it. A running instance's windows are found by their
// captions; the installer's starts are the files it leaves.
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "resources/desktop/main_ids.h"
#include "tests/support/temp_dir.h"
#include "tests/support/win/hotsync_process.h"
#include "tests/support/win/window_script.h"

namespace {

namespace fs = std::filesystem;
using zntest::TempDir;

constexpr char kTitle[] = "Zennet 1.51";
constexpr DWORD kLimitMs = 120000;  // a safety net for a hung program, not a measurement

std::string exeFolder() {
  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string folder(self);
  return folder.erase(folder.find_last_of('\\') + 1);
}

// Handles the messages of this thread's windows: another process restoring one of them
// waits for this thread.
void pump() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

// Whether what another process's window shows turns true within a few seconds, messages
// handled meanwhile.
bool becomes(const std::function<bool()>& state) {
  const DWORD begin = GetTickCount();
  while (!state()) {
    if (GetTickCount() - begin > 30000) return false;  // a safety net on a loaded machine
    pump();
    Sleep(50);
  }
  return true;
}

// The exit code of a process, messages handled while it runs.
DWORD waitExit(HANDLE process) {
  const DWORD begin = GetTickCount();
  for (;;) {
    const DWORD r = MsgWaitForMultipleObjects(1, &process, FALSE, 200, QS_ALLINPUT);
    if (r == WAIT_OBJECT_0) break;
    pump();
    if (GetTickCount() - begin > kLimitMs) {
      TerminateProcess(process, 9999);
      ADD_FAILURE() << "Zenset.exe did not end";
      break;
    }
  }
  DWORD code = 0;
  GetExitCodeProcess(process, &code);
  CloseHandle(process);
  return code;
}

struct Found {
  DWORD pid;
  const char* caption;
  HWND window;
};

BOOL CALLBACK findVisible(HWND hwnd, LPARAM lp) {
  Found* f = reinterpret_cast<Found*>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  if (pid == f->pid && IsWindowVisible(hwnd) && zntest::windowText(hwnd) == f->caption) {
    f->window = hwnd;
    return FALSE;
  }
  return TRUE;
}

// The shown top-level window of that process with that caption, once it is there.
HWND waitForWindow(DWORD pid, const char* caption) {
  const DWORD begin = GetTickCount();
  Found f{pid, caption, nullptr};
  while (GetTickCount() - begin < kLimitMs) {
    EnumWindows(findVisible, reinterpret_cast<LPARAM>(&f));
    if (f.window != nullptr) return f.window;
    pump();
    Sleep(50);
  }
  ADD_FAILURE() << "no window \"" << caption << "\"";
  return nullptr;
}

// Running processes of the stand-in installer.
int installersRunning() {
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snap == INVALID_HANDLE_VALUE) return 0;
  PROCESSENTRY32 entry = {};
  entry.dwSize = sizeof entry;
  int n = 0;
  for (BOOL more = Process32First(snap, &entry); more; more = Process32Next(snap, &entry)) {
    n += _stricmp(entry.szExeFile, "_znsetup.exe") == 0;
  }
  CloseHandle(snap);
  return n;
}

// A started installer is a process from the moment it starts, which is before the main
// window shows; once none runs, every start has left its file.
void waitForInstallersToEnd() {
  const DWORD begin = GetTickCount();
  while (installersRunning() > 0 && GetTickCount() - begin < kLimitMs) Sleep(50);
  EXPECT_EQ(installersRunning(), 0);
}

struct Started {
  HANDLE process = nullptr;
  DWORD pid = 0;
};

// A program folder holding what an installation puts there.
class ProgramFolder {
 public:
  explicit ProgramFolder(const std::string& name = "Zennet Program Files") {
    folder_ = dir_.file(name) + "\\";
    fs::create_directory(folder_);
    for (const char* f : {"Zenset.exe", "instaide.dll", "Zennet.prc"}) {
      EXPECT_TRUE(CopyFileA((zntest::binDir() + f).c_str(), file(f).c_str(), FALSE)) << f;
    }
    EXPECT_TRUE(CopyFileA((exeFolder() + "fakeznsetup\\_znsetup.exe").c_str(),
                          file("_znsetup.exe").c_str(), FALSE));
  }
  std::string file(const std::string& name) const { return folder_ + name; }
  const std::string& folder() const { return folder_; }

  Started start() const {
    const std::string program = file("Zenset.exe");
    std::string line = zntest::quoteArg(program);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(program.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &si, &pi)) {
      ADD_FAILURE() << "Zenset.exe did not start: error " << GetLastError();
      return {};
    }
    CloseHandle(pi.hThread);
    return {pi.hProcess, pi.dwProcessId};
  }

  // The installer's starts, each "show=N\ncommand=LINE\n".
  std::vector<std::string> installerStarts() const {
    std::vector<std::string> starts;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA(file("start-*.txt").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
      do {
        starts.push_back(zntest::readFileBytes(file(fd.cFileName)));
      } while (FindNextFileA(h, &fd));
      FindClose(h);
    }
    return starts;
  }

 private:
  TempDir dir_;
  std::string folder_;
};

// The desktop of the test: handheld users in a folder of its own, which the started
// programs inherit.
class Desktop {
 public:
  explicit Desktop(const std::vector<std::string>& users) {
    std::string text;
    for (const std::string& u : users) {
      text += u + "\r\n";
      // Each user has a data folder, as on a desktop where the user has synced.
      fs::create_directories(root_.file(u));
    }
    zntest::writeFileBytes(root_.file("handheld-users.txt"), text);
    std::string r = root_.path();
    r.pop_back();
    SetEnvironmentVariableA("ZN_DESKTOP_ROOT", r.c_str());
  }
  ~Desktop() { SetEnvironmentVariableA("ZN_DESKTOP_ROOT", nullptr); }
  std::string file(const std::string& name) const { return root_.file(name); }

 private:
  TempDir root_;
};

class ZensetProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display for windows";
  }
  // One run: started, its main window found and closed; its exit code.
  DWORD runOnce(const ProgramFolder& p) {
    const Started s = p.start();
    if (s.process == nullptr) return 0xFFFFFFFF;
    HWND main = waitForWindow(s.pid, kTitle);
    if (main != nullptr) PostMessageA(main, WM_CLOSE, 0, 0);
    return waitExit(s.process);
  }
};

// Someone has had the handheld application already: no installation offer at start.
void recordInstalled(const ProgramFolder& p) { zntest::writeFileBytes(p.file("users.dat"), "Jane\r\n"); }

TEST_F(ZensetProcessTest, FirstStartMarksTheFolderAndStartsTheInstallerOnceHidden) {
  Desktop desktop({"Jane"});
  ProgramFolder p;
  ASSERT_NE(p.folder().find(' '), std::string::npos);
  recordInstalled(p);

  EXPECT_EQ(runOnce(p), 0u);
  EXPECT_EQ(zntest::readFileBytes(p.file("condmgr.dat")), "x\r\n");
  waitForInstallersToEnd();
  const auto starts = p.installerStarts();
  ASSERT_EQ(starts.size(), 1u);
  // Shown hidden (SW_HIDE), the full path quoted.
  EXPECT_EQ(starts[0], "show=0\ncommand=\"" + p.file("_znsetup.exe") + "\"\n");

  EXPECT_EQ(runOnce(p), 0u);
  waitForInstallersToEnd();
  EXPECT_EQ(p.installerStarts().size(), 1u);
  EXPECT_EQ(zntest::readFileBytes(p.file("condmgr.dat")), "x\r\n");
}

TEST_F(ZensetProcessTest, TheMarkerAsFound) {
  Desktop desktop({"Jane"});
  const struct {
    const char* name;
    const char* content;  // nullptr: a folder of that name
    size_t starts;
    const char* after;
  } cases[] = {
      {"empty", "", 1, "x\r\n"},
      {"a line break only", "\r\n", 0, "\r\n"},
      {"a folder of that name", nullptr, 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramFolder p;
    recordInstalled(p);
    if (c.content != nullptr) {
      zntest::writeFileBytes(p.file("condmgr.dat"), c.content);
    } else {
      fs::create_directory(p.file("condmgr.dat"));
    }
    EXPECT_EQ(runOnce(p), 0u);
    waitForInstallersToEnd();
    EXPECT_EQ(p.installerStarts().size(), c.starts);
    if (c.after != nullptr) {
      EXPECT_EQ(zntest::readFileBytes(p.file("condmgr.dat")), c.after);
    }
  }
}

// Starts a Unix program through Wine, which neither waits for it nor reports its exit;
// false when it could not be started.
bool startUnix(const std::vector<std::string>& args) {
  std::string line;
  for (const std::string& a : args) line += (line.empty() ? "" : " ") + zntest::quoteArg(a);
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return false;
  if (pi.hThread != nullptr) CloseHandle(pi.hThread);
  if (pi.hProcess != nullptr) CloseHandle(pi.hProcess);
  return true;
}

// The folder's Unix name under Wine, or empty.
std::string unixName(const std::string& path) {
  using Fn = char*(CDECL*)(LPCWSTR);
  auto fn = reinterpret_cast<Fn>(
      GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name"));
  if (fn == nullptr) return std::string();
  std::wstring wide(path.begin(), path.end());
  char* name = fn(wide.c_str());
  if (name == nullptr) return std::string();
  std::string out(name);
  HeapFree(GetProcessHeap(), 0, name);
  return out;
}

// Whether a new file can be made in the folder. The trial file is removed again, unless
// the folder has just turned unwritable: each trial has a name of its own.
bool writable(const std::string& folder) {
  static int trials = 0;
  const std::string probe = folder + "probe-" + std::to_string(++trials) + ".tmp";
  HANDLE h = CreateFileA(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  DeleteFileA(probe.c_str());
  return true;
}

// Waits until the folder is writable or not, as wanted; false when it did not become so.
bool waitWritable(const std::string& folder, bool wanted, DWORD limitMs) {
  const DWORD begin = GetTickCount();
  for (;;) {
    if (writable(folder) == wanted) return true;
    if (GetTickCount() - begin > limitMs) return false;
    Sleep(50);
  }
}

// The tests run as the administrator, whom file permissions do not stop: the folder is
// made immutable, which stops every writer.
class Unwritable {
 public:
  explicit Unwritable(const std::string& folder) : folder_(folder), unix_(unixName(folder)) {
    made_ = !unix_.empty() && startUnix({"/usr/bin/chattr", "+i", unix_}) &&
            waitWritable(folder_, false, 10000);
  }
  ~Unwritable() {
    if (unix_.empty()) return;
    // Also after a failed attempt, which may still take effect.
    startUnix({"/usr/bin/chattr", "-i", unix_});
    EXPECT_TRUE(waitWritable(folder_, true, kLimitMs)) << "the folder stays immutable";
  }
  bool made() const { return made_; }

 private:
  std::string folder_;
  std::string unix_;
  bool made_ = false;
};

TEST_F(ZensetProcessTest, AnUnwritableFolderStillOpensTheMainWindow) {
  Desktop desktop({"Jane"});
  ProgramFolder p;
  recordInstalled(p);
  Unwritable locked(p.folder());
  if (!locked.made()) GTEST_SKIP() << "no way to make a folder unwritable here";

  // The window-state file beside the program can be neither made nor written: a box at
  // start and one at the close, and the main window runs between them.
  const Started s = p.start();
  ASSERT_NE(s.process, nullptr);
  HWND box = waitForWindow(s.pid, "Error");
  if (box != nullptr) PostMessageA(box, WM_COMMAND, IDOK, 0);
  HWND main = waitForWindow(s.pid, kTitle);
  if (main != nullptr) PostMessageA(main, WM_CLOSE, 0, 0);
  box = waitForWindow(s.pid, "Error");
  if (box != nullptr) PostMessageA(box, WM_COMMAND, IDOK, 0);
  EXPECT_EQ(waitExit(s.process), 0u);
  waitForInstallersToEnd();
  EXPECT_FALSE(fs::exists(p.file("condmgr.dat")));
  EXPECT_TRUE(p.installerStarts().empty());
}

// A second start finds the first instance's main window, restores it and brings it to
// the front, and ends by itself without a window: it has not reached its first-run step
// either (no marker in its own fresh folder).
TEST_F(ZensetProcessTest, ASecondStartRestoresTheMinimisedMainWindow) {
  Desktop desktop({"Jane"});
  ProgramFolder first;
  recordInstalled(first);
  const Started a = first.start();
  ASSERT_NE(a.process, nullptr);
  HWND main = waitForWindow(a.pid, kTitle);
  ASSERT_NE(main, nullptr);
  ShowWindow(main, SW_MINIMIZE);
  ASSERT_TRUE(IsIconic(main));

  ProgramFolder second("Second copy");
  const Started b = second.start();
  ASSERT_NE(b.process, nullptr);
  EXPECT_EQ(waitExit(b.process), 0u);
  EXPECT_FALSE(IsIconic(main));
  EXPECT_TRUE(IsWindowVisible(main));
  EXPECT_EQ(GetForegroundWindow(), main);
  EXPECT_FALSE(fs::exists(second.file("condmgr.dat")));

  PostMessageA(main, WM_CLOSE, 0, 0);
  EXPECT_EQ(waitExit(a.process), 0u);
}

// A running instance showing a box: the box is found by its caption, warning boxes first,
// then error boxes, then the main window.
TEST_F(ZensetProcessTest, ASecondStartRestoresTheFirstOfTheCaptionsFound) {
  Desktop desktop({"Jane"});
  const std::string warning = std::string(kTitle) + " Warning";
  const std::string error = std::string(kTitle) + " Error";
  const struct {
    std::vector<std::string> windows;
    std::string restored;
  } cases[] = {
      {{error}, error},
      {{warning}, warning},
      {{kTitle, error, warning}, warning},
      {{kTitle, error}, error},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.restored + " of " + std::to_string(c.windows.size()));
    std::vector<HWND> windows;
    for (const std::string& caption : c.windows) {
      HWND w = CreateWindowExA(0, "Static", caption.c_str(), WS_OVERLAPPEDWINDOW, 40, 40, 300, 120,
                               nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
      ASSERT_NE(w, nullptr);
      ShowWindow(w, SW_MINIMIZE);
      windows.push_back(w);
    }
    pump();
    ProgramFolder p;
    const Started b = p.start();
    ASSERT_NE(b.process, nullptr);
    EXPECT_EQ(waitExit(b.process), 0u);
    pump();
    for (size_t i = 0; i < windows.size(); ++i) {
      const bool restored = c.windows[i] == c.restored;
      SCOPED_TRACE(c.windows[i]);
      EXPECT_EQ(IsIconic(windows[i]) != 0, !restored);
      if (restored) {
        EXPECT_EQ(GetForegroundWindow(), windows[i]);
      }
    }
    EXPECT_FALSE(fs::exists(p.file("condmgr.dat")));
    for (HWND w : windows) DestroyWindow(w);
    pump();
  }
}

// A running instance showing one of its own boxes at start (the installation offer's): a
// second start brings that box back and to the front, and ends.
TEST_F(ZensetProcessTest, ASecondStartBringsTheRunningInstancesBoxToTheFront) {
  const struct {
    const char* name;
    std::vector<std::string> users;
    bool blocked;  // the only user's queue cannot be written
    std::string caption;
  } cases[] = {
      {"no handheld user", {}, false, std::string(kTitle) + " Warning"},
      {"the only user's queueing failed", {"Jane"}, true, std::string(kTitle) + " Error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Desktop desktop(c.users);
    if (c.blocked) {
      fs::create_directory(desktop.file("Jane"));
      zntest::writeFileBytes(desktop.file("Jane\\Install"), "");
    }
    ProgramFolder first;
    const Started a = first.start();
    ASSERT_NE(a.process, nullptr);
    HWND box = waitForWindow(a.pid, c.caption.c_str());
    ASSERT_NE(box, nullptr);
    // Another process's window: under the 32-bit Wine the change can take a moment, and a
    // minimise that reaches the box while it is still being shown is undone by its showing.
    if (!becomes([&] {
          if (IsIconic(box) == FALSE) ShowWindow(box, SW_MINIMIZE);
          return IsIconic(box) != FALSE;
        })) {
      TerminateProcess(a.process, 9999);
      CloseHandle(a.process);
      FAIL() << "the box was not minimised";
    }

    ProgramFolder second("Second copy");
    const Started b = second.start();
    ASSERT_NE(b.process, nullptr);
    EXPECT_EQ(waitExit(b.process), 0u);
    EXPECT_TRUE(becomes([&] { return !IsIconic(box); }));
    EXPECT_TRUE(becomes([&] { return GetForegroundWindow() == box; }));
    EXPECT_FALSE(fs::exists(second.file("condmgr.dat")));

    PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    HWND main = waitForWindow(a.pid, kTitle);
    ASSERT_NE(main, nullptr);
    PostMessageA(main, WM_CLOSE, 0, 0);
    EXPECT_EQ(waitExit(a.process), 0u);
  }
}

// The first start on a desktop with one handheld user queues the handheld application for
// that user, and the user's next HotSync puts it on the handheld.
TEST_F(ZensetProcessTest, TheOnlyUsersNextHotSyncInstallsTheApplication) {
  Desktop desktop({"Jane Smith"});
  ProgramFolder p;
  const Started s = p.start();
  ASSERT_NE(s.process, nullptr);
  HWND confirmation = waitForWindow(s.pid, "Users Succesfully Installed");
  ASSERT_NE(confirmation, nullptr);
  PostMessageA(confirmation, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  HWND main = waitForWindow(s.pid, kTitle);
  ASSERT_NE(main, nullptr);
  PostMessageA(main, WM_COMMAND, MAKEWPARAM(IDC_MAIN_CLOSE, BN_CLICKED), 0);
  EXPECT_EQ(waitExit(s.process), 0u);
  EXPECT_EQ(zntest::readFileBytes(p.file("users.dat")), "Jane Smith\r\n");

  const std::string handheld = desktop.file("handheld");
  fs::create_directory(handheld);
  EXPECT_EQ(zntest::runHotSync({"sync", "--user", "Jane Smith", "--handheld", handheld, "--log",
                                desktop.file("HotSync.log"), "--conduit",
                                zntest::binDir() + "TestConduit.dll", "--sync-type", "6"}),
            0u);
  const std::string app = zntest::readFileBytes(p.file("Zennet.prc"));
  EXPECT_FALSE(app.empty());
  EXPECT_EQ(zntest::readFileBytes(handheld + "\\Zennet.prc"), app);
  EXPECT_FALSE(fs::exists(desktop.file("Jane Smith\\Install\\Zennet.prc")));
}

}  // namespace
