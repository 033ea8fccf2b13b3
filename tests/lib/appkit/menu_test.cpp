// appkit menus: item states of a menu resource, a context menu whose chosen command is
// returned, an item of the system menu reaching onSysCommand.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/appkit/menu.h"
#include "tests/lib/appkit/appkit_test_ids.h"
#include "tests/lib/appkit/scripted_window.h"

namespace {

using appkit::Menu;
using appkittest::ScriptedDialog;

TEST(Menus, ItemStatesByCommand) {
  Menu bar = Menu::load(appkittest::testModule(), IDR_MAIN_MENU);
  ASSERT_TRUE(bar);
  EXPECT_FALSE(Menu::load(appkittest::testModule(), 999));
  EXPECT_EQ(GetMenuItemCount(bar.popup(0)), 3);  // with the separator
  EXPECT_EQ(GetMenuItemCount(bar.popup(1)), 2);

  struct State {
    int id;
    bool enabled;
    bool checked;
  };
  // As the resource has them.
  for (const State& s : {State{ID_REFRESH, true, false}, State{ID_EXIT, true, false},
                         State{ID_DETAILS, true, true}, State{ID_GRAYED, false, false}}) {
    EXPECT_EQ(appkit::itemEnabled(bar.handle(), s.id), s.enabled) << s.id;
    EXPECT_EQ(appkit::itemChecked(bar.handle(), s.id), s.checked) << s.id;
  }
  // Changed through the bar, read back through the bar and through the drop-down.
  const State changes[] = {{ID_REFRESH, false, true},
                           {ID_DETAILS, true, false},
                           {ID_GRAYED, true, true},
                           {ID_EXIT, false, false}};
  for (const State& s : changes) {
    appkit::enableItem(bar.handle(), s.id, s.enabled);
    appkit::checkItem(bar.handle(), s.id, s.checked);
  }
  for (const State& s : changes) {
    const HMENU dropDown = bar.popup(s.id == ID_REFRESH || s.id == ID_EXIT ? 0 : 1);
    for (HMENU menu : {bar.handle(), dropDown}) {
      EXPECT_EQ(appkit::itemEnabled(menu, s.id), s.enabled) << s.id;
      EXPECT_EQ(appkit::itemChecked(menu, s.id), s.checked) << s.id;
    }
    const UINT raw = GetMenuState(bar.handle(), s.id, MF_BYCOMMAND);
    EXPECT_EQ((raw & MF_GRAYED) != 0, !s.enabled) << s.id;
  }
  // An id the menu does not have.
  EXPECT_FALSE(appkit::itemEnabled(bar.handle(), 12345));
  EXPECT_FALSE(appkit::itemChecked(bar.handle(), 12345));

  Menu moved = std::move(bar);
  EXPECT_FALSE(bar);
  EXPECT_TRUE(moved);
}

// A context menu asked for on the list view (by the mouse or the keyboard) reaches
// onContextMenu; the keys already queued play the menu, and trackPopup returns the
// command chosen without sending it.
TEST(Menus, ContextMenuReturnsTheChosenCommand) {
  if (!appkittest::hasDisplay()) GTEST_SKIP() << "no display for windows";
  appkit::initCommonControls();
  struct Key {
    UINT msg;
    WPARAM key;
  };
  const struct {
    const char* name;
    bool fromKeyboard;
    std::vector<Key> keys;
    int command;
  } cases[] = {
      {"first item", false, {{WM_KEYDOWN, VK_DOWN}, {WM_CHAR, '\r'}}, ID_OPEN},
      {"second item", false, {{WM_KEYDOWN, VK_DOWN}, {WM_KEYDOWN, VK_DOWN}, {WM_CHAR, '\r'}},
       ID_RENAME},
      {"mnemonic", true, {{WM_CHAR, 'd'}}, ID_DELETE},
      {"dismissed", false, {{WM_KEYDOWN, VK_ESCAPE}}, 0},
  };
  const Menu context = Menu::load(appkittest::testModule(), IDR_CONTEXT_MENU);
  ASSERT_TRUE(context);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedDialog dialog(appkittest::testModule(), IDD_LIST);
    std::vector<HWND> windows;
    std::vector<POINT> points;
    std::vector<int> chosen;
    int commands = 0;
    POINT asked = {};
    dialog.command = [&](int id, int, HWND) {
      if (id == ID_OPEN || id == ID_RENAME || id == ID_DELETE) ++commands;
      return false;
    };
    dialog.contextMenu = [&](HWND window, POINT at) {
      windows.push_back(window);
      points.push_back(at);
      for (const Key& k : c.keys) {
        if (k.msg == WM_KEYDOWN) {
          appkittest::postKey(dialog.hwnd(), UINT(k.key));
        } else {
          PostMessageA(dialog.hwnd(), k.msg, k.key, 1);
        }
      }
      chosen.push_back(appkit::trackPopup(context.popup(0), window, at));
      return true;
    };
    dialog.steps = {
        [&](ScriptedDialog& d) {
          RECT r = {};
          GetWindowRect(d.item(IDC_LIST), &r);
          asked = c.fromKeyboard ? POINT{-1, -1} : POINT{r.left + 20, r.top + 30};
          // The list view hands it to its parent.
          PostMessageA(d.item(IDC_LIST), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(d.item(IDC_LIST)),
                       MAKELPARAM(asked.x, asked.y));
        },
        [&](ScriptedDialog& d) {
          ASSERT_EQ(chosen.size(), 1u);
          EXPECT_EQ(chosen[0], c.command);
          EXPECT_EQ(windows[0], d.item(IDC_LIST));
          EXPECT_EQ(points[0].x, asked.x);
          EXPECT_EQ(points[0].y, asked.y);
          EXPECT_EQ(commands, 0);
          d.end(IDOK);
        }};
    EXPECT_EQ(dialog.runModal(), IDOK);
    EXPECT_EQ(dialog.stepsRun, dialog.steps.size());
    EXPECT_FALSE(dialog.timedOut);
  }
}

