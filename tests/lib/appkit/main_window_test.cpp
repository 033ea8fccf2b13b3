// appkit::MainWindow: its menu bar and accelerators, its own message loop and the ways
// it ends; and the rule that an exception in any handler ends a window with -1.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "lib/appkit/list_view.h"
#include "lib/appkit/main_window.h"
#include "lib/appkit/menu.h"
#include "tests/lib/appkit/appkit_test_ids.h"
#include "tests/lib/appkit/scripted_window.h"

namespace {

using appkittest::ScriptedDialog;
using appkittest::ScriptedMainWindow;

struct Command {
  int id;
  int code;
  bool operator==(const Command& o) const { return id == o.id && code == o.code; }
};

std::ostream& operator<<(std::ostream& out, const Command& c) {
  return out << "{" << c.id << ", " << c.code << "}";
}

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!appkittest::hasDisplay()) GTEST_SKIP() << "no display for windows";
    appkit::initCommonControls();
  }
};

ScriptedMainWindow* newMainWindow() {
  return new ScriptedMainWindow(appkittest::testModule(), IDD_MAIN, IDR_MAIN_MENU,
                                IDR_ACCELERATORS);
}

// Keys reach the focused control; the loop's accelerator table turns them into commands
// (notify code 1) before the control sees them, except the key of a grayed menu item (F6).
// A menu item's command (code 0) ends the window with a code of the program's.
TEST_F(MainWindowTest, AcceleratorsAndMenuReachOnCommand) {
  std::unique_ptr<ScriptedMainWindow> window(newMainWindow());
  std::vector<Command> commands;
  std::vector<POINT> sizes;
  HWND hwnd = nullptr;
  window->init = [&](ScriptedMainWindow& w) { hwnd = w.hwnd(); };
  window->command = [&](int id, int code, HWND) {
    commands.push_back(Command{id, code});
    if (id == ID_EXIT) window->end(42);
    return true;
  };
  window->size = [&](UINT, int width, int height) { sizes.push_back(POINT{width, height}); };
  window->steps = {
      [](ScriptedMainWindow& w) {
        // The menu bar from the resource, as it has it.
        ASSERT_NE(w.menu(), nullptr);
        EXPECT_TRUE(appkit::itemChecked(w.menu(), ID_DETAILS));
        EXPECT_FALSE(appkit::itemEnabled(w.menu(), ID_GRAYED));
        EXPECT_TRUE(IsWindowVisible(w.hwnd()));
        SetFocus(w.item(IDC_LIST));
        for (UINT key : {VK_F5, VK_F6, VK_F7}) appkittest::postKey(GetFocus(), key);
      },
      [&](ScriptedMainWindow& w) {
        EXPECT_EQ(commands, (std::vector<Command>{{ID_REFRESH, 1}, {ID_OPEN, 1}}));
        sizes.clear();
        SetWindowPos(w.hwnd(), nullptr, 0, 0, 500, 300, SWP_NOMOVE | SWP_NOZORDER);
        RECT client = {};
        GetClientRect(w.hwnd(), &client);
        ASSERT_FALSE(sizes.empty());
        EXPECT_EQ(sizes.back().x, client.right);
        EXPECT_EQ(sizes.back().y, client.bottom);
        PostMessageA(w.hwnd(), WM_COMMAND, MAKEWPARAM(ID_EXIT, 0), 0);
      }};
  EXPECT_EQ(window->run(), 42);
  EXPECT_EQ(commands.back(), (Command{ID_EXIT, 0}));
  EXPECT_EQ(window->stepsRun, window->steps.size());
  EXPECT_FALSE(window->timedOut);
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(window->hwnd(), nullptr);
}

