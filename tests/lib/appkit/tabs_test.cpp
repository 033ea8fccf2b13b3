// appkit::Tabs on a real tab control: the first page is two controls of the dialog, the
// second a child dialog; switching tabs, by a click or by select(), shows one page only.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <vector>

#include "lib/appkit/tabs.h"
#include "tests/lib/appkit/appkit_test_ids.h"
#include "tests/lib/appkit/scripted_window.h"

namespace {

using appkittest::ScriptedDialog;
using appkittest::shownBit;

// The second page: a child dialog with a button of its own.
class ServerPage : public appkit::Dialog {
 public:
  ServerPage() : appkit::Dialog(appkittest::testModule(), IDD_TAB_PAGE) {}
  int clicks = 0;

 protected:
  bool onCommand(int id, int code, HWND) override {
    if (id != IDC_SERVER_BUTTON || code != BN_CLICKED) return false;
    ++clicks;
    return true;
  }
};

TEST(TabsWindow, ShowsOnlyTheCurrentPage) {
  if (!appkittest::hasDisplay()) GTEST_SKIP() << "no display for windows";
  appkit::initCommonControls();
  ServerPage page;
  appkit::Tabs tabs;
  std::vector<int> selChanges;
  int dialogCommands = 0;

  // Which of the pages' windows are shown: General's edit and check box, Server's page.
  auto shown = [&](ScriptedDialog& d) {
    return std::vector<bool>{shownBit(d.item(IDC_GENERAL_EDIT)),
                             shownBit(d.item(IDC_GENERAL_CHECK)), shownBit(page.hwnd())};
  };
  const std::vector<bool> general{true, true, false};
  const std::vector<bool> server{false, false, true};

  ScriptedDialog dialog(appkittest::testModule(), IDD_TABS);
  dialog.init = [&](ScriptedDialog& d) {
    tabs = appkit::Tabs(d.item(IDC_TABS));
    EXPECT_EQ(tabs.addTab("General", {d.item(IDC_GENERAL_EDIT), d.item(IDC_GENERAL_CHECK)}), 0);
    ASSERT_NE(page.create(d.hwnd()), nullptr);
    const RECT area = tabs.pageArea();
    SetWindowPos(page.hwnd(), HWND_TOP, area.left, area.top, area.right - area.left,
                 area.bottom - area.top, SWP_NOACTIVATE);
    EXPECT_EQ(tabs.addTab("Server"), 1);
    tabs.addToPage(1, page.hwnd());
    EXPECT_EQ(tabs.count(), 2);
    tabs.select(0);
    EXPECT_EQ(tabs.current(), 0);
    EXPECT_EQ(shown(d), general);
  };
  dialog.notify = [&](int id, NMHDR* header, INT_PTR&) {
    if (header->code != TCN_SELCHANGE) return false;
    selChanges.push_back(id);
    tabs.showCurrent();
    return true;
  };
  dialog.command = [&](int id, int, HWND) {
    if (id == IDC_SERVER_BUTTON) ++dialogCommands;
    return false;
  };
  dialog.steps = {
      [&](ScriptedDialog&) {
        RECT r = {};
        SendMessageA(tabs.hwnd(), TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r));
        appkittest::postClick(tabs.hwnd(), POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
      },
      [&](ScriptedDialog& d) {
        EXPECT_EQ(selChanges, std::vector<int>{IDC_TABS});
        EXPECT_EQ(tabs.current(), 1);
        EXPECT_EQ(shown(d), server);
        // The page lies within the tab control, below the tabs.
        RECT pageRect = {}, tabRect = {}, tab = {};
        GetWindowRect(page.hwnd(), &pageRect);
        GetWindowRect(tabs.hwnd(), &tabRect);
        SendMessageA(tabs.hwnd(), TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&tab));
        EXPECT_GT(pageRect.top, tabRect.top + tab.bottom - 1);
        EXPECT_GE(pageRect.left, tabRect.left);
        EXPECT_LE(pageRect.right, tabRect.right);
        EXPECT_LE(pageRect.bottom, tabRect.bottom);
        PostMessageA(GetDlgItem(page.hwnd(), IDC_SERVER_BUTTON), BM_CLICK, 0, 0);
      },
      [&](ScriptedDialog& d) {
        // The page's own handler took its button.
        EXPECT_EQ(page.clicks, 1);
        EXPECT_EQ(dialogCommands, 0);
        tabs.select(0);
        EXPECT_EQ(tabs.current(), 0);
        EXPECT_EQ(shown(d), general);
        EXPECT_EQ(selChanges.size(), 1u);  // select() sends no notification
        d.end(IDOK);
      }};
  EXPECT_EQ(dialog.runModal(), IDOK);
  EXPECT_EQ(dialog.stepsRun, dialog.steps.size());
  EXPECT_FALSE(dialog.timedOut);
  // The page went with its parent.
  EXPECT_EQ(page.hwnd(), nullptr);
}

}  // namespace
