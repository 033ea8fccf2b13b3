// appkit::ListView on a real report list view of a test dialog, and WM_NOTIFY reaching
// Dialog::onNotify by control id.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "lib/appkit/list_view.h"
#include "tests/lib/appkit/appkit_test_ids.h"
#include "tests/lib/appkit/scripted_window.h"

namespace {

using appkit::ListView;
using appkittest::ScriptedDialog;

// Drives ListView against real controls inside a modal test dialog. Each test fills a
// ScriptedDialog with handlers and steps, then run() shows it and the steps act on the list while
// the dialog's message loop is alive. The last step ends the dialog with IDOK, which the test
// expects back from run(). The handlers capture the test's locals by reference, which works
// because run() returns only after the dialog has ended.
class ListViewWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip returns from SetUp at once, and the test body is then not run.
    if (!appkittest::hasDisplay()) GTEST_SKIP() << "no display for windows";
    appkit::initCommonControls();
  }

  // Runs the dialog to its end and checks that every step ran.
  INT_PTR run(ScriptedDialog& dialog) {
    const INT_PTR result = dialog.runModal();
    // A dialog that ended early could otherwise pass with its later checks never made.
    EXPECT_EQ(dialog.stepsRun, dialog.steps.size());
    EXPECT_FALSE(dialog.timedOut);
    return result;
  }
};

// Reads through ListView::text(), top to bottom, so one comparison checks both the texts and the
// row order.
std::vector<std::string> column(const ListView& list, int col) {
  std::vector<std::string> texts;
  for (int row = 0; row < list.rowCount(); ++row) texts.push_back(list.text(row, col));
  return texts;
}

std::vector<LPARAM> data(const ListView& list) {
  std::vector<LPARAM> values;
  for (int row = 0; row < list.rowCount(); ++row) values.push_back(list.rowData(row));
  return values;
}

// The search begins after the given index, so -1 makes it include row 0. The result is -1 when no
// row has the focus.
int focusedRow(const ListView& list) {
  return int(SendMessageA(list.hwnd(), LVM_GETNEXTITEM, WPARAM(-1), LVNI_FOCUSED));
}

// The centre of a column's header, in the header's coordinates.
POINT headerCentre(const ListView& list, int col, HWND* header) {
  *header = reinterpret_cast<HWND>(SendMessageA(list.hwnd(), LVM_GETHEADER, 0, 0));
  RECT r = {};
  SendMessageA(*header, HDM_GETITEMRECT, col, reinterpret_cast<LPARAM>(&r));
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

TEST_F(ListViewWindow, ColumnsRowsTextsAndData) {
  ScriptedDialog dialog(appkittest::testModule(), IDD_LIST);
  struct Column {
    const char* text;
    int width;
    int format;
  };
  // A list view keeps its first column left-aligned, so the other two formats are tried on later
  // columns.
  const Column columns[] = {
      {"Newsgroup", 140, LVCFMT_LEFT}, {"New", 50, LVCFMT_RIGHT}, {"Status", 70, LVCFMT_CENTER}};
  // A value with high bits set: a row's data holds a whole pointer.
  const LPARAM pointer = reinterpret_cast<LPARAM>(&dialog);
  dialog.steps = {[&](ScriptedDialog& d) {
    ListView list(d.item(IDC_LIST));
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(list.addColumn(columns[i].text, columns[i].width, columns[i].format), i);
    }
    EXPECT_EQ(list.columnCount(), 3);
    for (int i = 0; i < 3; ++i) {
      char text[64] = {};
      LVCOLUMNA got = {};
      // The control fills in only what the mask names, and writes the text into the caller's
      // buffer, at most cchTextMax bytes.
      got.mask = LVCF_FMT | LVCF_TEXT;
      got.pszText = text;
      got.cchTextMax = sizeof text;
      ASSERT_TRUE(SendMessageA(list.hwnd(), LVM_GETCOLUMNA, i, reinterpret_cast<LPARAM>(&got)));
      EXPECT_STREQ(text, columns[i].text) << i;
      // The format word can carry other flags beside the alignment, so only the alignment bits are
      // compared.
      EXPECT_EQ(got.fmt & LVCFMT_JUSTIFYMASK, columns[i].format) << i;
      EXPECT_EQ(list.columnWidth(i), columns[i].width) << i;
    }
    list.setColumnWidth(2, 90);
    EXPECT_EQ(list.columnWidth(2), 90);

    // Past the end, at the front, in the middle.
    EXPECT_EQ(list.insertRow(100, {"comp.lang.c", "12", "new"}, 0x1111), 0);
    // Index 100 was beyond the empty list and became row 0. This row pushes it to 1, and the next
    // insert at 1 pushes it to 2, giving alt.test, news.answers, comp.lang.c.
    EXPECT_EQ(list.insertRow(0, {"alt.test"}, 0x2222), 0);
    EXPECT_EQ(list.insertRow(1, {"news.answers", "3"}, pointer), 1);
    EXPECT_EQ(list.rowCount(), 3);
    EXPECT_EQ(column(list, 0),
              (std::vector<std::string>{"alt.test", "news.answers", "comp.lang.c"}));
    // Rows given fewer texts than there are columns read back as empty strings in the rest.
    EXPECT_EQ(column(list, 1), (std::vector<std::string>{"", "3", "12"}));
    EXPECT_EQ(column(list, 2), (std::vector<std::string>{"", "", "new"}));
    EXPECT_EQ(data(list), (std::vector<LPARAM>{0x2222, pointer, 0x1111}));
    EXPECT_EQ(list.findData(pointer), 1);
    EXPECT_EQ(list.findData(0x3333), -1);

    EXPECT_TRUE(list.setText(2, 1, "13"));
    EXPECT_EQ(list.text(2, 1), "13");
    // Longer than the first buffer the text is read into.
    const std::string longText(1000, 'x');
    EXPECT_TRUE(list.setText(0, 2, longText));
    EXPECT_EQ(list.text(0, 2), longText);

    EXPECT_TRUE(list.remove(0));
    // Two rows are left, so row 5 does not exist: the call reports false and the checks below find
    // both rows still there.
    EXPECT_FALSE(list.remove(5));
    EXPECT_EQ(column(list, 0), (std::vector<std::string>{"news.answers", "comp.lang.c"}));
    EXPECT_EQ(data(list), (std::vector<LPARAM>{pointer, 0x1111}));
    list.clear();
    EXPECT_EQ(list.rowCount(), 0);
    d.end(IDOK);
  }};
  EXPECT_EQ(run(dialog), IDOK);
}

