// _znsetup.exe end to end under the stand-ins: the registration it leaves with condmgr.dll,
// the quit message to a resident HotSync.exe, its restart, and its exit code.
#include <windows.h>
#include <shlwapi.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "lib/base/install_names.h"
#include "platform/condmgr/condmgr_standin.h"
#include "tests/support/win/hotsync_process.h"

namespace {

using zntest::binDir;

constexpr char kTestKey[] = "Software\\ZnTests\\znsetup";
constexpr UINT kQuitMessage = 48837;

BOOL CALLBACK collectHotSyncWindow(HWND hwnd, LPARAM out) {
  char name[64] = "";
  GetClassNameA(hwnd, name, sizeof name);
  if (std::string(name) == "KittyHawk") reinterpret_cast<std::vector<HWND>*>(out)->push_back(hwnd);
  return TRUE;
}

std::vector<HWND> hotSyncWindows() {
  std::vector<HWND> found;
  EnumWindows(collectHotSyncWindow, reinterpret_cast<LPARAM>(&found));
  return found;
}

// A KittyHawk window that counts the quit messages it gets and stays.
LRESULT CALLBACK stubbornProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == kQuitMessage) {
    ++*reinterpret_cast<std::atomic<int>*>(GetWindowLongPtrA(h, GWLP_USERDATA));
    return 0;
  }
  return DefWindowProcA(h, m, w, l);
}

DWORD windowProcess(HWND hwnd) {
  DWORD id = 0;
  GetWindowThreadProcessId(hwnd, &id);
  return id;
}

// Waits (a safety net, not a measurement) until there are n KittyHawk windows.
bool waitForWindows(size_t n, int limitMs = 10000) {
  for (int waited = 0; waited < limitMs; waited += 25) {
    if (hotSyncWindows().size() == n) return true;
    Sleep(25);
  }
  return false;
}

std::string registered(const char* name) {
  char value[1024] = "";
  DWORD size = sizeof value - 1, type = 0;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, (std::string(kTestKey) + "\\Conduits\\Zvqk").c_str(), 0,
                    KEY_READ, &key) != ERROR_SUCCESS)
    return "(none)";
  LONG r = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  if (r != ERROR_SUCCESS) return "(none)";
  return type == REG_DWORD ? std::to_string(*reinterpret_cast<DWORD*>(value)) : std::string(value);
}

void setInstallFolder(const std::string& folder) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, zn::kAppPathsKey, 0, nullptr, 0, KEY_WRITE, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(key, zn::kAppPathsValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                 DWORD(folder.size() + 1));
  RegCloseKey(key);
}

DWORD runSetup() {
  std::string cmd = zntest::quoteArg(binDir() + "_znsetup.exe");
  std::vector<char> line(cmd.begin(), cmd.end());
  line.push_back('\0');
  // Its standard handles, which the HotSync Manager it starts inherits, lead nowhere: the
  // test's output must not stay open behind it.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE nul = CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           &inherit, OPEN_EXISTING, 0, nullptr);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = si.hStdOutput = si.hStdError = nul;
  PROCESS_INFORMATION pi{};
  const BOOL started =
      CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
  CloseHandle(nul);
  if (!started) {
    ADD_FAILURE() << "_znsetup.exe did not start";
    return 0xFFFFFFFF;
  }
  CloseHandle(pi.hThread);
  return zntest::waitHotSync({pi.hProcess, pi.dwProcessId});
}

// Every test: its own Conduit Manager key, no HotSync Manager left running at the end.
class Znsetup : public ::testing::Test {
 protected:
  void SetUp() override {
    SHDeleteKeyA(HKEY_CURRENT_USER, kTestKey);
    SetEnvironmentVariableA("ZN_CONDMGR_KEY", kTestKey);
    SetEnvironmentVariableA("ZN_CONDMGR_FAULTS", nullptr);
    setInstallFolder("C:\\Program Files\\Zennet");
    ASSERT_TRUE(hotSyncWindows().empty()) << "a HotSync Manager is already running";
  }
  void TearDown() override {
    for (HWND hwnd : hotSyncWindows())
      if (windowProcess(hwnd) != GetCurrentProcessId()) SendMessageA(hwnd, kQuitMessage, 1, 0);
    waitForWindows(0);
    SHDeleteKeyA(HKEY_CURRENT_USER, kTestKey);
    SetEnvironmentVariableA("ZN_CONDMGR_KEY", nullptr);
    SetEnvironmentVariableA("ZN_CONDMGR_FAULTS", nullptr);
  }
  // A resident HotSync.exe, which tells the Conduit Manager where it is.
  DWORD startHotSyncManager() {
    zntest::HotSyncProcess p = zntest::startHotSync({});
    EXPECT_NE(p.handle, nullptr);
    if (p.handle) CloseHandle(p.handle);
    EXPECT_TRUE(waitForWindows(1)) << "HotSync.exe shows no KittyHawk window";
    return p.id;
  }
};