TEST_F(MainWindowTest, RunEndsWhenTheWindowGoes) {
  const struct {
    const char* name;
    std::function<void(HWND)> close;
    INT_PTR result;
  } cases[] = {
      {"Escape key", [](HWND w) { appkittest::postKey(GetFocus() ? GetFocus() : w, VK_ESCAPE); },
       IDCANCEL},
      {"close box", [](HWND w) { PostMessageA(w, WM_SYSCOMMAND, SC_CLOSE, 0); }, IDCANCEL},
      {"destroyed", [](HWND w) { DestroyWindow(w); }, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<ScriptedMainWindow> window(newMainWindow());
    HWND hwnd = nullptr;
    window->init = [&](ScriptedMainWindow& w) { hwnd = w.hwnd(); };
    window->steps = {[&](ScriptedMainWindow& w) { c.close(w.hwnd()); }};
    EXPECT_EQ(window->run(), c.result);
    EXPECT_FALSE(window->timedOut);
    EXPECT_EQ(window->stepsRun, 1u);
    EXPECT_FALSE(IsWindow(hwnd));
  }
}

// Each handler in turn throws: a modal dialog and a main window both end with -1, and
// the main window is destroyed.
TEST_F(MainWindowTest, AnExceptionInAHandlerEndsTheWindowWithMinusOne) {
  constexpr UINT_PTR kTimer = 7;
  const std::string throwing[] = {"init", "command", "notify", "timer", "context menu",
                                  "sort comparison"};
  auto fail = [] { throw std::runtime_error("handler"); };

  // Gives the window handlers that throw where `where` says, and a step that sets it off.
  auto arm = [&](auto& w, const std::string& where) {
    using Window = std::remove_reference_t<decltype(w)>;
    w.init = [where, fail](Window& self) {
      appkit::ListView list(self.item(IDC_LIST));
      list.addColumn("Name", 100);
      list.insertRow(0, {"b"}, 2);
      list.insertRow(1, {"a"}, 1);
      if (where == "init") fail();
    };
    w.command = [where, fail](int id, int, HWND) {
      if (id != ID_REFRESH) return false;
      if (where == "command") fail();
      return true;
    };
    w.notify = [where, fail](int id, NMHDR* header, INT_PTR&) {
      if (id == IDC_LIST && header->code == LVN_COLUMNCLICK && where == "notify") fail();
      return false;
    };
    w.timer = [where, fail](UINT_PTR id) {
      if (id == kTimer && where == "timer") fail();
    };
    w.contextMenu = [where, fail](HWND, POINT) {
      if (where == "context menu") fail();
      return true;
    };
    w.steps = {[where](Window& self) {
      HWND list = self.item(IDC_LIST);
      if (where == "command") PostMessageA(self.hwnd(), WM_COMMAND, ID_REFRESH, 0);
      if (where == "notify") {
        NMLISTVIEW click = {};
        click.hdr = NMHDR{list, UINT_PTR(IDC_LIST), UINT(LVN_COLUMNCLICK)};
        click.iItem = -1;
        click.iSubItem = 0;
        SendMessageA(self.hwnd(), WM_NOTIFY, IDC_LIST, reinterpret_cast<LPARAM>(&click));
      }
      if (where == "timer") SetTimer(self.hwnd(), kTimer, 1, nullptr);
      if (where == "context menu") {
        // From the keyboard: no point that the system could take for the caption.
        PostMessageA(self.hwnd(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(list), MAKELPARAM(-1, -1));
      }
      if (where == "sort comparison") {
        appkit::ListView(list).sort([](LPARAM, LPARAM) -> int {
          throw std::runtime_error("compare");
        });
      }
    }};
  };

  for (const std::string& where : throwing) {
    SCOPED_TRACE(where);
    ScriptedDialog dialog(appkittest::testModule(), IDD_LIST);
    arm(dialog, where);
    EXPECT_EQ(dialog.runModal(), -1);
    EXPECT_FALSE(dialog.timedOut);
    EXPECT_EQ(dialog.stepsRun, where == "init" ? 0u : 1u);

    std::unique_ptr<ScriptedMainWindow> window(newMainWindow());
    arm(*window, where);
    HWND hwnd = nullptr;
    const auto init = window->init;
    window->init = [&](ScriptedMainWindow& w) {
      hwnd = w.hwnd();
      init(w);
    };
    EXPECT_EQ(window->run(), -1);
    EXPECT_FALSE(window->timedOut);
    EXPECT_EQ(window->stepsRun, where == "init" ? 0u : 1u);
    EXPECT_FALSE(IsWindow(hwnd));
  }
}

}  // namespace