// An item appended to the system menu comes back through onSysCommand; a system command
// the handler leaves (close) is carried out by the system.
TEST(Menus, SystemMenuItemReachesOnSysCommand) {
  if (!appkittest::hasDisplay()) GTEST_SKIP() << "no display for windows";
  appkit::initCommonControls();
  constexpr int kAbout = 0x0110;
  std::vector<WPARAM> seen;
  ScriptedDialog dialog(appkittest::testModule(), IDD_LIST);
  dialog.init = [&](ScriptedDialog& d) {
    ASSERT_TRUE(appkit::appendSystemMenuItem(d.hwnd(), kAbout, "&About..."));
    HMENU system = GetSystemMenu(d.hwnd(), FALSE);
    const int count = GetMenuItemCount(system);
    ASSERT_GE(count, 2);
    EXPECT_EQ(int(GetMenuItemID(system, count - 1)), kAbout);
    char text[32] = {};
    GetMenuStringA(system, count - 1, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, "&About...");
    EXPECT_TRUE(GetMenuState(system, count - 2, MF_BYPOSITION) & MF_SEPARATOR);
  };
  dialog.sysCommand = [&](WPARAM command) {
    seen.push_back(command & 0xFFF0);
    return (command & 0xFFF0) == kAbout;
  };
  dialog.steps = {[](ScriptedDialog& d) { PostMessageA(d.hwnd(), WM_SYSCOMMAND, kAbout, 0); },
                  [&](ScriptedDialog& d) {
                    EXPECT_EQ(seen, std::vector<WPARAM>{kAbout});
                    EXPECT_TRUE(IsWindow(d.hwnd()));
                    PostMessageA(d.hwnd(), WM_SYSCOMMAND, SC_CLOSE, 0);
                  }};
  EXPECT_EQ(dialog.runModal(), IDCANCEL);
  EXPECT_EQ(seen, (std::vector<WPARAM>{kAbout, SC_CLOSE}));
  EXPECT_EQ(dialog.stepsRun, dialog.steps.size());
}

}  // namespace