TEST_F(Znsetup, RegistersTheConduitAndRestartsHotSyncManager) {
  const DWORD first = startHotSyncManager();
  for (int run = 1; run <= 2; ++run) {  // a second run repeats everything
    SCOPED_TRACE(run);
    EXPECT_EQ(runSetup(), 0u);
    EXPECT_EQ(registered(zn::kConduitTypeValue), "1");
    EXPECT_EQ(registered(zn::kConduitFileValue), "C:\\Program Files\\Zennet\\Zennet.dll");
    EXPECT_EQ(registered(zn::kConduitNameValue), "Zennet");
    EXPECT_EQ(registered(zn::kConduitTitleValue), "Zennet");
    EXPECT_EQ(registered(zn::kConduitPriorityValue), "2");
    // The old HotSync Manager quit and one new one runs (its window may come a little
    // after _znsetup has ended).
    ASSERT_TRUE(waitForWindows(1));
    std::vector<HWND> now = hotSyncWindows();
    ASSERT_EQ(now.size(), 1u);
    EXPECT_NE(windowProcess(now[0]), first);
  }
}

TEST_F(Znsetup, FailedRegistrationStillRestartsAndGivesItsResult) {
  startHotSyncManager();
  SetEnvironmentVariableA("ZN_CONDMGR_FAULTS", "67=5");
  EXPECT_EQ(runSetup(), 5u);
  EXPECT_EQ(registered(zn::kConduitFileValue), "(none)");  // calls 3 to 6 not made
  EXPECT_TRUE(waitForWindows(1));
}

TEST_F(Znsetup, NotRunningIsStartedAndMissingPathValueIsTheBareFileName) {
  // HotSync Manager ran once (its path is known) and is gone.
  startHotSyncManager();
  SendMessageA(hotSyncWindows()[0], kQuitMessage, 1, 0);
  ASSERT_TRUE(waitForWindows(0));
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, zn::kAppPathsKey, 0, KEY_WRITE, &key), ERROR_SUCCESS);
  RegDeleteValueA(key, zn::kAppPathsValue);
  RegCloseKey(key);
  EXPECT_EQ(runSetup(), 0u);
  EXPECT_EQ(registered(zn::kConduitFileValue), "\\Zennet.dll");
  EXPECT_TRUE(waitForWindows(1));
}

TEST_F(Znsetup, HotSyncManagerThatIgnoresTheQuitMessageIsNotStartedTwice) {
  startHotSyncManager();  // only so that its path is known
  SendMessageA(hotSyncWindows()[0], kQuitMessage, 1, 0);
  ASSERT_TRUE(waitForWindows(0));

  // A KittyHawk window of this test's own.
  std::atomic<int> quits{0};
  std::atomic<HWND> stubborn{nullptr};
  std::atomic<DWORD> ownerThread{0};
  std::thread owner([&] {
    ownerThread = GetCurrentThreadId();
    WNDCLASSA wc{};
    wc.lpfnWndProc = stubbornProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "KittyHawk";
    RegisterClassA(&wc);
    HWND h = CreateWindowA("KittyHawk", "stays", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                           wc.hInstance, nullptr);
    SetWindowLongPtrA(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&quits));
    stubborn = h;
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
    DestroyWindow(h);
  });
  ASSERT_TRUE(waitForWindows(1));
  EXPECT_EQ(runSetup(), 0u);
  EXPECT_EQ(quits.load(), 1);
  EXPECT_FALSE(waitForWindows(2, 3000)) << "a second HotSync Manager was started";
  std::vector<HWND> now = hotSyncWindows();
  ASSERT_EQ(now.size(), 1u);  // no second HotSync Manager
  EXPECT_EQ(now[0], stubborn.load());
  PostThreadMessageA(ownerThread.load(), WM_QUIT, 0, 0);
  owner.join();
}

}  // namespace