TEST_F(ListViewWindow, SelectionFollowsTheRowsThroughSorting) {
  ScriptedDialog dialog(appkittest::testModule(), IDD_LIST);
  // Each row's data is the alphabetical rank of its name (a 1, b 2, c 3), so the comparisons below
  // can order the names without reading any text.
  dialog.init = [](ScriptedDialog& d) {
    ListView list(d.item(IDC_LIST));
    list.addColumn("Name", 100);
    list.insertRow(0, {"c"}, 3);
    list.insertRow(1, {"a"}, 1);
    list.insertRow(2, {"b"}, 2);
  };
  dialog.steps = {[](ScriptedDialog& d) {
    ListView list(d.item(IDC_LIST));
    list.select(1);
    EXPECT_EQ(list.selectedRows(), std::vector<int>{1});
    EXPECT_EQ(focusedRow(list), 1);
    // With false the selection moves to row 2 but the focus does not follow it.
    list.select(2, false);
    EXPECT_EQ(list.selectedRows(), std::vector<int>{2});
    EXPECT_EQ(focusedRow(list), 1);  // the focus mark stays
    LVITEMA also = {};
    // select() replaces the selection, so a second selected row is added by a direct message. The
    // mask limits the change to the selected bit; the row number goes in the message's own
    // parameter.
    also.stateMask = also.state = LVIS_SELECTED;
    SendMessageA(list.hwnd(), LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&also));
    EXPECT_EQ(list.selectedRows(), (std::vector<int>{0, 2}));
    // -1 names no row and just clears the selection.
    list.select(-1);
    EXPECT_TRUE(list.selectedRows().empty());

    list.select(0);  // "c"
    // The comparison gets the rows' data, not their indexes. Ascending order takes "c" from row 0
    // to row 2, and the selection must go with it.
    list.sort([](LPARAM a, LPARAM b) { return int(a - b); });
    EXPECT_EQ(column(list, 0), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(list.selectedRows(), std::vector<int>{2});
    list.sort([](LPARAM a, LPARAM b) { return int(b - a); });
    EXPECT_EQ(column(list, 0), (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_EQ(list.selectedRows(), std::vector<int>{0});

    // A comparison that fails: the failure comes out of sort(), the rows stay.
    EXPECT_THROW(list.sort([](LPARAM, LPARAM) -> int { throw std::runtime_error("compare"); }),
                 std::runtime_error);
    EXPECT_EQ(list.rowCount(), 3);
    // The order after a failed sort is left open; only the presence of all three rows is required.
    for (LPARAM value : {1, 2, 3}) EXPECT_GE(list.findData(value), 0) << value;
    d.end(IDOK);
  }};
  EXPECT_EQ(run(dialog), IDOK);
}

// Clicks on the column headers of two list views reach onNotify with each one's id; the
// handler sorts on the clicked column. A result given by onNotify reaches the control:
// LVN_ITEMCHANGING answered TRUE keeps a row from being selected.
TEST_F(ListViewWindow, NotificationsReachOnNotifyByControlId) {
  struct Click {
    int id;
    int column;
    bool operator==(const Click& o) const { return id == o.id && column == o.column; }
  };
  std::vector<Click> clicks;
  std::vector<int> changedIds;
  ScriptedDialog dialog(appkittest::testModule(), IDD_LIST);
  dialog.init = [](ScriptedDialog& d) {
    // Both lists get columns, but only IDC_LIST gets rows. A click on the other list is still
    // reported, and its sort has nothing to compare.
    for (int id : {IDC_LIST, IDC_OTHER_LIST}) {
      ListView list(d.item(id));
      list.addColumn("Newsgroup", 120);
      list.addColumn("New", 50, LVCFMT_RIGHT);
    }
    ListView list(d.item(IDC_LIST));
    // The numbers 30, 10, 20 are in neither insertion nor name order, so only a real sort on
    // column 1 gives comp.b, news.c, alt.a.
    list.insertRow(0, {"alt.a", "30"}, 1);
    list.insertRow(1, {"comp.b", "10"}, 2);
    list.insertRow(2, {"news.c", "20"}, 3);
  };
  dialog.notify = [&](int id, NMHDR* header, INT_PTR& result) {
    if (header->code == LVN_COLUMNCLICK) {
      // For a column click, iSubItem holds the column.
      const int col = reinterpret_cast<NMLISTVIEW*>(header)->iSubItem;
      clicks.push_back(Click{id, col});
      ListView list(header->hwndFrom);
      // The rows move while sorted: each is found again by its data.
      list.sort([&](LPARAM a, LPARAM b) {
        // std::stoi throws on text that is no number, so this works for column 1 only. The one
        // click on column 0 goes to the empty list, where no comparison is made.
        return std::stoi(list.text(list.findData(a), col)) -
               std::stoi(list.text(list.findData(b), col));
      });
      result = 0;
      return true;
    }
    if (header->code == LVN_ITEMCHANGING && id == IDC_LIST) {
      const NMLISTVIEW* change = reinterpret_cast<NMLISTVIEW*>(header);
      // An index of -1 stands for all rows and has no data of its own, so it is ruled out before
      // rowData() is asked. Only gaining the selection is refused, and only for the row with data
      // 3; losing it is let through.
      result = change->iItem >= 0 && ListView(header->hwndFrom).rowData(change->iItem) == 3 &&
               (change->uNewState & LVIS_SELECTED);
      return true;
    }
    if (header->code == LVN_ITEMCHANGED) changedIds.push_back(id);
    return false;
  };
  dialog.steps = {
      [](ScriptedDialog& d) {
        HWND header = nullptr;
        const POINT at = headerCentre(ListView(d.item(IDC_LIST)), 1, &header);
        // The click is made in this step and its effect checked in the next, once the message loop
        // has had a chance to deliver it.
        appkittest::postClick(header, at);
      },
      [&](ScriptedDialog& d) {
        ASSERT_EQ(clicks.size(), 1u);
        EXPECT_EQ(clicks[0].id, IDC_LIST);
        EXPECT_EQ(clicks[0].column, 1);
        EXPECT_EQ(column(ListView(d.item(IDC_LIST)), 0),
                  (std::vector<std::string>{"comp.b", "news.c", "alt.a"}));
        HWND header = nullptr;
        const POINT at = headerCentre(ListView(d.item(IDC_OTHER_LIST)), 0, &header);
        appkittest::postClick(header, at);
      },
      [&](ScriptedDialog& d) {
        ASSERT_EQ(clicks.size(), 2u);
        EXPECT_EQ(clicks[1].id, IDC_OTHER_LIST);
        EXPECT_EQ(clicks[1].column, 0);

        ListView list(d.item(IDC_LIST));
        // Drops the ids gathered while the lists were filled and sorted, so that those checked
        // below come from this select() alone.
        changedIds.clear();
        list.select(list.findData(2));
        EXPECT_EQ(list.selectedRows(), std::vector<int>{list.findData(2)});
        // Without this check the loop below would pass on an empty list of ids.
        EXPECT_FALSE(changedIds.empty());
        for (int id : changedIds) EXPECT_EQ(id, IDC_LIST);
        // The old selection is cleared, which the handler allows, and the new one is refused, so
        // no row remains selected.
        list.select(list.findData(3));  // refused by the handler
        EXPECT_TRUE(list.selectedRows().empty());
        d.end(IDOK);
      }};
  EXPECT_EQ(run(dialog), IDOK);
}

}  // namespace
