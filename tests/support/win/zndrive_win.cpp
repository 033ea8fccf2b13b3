// zndrive: drives the windows of another running program, as a user would, for the
// end-to-end tests and the try-outs. The steps on its command line run in order; a window
// is found by its caption among the visible top-level windows, and the steps after it act
// on that window. Messages that would make the driven program open a modal dialog are
// posted, so that the driver never waits for the dialog to end.
//
//   wait CAPTION          waits for the window (up to 60 s) and makes it the current one
//   gone CAPTION          waits until no such window is shown (up to 60 s)
//   set ID TEXT           sets the text of the current window's control ID
//   check ID 0|1          sets a check box and tells the window, as a click would
//   click ID              clicks a button of the current window
//   command ID            sends the current window a menu command (posted)
//   pick ID TEXT          picks the entry TEXT (the whole text) of the current window's combo
//                         box ID and tells the window, as a choice from the list would
//   text ID               prints the control's text on a line of its own
//   expect ID TEXT        fails unless the control's text is TEXT
//   foreground            waits until the current window is the active one in front
//                         (up to 60 s)
//   count CAPTION N       fails unless exactly N such windows are shown
//   close                 asks the current window to close (posted)
//   minimize              minimises the current window, as its minimise box would (posted)
//   minimized 0|1         waits until the current window is shown un-minimised (0) or
//                         minimised (1) (up to 60 s)
//   processes FILE N      waits until exactly N processes run the program file FILE, such as
//                         Zenset.exe (up to 60 s)
//   pause MS              waits MS milliseconds
//
// Exit code 0 when every step succeeded; otherwise 1, and the failed step is printed.
#include <windows.h>
#include <commctrl.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr DWORD kLimitMs = 60000;  // a safety net against a program that never shows up

struct Search {
  std::string caption;
  std::vector<HWND> found;
};

std::string textOf(HWND hwnd) {
  char buf[1024] = {};
  DWORD_PTR got = 0;
  // WM_GETTEXT reaches a control of another process; GetWindowText would not ask it.
  if (!SendMessageTimeoutA(hwnd, WM_GETTEXT, sizeof buf, reinterpret_cast<LPARAM>(buf),
                           SMTO_ABORTIFHUNG, 10000, &got))
    return std::string();
  return std::string(buf);
}

BOOL CALLBACK collect(HWND hwnd, LPARAM lp) {
  Search* s = reinterpret_cast<Search*>(lp);
  if (IsWindowVisible(hwnd) && textOf(hwnd) == s->caption) s->found.push_back(hwnd);
  return TRUE;
}

std::vector<HWND> windowsNamed(const std::string& caption) {
  Search s{caption, {}};
  EnumWindows(collect, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

size_t processesOf(const std::string& file) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  size_t n = 0;
  PROCESSENTRY32 entry = {};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
    if (lstrcmpiA(entry.szExeFile, file.c_str()) == 0) ++n;
  CloseHandle(snapshot);
  return n;
}

bool fail(const std::string& what) {
  std::fprintf(stderr, "zndrive: %s\n", what.c_str());
  return false;
}

class Driver {
 public:
  bool run(const std::vector<std::string>& args) {
    for (size_t i = 0; i < args.size();) {
      const std::string& step = args[i];
      const size_t want = arity(step);
      if (want == npos) return fail("unknown step \"" + step + "\"");
      if (i + want >= args.size())
        return fail("step \"" + step + "\" needs " + std::to_string(want) + " argument(s)");
      std::vector<std::string> a(args.begin() + static_cast<long>(i) + 1,
                                 args.begin() + static_cast<long>(i + 1 + want));
      if (!perform(step, a)) {
        std::string line = step;
        for (const auto& x : a) line += " \"" + x + "\"";
        return fail("failed: " + line);
      }
      i += 1 + want;
    }
    return true;
  }

 private:
  static constexpr size_t npos = static_cast<size_t>(-1);

  static size_t arity(const std::string& step) {
    if (step == "foreground" || step == "close" || step == "minimize") return 0;
    if (step == "wait" || step == "gone" || step == "click" || step == "command" ||
        step == "text" || step == "pause" || step == "minimized")
      return 1;
    if (step == "set" || step == "check" || step == "expect" || step == "count" || step == "pick")
      return 2;
    if (step == "processes") return 2;
    return npos;
  }

  template <class Test>
  static bool waitUntil(Test test) {
    const DWORD begin = GetTickCount();
    while (!test()) {
      if (GetTickCount() - begin > kLimitMs) return false;
      Sleep(200);
    }
    return true;
  }

  HWND control(const std::string& id) {
    HWND c = current_ ? GetDlgItem(current_, std::atoi(id.c_str())) : nullptr;
    if (c == nullptr) fail("no control " + id + " in the current window");
    return c;
  }

  static void notify(HWND dlg, HWND ctl, int code) {
    PostMessageA(dlg, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(ctl), code),
                 reinterpret_cast<LPARAM>(ctl));
  }

  bool perform(const std::string& step, const std::vector<std::string>& a) {
    if (step == "wait") {
      const DWORD begin = GetTickCount();
      for (;;) {
        auto found = windowsNamed(a[0]);
        if (!found.empty()) {
          current_ = found.front();
          Sleep(300);  // lets the window finish its start before it is driven
          return true;
        }
        if (GetTickCount() - begin > kLimitMs) return false;
        Sleep(200);
      }
    }
    if (step == "gone") {
      const DWORD begin = GetTickCount();
      while (!windowsNamed(a[0]).empty()) {
        if (GetTickCount() - begin > kLimitMs) return false;
        Sleep(200);
      }
      return true;
    }
    if (step == "count") return windowsNamed(a[0]).size() == std::strtoul(a[1].c_str(), nullptr, 10);
    if (step == "processes") {
      const size_t want = std::strtoul(a[1].c_str(), nullptr, 10);
      return waitUntil([&] { return processesOf(a[0]) == want; });
    }
    if (step == "pause") {
      Sleep(std::strtoul(a[0].c_str(), nullptr, 10));
      return true;
    }
    if (current_ == nullptr || !IsWindow(current_)) return fail("no current window");
    if (step == "close") return PostMessageA(current_, WM_CLOSE, 0, 0) != 0;
    if (step == "foreground") {
      // The activation may still be on its way, from another process.
      return waitUntil([this] {
        HWND front = GetForegroundWindow();
        return front == current_ || GetAncestor(front, GA_ROOTOWNER) == current_;
      });
    }
    if (step == "minimize") return PostMessageA(current_, WM_SYSCOMMAND, SC_MINIMIZE, 0) != 0;
    if (step == "minimized") {
      const bool want = a[0] == "1";
      return waitUntil([this, want] { return (IsIconic(current_) != 0) == want; });
    }
    if (step == "command") {
      return PostMessageA(current_, WM_COMMAND, MAKEWPARAM(std::atoi(a[0].c_str()), 0), 0) != 0;
    }
    HWND c = control(a[0]);
    if (c == nullptr) return false;
    if (step == "set") {
      DWORD_PTR r = 0;
      if (!SendMessageTimeoutA(c, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(a[1].c_str()),
                               SMTO_ABORTIFHUNG, 10000, &r))
        return false;
      notify(current_, c, EN_CHANGE);
      return true;
    }
    if (step == "check") {
      SendMessageA(c, BM_SETCHECK, a[1] == "1" ? BST_CHECKED : BST_UNCHECKED, 0);
      notify(current_, c, BN_CLICKED);
      return true;
    }
    if (step == "click") {
      notify(current_, c, BN_CLICKED);
      return true;
    }
    if (step == "pick") {
      DWORD_PTR index = 0;
      if (!SendMessageTimeoutA(c, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(a[1].c_str()),
                               SMTO_ABORTIFHUNG, 10000, &index) ||
          LRESULT(index) == CB_ERR)
        return fail("no entry \"" + a[1] + "\" in combo box " + a[0]);
      SendMessageA(c, CB_SETCURSEL, WPARAM(index), 0);
      notify(current_, c, CBN_SELCHANGE);
      return true;
    }
    if (step == "text") {
      std::printf("%s\n", textOf(c).c_str());
      std::fflush(stdout);
      return true;
    }
    if (step == "expect") {
      const std::string got = textOf(c);
      if (got != a[1]) return fail("control " + a[0] + " holds \"" + got + "\"");
      return true;
    }
    return false;
  }

  HWND current_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    std::fprintf(stderr, "usage: zndrive STEP [ARG...] [STEP [ARG...]]...\n");
    return 2;
  }
  return Driver().run(args) ? 0 : 1;
}
