// The newsgroup properties dialog (template 132) and the settings dialog (template 134) as
// real windows on their real templates, played from inside this process, over a list view
// of the test's own that stands for the main window's newsgroup list.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "desktop/dialog_rules.h"
#include "desktop/newsgroup_list.h"
#include "desktop/newsgroup_properties_dialog_win.h"
#include "desktop/settings_dialog_win.h"
#include "lib/appkit/dialog.h"
#include "lib/appkit/list_view.h"
#include "lib/userconfig/config_file.h"
#include "lib/userconfig/protect.h"
#include "resources/desktop/properties_ids.h"
#include "resources/desktop/settings_ids.h"
#include "tests/support/temp_dir.h"
#include "tests/support/win/dialog_sequence.h"
#include "tests/support/win/window_script.h"

namespace {

using zn::GroupConfig;
using zn::NewsgroupPropertiesDialog;
using zn::ServerLogin;
using zn::SettingsDialog;
using zntest::DialogSequence;
using zntest::SeenDialog;
using zntest::WindowScript;
using Scene = DialogSequence::Scene;
using Step = WindowScript::Step;

// The box text is compared whole, so the wording matters here as much as the numbers. Both number
// fields of the properties dialog share it; 2000000000 is stored and 2000000001 is refused.
const std::string kGroupRange = "Please enter an integer between 0 and 2000000000.";
// Both ends of the port range are valid entries: the tests below store 0 and 65535, and get this
// box for -1 and 65536.
const std::string kPortRange = "Please enter an integer between 0 and 65535.";

// Used where nothing has to be waited for, such as a tick box or the click that ends a scene.
// Where a box or second dialog opens and the scene goes on afterwards, the tests use sendClick.
Step click(int id) {
  return [id](HWND dlg) { WindowScript::click(dlg, id); };
}
// A click that returns only after its effects: a box or dialog it opens has been played
// and closed before the scene's next step.
Step sendClick(int id) {
  return [id](HWND dlg) { SendMessageA(GetDlgItem(dlg, id), BM_CLICK, 0, 0); };
}
// The text is captured by value because the step runs later, inside the modal loop. Setting the
// text directly also gets past the edit control's length limit, which holds for typing alone, and
// it works on hidden and disabled controls.
Step setText(int id, std::string text) {
  return [id, text](HWND dlg) { SetDlgItemTextA(dlg, id, text.c_str()); };
}
// Returns its argument unchanged. It gives a lambda the step's type and marks the step as one that
// looks at the dialog instead of working it.
Step check(std::function<void(HWND)> f) { return f; }
// The scene for an error box. It goes second in a script, after the scene of the dialog whose OK
// raises the box.
const Scene kPressOk = {click(IDOK)};
const Scene kPressCancel = {click(IDCANCEL)};

// For an id the dialog doesn't have, GetDlgItem gives null and this reads false, just like a
// disabled control. A wrong id therefore shows up only where true is expected.
bool enabled(HWND dlg, int id) { return IsWindowEnabled(GetDlgItem(dlg, id)) != FALSE; }
// IsWindowVisible also looks at the parents, so true needs the dialog itself to be on screen as
// well as the control to be shown.
bool visible(HWND dlg, int id) { return IsWindowVisible(GetDlgItem(dlg, id)) != FALSE; }
bool ticked(HWND dlg, int id) { return IsDlgButtonChecked(dlg, id) == BST_CHECKED; }
std::string text(HWND dlg, int id) { return zn::dialogItemText(dlg, id); }

// Checks a box recorded by the sequence. In the tests entry 0 is the dialog under test and entry 1
// the box it raised, so callers first assert that there are two entries.
void expectErrorBox(const SeenDialog& d, const std::string& message) {
  EXPECT_EQ(d.caption, "Error");
  EXPECT_EQ(d.text(), message);
  EXPECT_EQ(d.icon, zntest::warningIcon());
  EXPECT_EQ(d.buttonIds, std::vector<int>{IDOK});
}

// The main window's part: a list view with the five columns, rows owning their groups,
// sorted by name.
class TestHost : public zn::NewsgroupListHost {
 public:
  // The frame is created without WS_VISIBLE and stays hidden. It is there to own the modal dialogs
  // and to be the parent of the list.
  TestHost() {
    window_ = CreateWindowExA(0, "STATIC", "Zenset test", WS_OVERLAPPEDWINDOW, 0, 0,
                              600, 300, nullptr, nullptr, nullptr, nullptr);
    // Report view is what gives the list its columns, which the tests read back cell by cell
    // through row().
    HWND control = CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SHOWSELALWAYS,
                                   0, 0, 580, 280, window_, nullptr, nullptr, nullptr);
    list = appkit::ListView(control);
    // The column order has to match the order of the texts from groupRowTexts, since row() and the
    // expected rows go by position: name, disabled mark, last update, messages, size.
    for (const char* c : {"Newsgroups", "Disabled", "Last Updated", "Max Messages", "Max Size"})
      list.addColumn(c, 100);
  }
  // Destroying the frame destroys the list with it. This runs before the members are released, so
  // the groups are still alive while rows that point to them go away.
  ~TestHost() override { DestroyWindow(window_); }

  HWND owner() const { return window_; }
  // The row's data is the address of a heap copy, not of the argument. The vector may move its
  // unique_ptrs as it grows, but the groups stay where they are, so addresses already stored in
  // rows remain good.
  int addRow(const GroupConfig& g) {
    groups.push_back(std::make_unique<GroupConfig>(g));
    return list.insertRow(list.rowCount(), zn::groupRowTexts(g), reinterpret_cast<LPARAM>(groups.back().get()));
  }
  // Reads the cells as the control holds them, so a test sees what the dialog wrote into the list
  // and not just what it stored in the group.
  std::vector<std::string> row(int r) const {
    std::vector<std::string> t;
    for (int c = 0; c < zn::kGroupColumnCount; ++c) t.push_back(list.text(r, c));
    return t;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> n;
    for (int r = 0; r < list.rowCount(); ++r) n.push_back(list.text(r, 0));
    return n;
  }
  // Goes through the row's data instead of indexing groups. The vector keeps the order of
  // insertion, so after a sort row r and groups[r] can be different groups.
  const GroupConfig* group(int r) const { return reinterpret_cast<const GroupConfig*>(list.rowData(r)); }
  // Starting from -1 searches the whole list. The result is -1 when no row has the focus.
  int focusedRow() const {
    return int(SendMessageA(list.hwnd(), LVM_GETNEXTITEM, WPARAM(-1), LVNI_FOCUSED));
  }

  // From here to sortRows are the calls the dialog makes on its host: where the rows are, whose
  // login to begin with, who owns a new group, and when to sort.
  HWND groupListControl() override { return list.hwnd(); }
  ServerLogin userServer() override { return user; }
  // Takes over the group and hands back its plain address, which is what a row can carry. The
  // address is good until the test clears groups.
  GroupConfig* keepGroup(std::unique_ptr<GroupConfig> g) override {
    groups.push_back(std::move(g));
    return groups.back().get();
  }
  // Each call is counted, so a test can tell that OK sorted once and Cancel not at all. The
  // callback gets the data of two rows, so a row without a group would be dereferenced as null.
  void sortRows() override {
    ++sorts;
    list.sort([](LPARAM a, LPARAM b) {
      return reinterpret_cast<GroupConfig*>(a)->name.compare(reinterpret_cast<GroupConfig*>(b)->name);
    });
  }

  appkit::ListView list;
  std::vector<std::unique_ptr<GroupConfig>> groups;
  // In order: server, port, login required, user name, password. Tests overwrite it to check that
  // the dialog takes its starting login from the host.
  ServerLogin user{"news.example.org", 119, false, "", ""};
  int sorts = 0;

 private:
  HWND window_ = nullptr;
};

// The numbers and the date differ on purpose from what a new group gets (50, 5000 and "Never"),
// and grouping by subject is off here. A test can thus tell values read from the row from the
// defaults.
GroupConfig groupNamed(const std::string& name) {
  GroupConfig g;
  g.name = name;
  g.maxMessages = 10;
  g.maxSize = 2000;
  g.lastUpdated = "12/1/2026";
  g.flags = GroupConfig::kNewMessagesOnly | GroupConfig::kLeaveOldMessages;
  return g;
}

class GroupDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp and the test body is not run, so no test meets a null host_.
    // The condition is the DISPLAY variable, whichever system the program runs on.
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display for windows";
    // Has to come before the host is built, whose constructor creates a list view and so needs
    // that window class registered.
    appkit::initCommonControls();
    host_ = std::make_unique<TestHost>();
  }
  // One modal run of the dialog, the dialogs that open played by the scenes.
  std::vector<SeenDialog> run(appkit::Dialog& dialog, std::vector<Scene> scenes, INT_PTR expected) {
    // The sequence has to exist before runModal, which doesn't return until the dialog has closed.
    // Scenes are matched to dialogs in the order they open: the first plays the dialog itself, the
    // second a box or dialog opened from it.
    DialogSequence sequence(std::move(scenes));
    EXPECT_EQ(dialog.runModal(host_->owner()), expected);
    EXPECT_TRUE(sequence.playedThrough());
    return sequence.seen();
  }
  // Without a row number the dialog is in add mode. A new dialog object is made for each run, so
  // pending values don't carry over from one run to the next.
  std::vector<SeenDialog> runAdd(std::vector<Scene> scenes, INT_PTR expected) {
    NewsgroupPropertiesDialog dialog(*host_);
    return run(dialog, std::move(scenes), expected);
  }
  // With a row number the dialog edits that row, counted in the list's order at the time of the
  // call.
  std::vector<SeenDialog> runEdit(int row, std::vector<Scene> scenes, INT_PTR expected) {
    NewsgroupPropertiesDialog dialog(*host_, row);
    return run(dialog, std::move(scenes), expected);
  }
  std::unique_ptr<TestHost> host_;
};

// Pins down what a new group starts with. "Leave old" can be used at once because "new only" is
// ticked, and the server button is off because the alternate server is not chosen.
TEST_F(GroupDialogsTest, AddModeStartsFromTheDefaults) {
  const auto seen = runAdd({{check([](HWND dlg) {
                                EXPECT_EQ(text(dlg, IDC_PROP_NAME), "");
                                EXPECT_EQ(text(dlg, IDC_PROP_MAX_MESSAGES), "50");
                                EXPECT_EQ(text(dlg, IDC_PROP_MAX_SIZE), "5000");
                                EXPECT_FALSE(ticked(dlg, IDC_PROP_DISABLE));
                                EXPECT_TRUE(ticked(dlg, IDC_PROP_NEW_ONLY));
                                EXPECT_TRUE(ticked(dlg, IDC_PROP_LEAVE_OLD));
                                EXPECT_TRUE(enabled(dlg, IDC_PROP_LEAVE_OLD));
                                EXPECT_TRUE(ticked(dlg, IDC_PROP_BY_SUBJECT));
                                EXPECT_TRUE(ticked(dlg, IDC_PROP_NEW_TO_OLD));
                                EXPECT_FALSE(ticked(dlg, IDC_PROP_OLD_TO_NEW));
                                EXPECT_FALSE(ticked(dlg, IDC_PROP_USE_ALTERNATE));
                                EXPECT_FALSE(enabled(dlg, IDC_PROP_SERVER));
                                EXPECT_EQ(GetFocus(), GetDlgItem(dlg, IDC_PROP_NAME));
                                // The style lets the edit control turn typed letters to lower case
                                // by itself; the next test types some to see it happen.
                                EXPECT_TRUE(GetWindowLongA(GetDlgItem(dlg, IDC_PROP_NAME), GWL_STYLE) & ES_LOWERCASE);
                                EXPECT_EQ(SendDlgItemMessageA(dlg, IDC_PROP_NAME, EM_GETLIMITTEXT, 0, 0), 100);
                              }),
                             click(IDCANCEL)}},
                           IDCANCEL);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].caption, "Add Newsgroup");
  EXPECT_EQ(host_->list.rowCount(), 0);
}

TEST_F(GroupDialogsTest, TypedLettersBecomeLowerCase) {
  runAdd({{[](HWND dlg) {
             HWND name = GetDlgItem(dlg, IDC_PROP_NAME);
             // Sends real character messages, since the conversion belongs to typing. They are
             // posted, not handled on the spot, so the result is checked in a step of its own.
             for (char c : std::string("Alt.TEST")) PostMessageA(name, WM_CHAR, WPARAM(c), 1);
           },
           check([](HWND dlg) { EXPECT_EQ(text(dlg, IDC_PROP_NAME), "alt.test"); }), click(IDOK)}},
         IDOK);
  EXPECT_EQ(host_->names(), std::vector<std::string>{"alt.test"});
}

// Row 1 is d.group and selected at first. The new name sorts between the two, so c.group becomes
// row 1 and d.group moves to row 2. Finding exactly row 1 selected shows both that the new row was
// selected and that the old selection was cleared.
TEST_F(GroupDialogsTest, AddedRowIsTheOnlySelectedAndTakesItsPlace) {
  host_->addRow(groupNamed("b.group"));
  host_->addRow(groupNamed("d.group"));
  host_->list.select(1);
  host_->user = {"news.example.org", 8119, true, "jane", "pw"};
  // The blank inside the typed name is dropped on OK: "c. group" is listed and stored as
  // "c.group".
  runAdd({{setText(IDC_PROP_NAME, "c. group"), click(IDOK)}}, IDOK);
  EXPECT_EQ(host_->names(), (std::vector<std::string>{"b.group", "c.group", "d.group"}));
  EXPECT_EQ(host_->list.selectedRows(), std::vector<int>{1});
  EXPECT_EQ(host_->focusedRow(), 1);
  EXPECT_EQ(host_->sorts, 1);
  // The second cell holds a single blank for an enabled group; a disabled one shows "!" there.
  // "Never" stands for a group that has not been updated yet.
  EXPECT_EQ(host_->row(1), (std::vector<std::string>{"c.group", " ", "Never", "50", "5000"}));
  const GroupConfig* g = host_->group(1);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->name, "c.group");
  // New-to-old order has no flag of its own: it is the state with kOldToNew clear, so the ticked
  // radio button adds nothing to this value.
  EXPECT_EQ(g->flags, GroupConfig::kNewMessagesOnly | GroupConfig::kLeaveOldMessages | GroupConfig::kGroupBySubject);
  EXPECT_EQ(g->maxMessages, 50);
  EXPECT_EQ(g->maxSize, 5000);
  // The user's server goes with it, unused while bit 4 is clear.
  EXPECT_EQ(g->altServer, "news.example.org");
  EXPECT_EQ(g->altPort, 8119);
  EXPECT_EQ(g->altAuthRequired, 1u);
  EXPECT_EQ(g->altUserName, "jane");
  EXPECT_EQ(g->altPassword, "pw");
}

TEST_F(GroupDialogsTest, AddThenCancelAddsNothing) {
  host_->addRow(groupNamed("b.group"));
  host_->list.select(0);
  // The name is filled in before Cancel, so there is something to lose. The list, the selection
  // and the sort count must all be as before.
  runAdd({{setText(IDC_PROP_NAME, "c.group"), click(IDCANCEL)}}, IDCANCEL);
  EXPECT_EQ(host_->names(), std::vector<std::string>{"b.group"});
  EXPECT_EQ(host_->list.selectedRows(), std::vector<int>{0});
  EXPECT_EQ(host_->sorts, 0);
}

// Every case: the fields typed, then OK; either the row it stores or the one box shown.
TEST_F(GroupDialogsTest, NumberAndNameFieldsOnOk) {
  struct Case {
    // What is typed into the three fields, exactly as given, blanks included.
    std::string name, messages, size;
    std::string message;  // empty: stored
    std::string storedName;
    std::string storedMessages, storedSize;
  };
  // Blanks are removed from names, but a comma within a real name stays; ", ;" counts as no name.
  // In the number fields an empty text or a lone "-" is 0. The checks run messages, then size,
  // then name: {", ;", "x", "-1"} reports the messages field, {", ;", "1", "x"} the size, and the
  // name is reported only when both numbers are good.
  const Case cases[] = {
      {"alt. test. group", "50", "5000", "", "alt.test.group", "50", "5000"},
      {"  alt.test", "50", "5000", "", "alt.test", "50", "5000"},
      {",alt.test", "50", "5000", "", ",alt.test", "50", "5000"},
      {"alt.a, alt.b", "50", "5000", "", "alt.a,alt.b", "50", "5000"},
      {"alt.test", " 12 ", "", "", "alt.test", "12", "0"},
      {"alt.test", "2000000000", "-", "", "alt.test", "2000000000", "0"},
      {", ;", "50", "5000", "Please enter a newsgroup name.", "", "", ""},
      {"", "50", "5000", "Please enter a newsgroup name.", "", "", ""},
      {"alt.test", "-5", "5000", kGroupRange, "", "", ""},
      {"alt.test", "5-", "5000", "Please enter an integer.", "", "", ""},
      {"alt.test", "1e3", "5000", "Please enter an integer.", "", "", ""},
      {"alt.test", "2000000001", "5000", kGroupRange, "", "", ""},
      {"alt.test", "4294967346", "5000", kGroupRange, "", "", ""},  // 50 when wrapped
      {"alt.test", "50", "x", "Please enter an integer.", "", "", ""},
      {", ;", "x", "-1", "Please enter an integer.", "", "", ""},
      {", ;", "-1", "x", kGroupRange, "", "", ""},
      {", ;", "1", "x", "Please enter an integer.", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.name + "\" \"" + c.messages + "\" \"" + c.size + "\"");
    // Removes the rows of the previous case, so that row 0 is this case's row. The groups stay
    // owned by the host, with no row pointing to them.
    host_->list.clear();
    // sendClick on OK matters for the refused cases: it returns once the error box has been
    // closed, so the check added below looks at the dialog as the box left it.
    Scene typing = {setText(IDC_PROP_NAME, c.name), setText(IDC_PROP_MAX_MESSAGES, c.messages),
                    setText(IDC_PROP_MAX_SIZE, c.size), sendClick(IDOK)};
    if (c.message.empty()) {
      runAdd({typing}, IDOK);
      ASSERT_EQ(host_->list.rowCount(), 1);
      EXPECT_EQ(host_->row(0), (std::vector<std::string>{c.storedName, " ", "Never", c.storedMessages, c.storedSize}));
    } else {
      // After the box the dialog is still open with the entries as they were.
      typing.push_back(check([c](HWND dlg) {
        // Compared with the text as typed, not as cleaned: a refused OK must not rewrite the name
        // or numbers in the fields.
        EXPECT_EQ(text(dlg, IDC_PROP_NAME), c.name);
        EXPECT_EQ(text(dlg, IDC_PROP_MAX_MESSAGES), c.messages);
        EXPECT_EQ(text(dlg, IDC_PROP_MAX_SIZE), c.size);
      }));
      typing.push_back(click(IDCANCEL));
      // The second scene closes the error box. The run then ends by the Cancel added to the first
      // scene, hence IDCANCEL as the result.
      const auto seen = runAdd({typing, kPressOk}, IDCANCEL);
      ASSERT_EQ(seen.size(), 2u);
      expectErrorBox(seen[1], c.message);
      EXPECT_EQ(host_->list.rowCount(), 0);
    }
  }
}

TEST_F(GroupDialogsTest, DisableTurnsTheOptionsOffButTheNumbersAreStillChecked) {
  // Everything that goes grey while the group is disabled. The "bytes" label, OK, Cancel and the
  // Disable box itself are left out, and the check below expects those four to stay enabled.
  const int offWithGroup[] = {IDC_PROP_NAME, IDC_PROP_MAX_MESSAGES, IDC_PROP_MAX_SIZE, IDC_PROP_NAME_LABEL,
                              IDC_PROP_MESSAGES_LABEL, IDC_PROP_SIZE_LABEL, IDC_PROP_NEW_ONLY,
                              IDC_PROP_LEAVE_OLD, IDC_PROP_BY_SUBJECT, IDC_PROP_SORT_BOX,
                              IDC_PROP_NEW_TO_OLD, IDC_PROP_OLD_TO_NEW, IDC_PROP_USE_ALTERNATE,
                              IDC_PROP_SERVER};
  // The clicks set up both dependent controls in turn. First the alternate server is on and "new
  // only" off, then the reverse, and each time Disable is ticked and cleared. Clearing it must
  // bring each control back to what its own tick box calls for, not simply enable them all.
  const auto seen = runAdd(
      {{setText(IDC_PROP_NAME, "alt.test"), setText(IDC_PROP_MAX_SIZE, "x"), click(IDC_PROP_USE_ALTERNATE),
        click(IDC_PROP_NEW_ONLY), click(IDC_PROP_DISABLE),
        check([&](HWND dlg) {
          for (int id : offWithGroup) EXPECT_FALSE(enabled(dlg, id)) << id;
          for (int id : {IDC_PROP_BYTES_LABEL, IDOK, IDCANCEL, IDC_PROP_DISABLE}) EXPECT_TRUE(enabled(dlg, id)) << id;
        }),
        click(IDC_PROP_DISABLE),
        check([&](HWND dlg) {
          for (int id : offWithGroup)
            EXPECT_EQ(enabled(dlg, id), id != IDC_PROP_LEAVE_OLD) << id;  // 1034 is clear
        }),
        click(IDC_PROP_USE_ALTERNATE), click(IDC_PROP_NEW_ONLY), click(IDC_PROP_DISABLE), click(IDC_PROP_DISABLE),
        check([](HWND dlg) {
          // Now "new only" is ticked and the alternate server is not, so the two dependent
          // controls have changed places compared with the check above.
          EXPECT_TRUE(enabled(dlg, IDC_PROP_LEAVE_OLD));
          EXPECT_FALSE(enabled(dlg, IDC_PROP_SERVER));
        }),
        click(IDC_PROP_DISABLE), sendClick(IDOK), setText(IDC_PROP_MAX_SIZE, "7"), click(IDOK)},
       kPressOk},
      IDOK);
  ASSERT_EQ(seen.size(), 2u);
  // The size was still "x" when OK was sent with the group disabled. The box shows that a greyed
  // field is checked like the others; with "7" in it the second OK goes through.
  expectErrorBox(seen[1], "Please enter an integer.");
  ASSERT_EQ(host_->list.rowCount(), 1);
  EXPECT_EQ(host_->row(0), (std::vector<std::string>{"alt.test", "!", "Never", "50", "7"}));
  EXPECT_TRUE(host_->group(0)->disabled);
}

TEST_F(GroupDialogsTest, LeaveOldIsRememberedWhileNewOnlyIsClear) {
  GroupConfig g = groupNamed("alt.test");
  // Bit 7 has no tick box in this dialog. It is set so that the test can see whether a flag the
  // dialog doesn't show survives an edit.
  g.flags = GroupConfig::kNewMessagesOnly | (1u << 7);  // leave-old clear
  host_->addRow(g);
  // "Leave old" is ticked by hand, then "new only" is cleared. The box goes grey and looks
  // unticked, yet ticking "new only" again brings the tick back. The last click clears "new only"
  // once more, so OK is pressed while the tick is hidden.
  runEdit(0,
          {{check([](HWND dlg) {
              EXPECT_TRUE(enabled(dlg, IDC_PROP_LEAVE_OLD));
              EXPECT_FALSE(ticked(dlg, IDC_PROP_LEAVE_OLD));
            }),
            click(IDC_PROP_LEAVE_OLD), click(IDC_PROP_NEW_ONLY),
            check([](HWND dlg) {
              EXPECT_FALSE(enabled(dlg, IDC_PROP_LEAVE_OLD));
              EXPECT_FALSE(ticked(dlg, IDC_PROP_LEAVE_OLD));
            }),
            click(IDC_PROP_NEW_ONLY),
            check([](HWND dlg) {
              EXPECT_TRUE(enabled(dlg, IDC_PROP_LEAVE_OLD));
              EXPECT_TRUE(ticked(dlg, IDC_PROP_LEAVE_OLD));
            }),
            click(IDC_PROP_NEW_ONLY), click(IDOK)}},
          IDOK);
  // Bit 1 holds the remembered value, not zero; bit 7 is kept.
  EXPECT_EQ(host_->group(0)->flags,
            GroupConfig::kLeaveOldMessages | (1u << 7));
}

// The edited row starts in the middle and ends last: renaming m.middle to zz.moved makes the sort
// carry it from row 1 to row 2. Its group must travel with it, which is why the later checks ask
// for row 2.
TEST_F(GroupDialogsTest, EditModeStartsFromTheRowAndWritesItBack) {
  host_->addRow(groupNamed("a.first"));
  GroupConfig g = groupNamed("m.middle");
  g.disabled = true;
  // Bit 20 is one the dialog has no control for, so it must come back unchanged.
  g.flags = GroupConfig::kOldToNew | GroupConfig::kGroupBySubject | (1u << 20);
  host_->addRow(g);
  host_->addRow(groupNamed("z.last"));
  // The group is disabled, so the name field is grey and can't take the focus; OK has it instead.
  // The first click enables the fields before the name and the order are changed.
  const auto seen = runEdit(1,
                            {{check([](HWND dlg) {
                                EXPECT_EQ(text(dlg, IDC_PROP_NAME), "m.middle");
                                EXPECT_TRUE(ticked(dlg, IDC_PROP_DISABLE));
                                EXPECT_EQ(text(dlg, IDC_PROP_MAX_MESSAGES), "10");
                                EXPECT_FALSE(ticked(dlg, IDC_PROP_NEW_ONLY));
                                EXPECT_FALSE(ticked(dlg, IDC_PROP_LEAVE_OLD));
                                EXPECT_TRUE(ticked(dlg, IDC_PROP_OLD_TO_NEW));
                                EXPECT_FALSE(ticked(dlg, IDC_PROP_NEW_TO_OLD));
                                EXPECT_FALSE(enabled(dlg, IDC_PROP_NAME));
                                EXPECT_EQ(GetFocus(), GetDlgItem(dlg, IDOK));
                              }),
                              click(IDC_PROP_DISABLE), setText(IDC_PROP_NAME, "zz.moved"),
                              click(IDC_PROP_NEW_TO_OLD), click(IDOK)}},
                            IDOK);
  EXPECT_EQ(seen[0].caption, "Properties");
  EXPECT_EQ(host_->names(), (std::vector<std::string>{"a.first", "z.last", "zz.moved"}));
  EXPECT_EQ(host_->row(2), (std::vector<std::string>{"zz.moved", " ", "12/1/2026", "10", "2000"}));
  // Choosing "new to old" clears kOldToNew, while grouping and bit 20 are kept. The row also still
  // shows the old update date, which the dialog has no field for.
  EXPECT_EQ(host_->group(2)->flags, GroupConfig::kGroupBySubject | (1u << 20));
  EXPECT_EQ(host_->group(2)->name, "zz.moved");
}

// The alternate server: the user's own at first; OK in the settings dialog changes only
// the pending values, which reach the group with this dialog's OK.
TEST_F(GroupDialogsTest, ServerSettingsReachTheGroupOnlyWithOk) {
  host_->user = {"news.example.org", 8119, true, "jane", "pw"};
  // The same script runs twice and differs only in the button that closes the properties dialog.
  // The settings dialog ends with OK both times.
  for (bool okHere : {false, true}) {
    SCOPED_TRACE(okHere ? "OK here" : "Cancel here");
    host_->list.clear();
    // Comes after the rows are cleared, because rows hold plain addresses of these groups.
    host_->groups.clear();
    GroupConfig g = groupNamed("alt.test");
    // Only bit 0 is the login flag. The other bit is there to show that it is kept: with a login
    // required the value becomes 0x10 | 1 = 0x11.
    g.altAuthRequired = 0x10;
    host_->addRow(g);
    // A copy, since the group in the list is the very object that OK changes.
    const GroupConfig before = *host_->group(0);
    // sendClick on the server button doesn't return until the settings dialog has been played by
    // the second scene, so the closing click reaches the properties dialog with the new login
    // already pending. The e-mail text contains blanks and is accepted all the same, because this
    // mode doesn't check that field.
    const auto seen = runEdit(
        0,
        {{click(IDC_PROP_USE_ALTERNATE), setText(IDC_PROP_NAME, "alt. typed"), sendClick(IDC_PROP_SERVER),
          click(okHere ? IDOK : IDCANCEL)},
         {check([](HWND dlg) {
            EXPECT_FALSE(visible(dlg, IDC_SET_TABS));
            EXPECT_EQ(text(dlg, IDC_SET_SERVER), "news.example.org");
            EXPECT_EQ(text(dlg, IDC_SET_PORT), "8119");
            EXPECT_TRUE(ticked(dlg, IDC_SET_LOGIN));
            EXPECT_EQ(text(dlg, IDC_SET_USER_NAME), "jane");
            EXPECT_EQ(text(dlg, IDC_SET_PASSWORD), "pw");
          }),
          setText(IDC_SET_SERVER, "alt.example.org"), setText(IDC_SET_PORT, "1119"), setText(IDC_SET_USER_NAME, "bob"),
          setText(IDC_SET_EMAIL, "not checked here"), click(IDOK)}},
        okHere ? IDOK : IDCANCEL);
    ASSERT_EQ(seen.size(), 2u);
    // The caption is the name as it stands in the field, blank included. The cleaned form
    // "alt.typed" appears only when the group is stored.
    EXPECT_EQ(seen[1].caption, "alt. typed");
    const GroupConfig& after = *host_->group(0);
    if (!okHere) {
      EXPECT_EQ(after.flags, before.flags);
      EXPECT_EQ(after.altServer, before.altServer);
      EXPECT_EQ(after.altUserName, before.altUserName);
      EXPECT_EQ(after.name, "alt.test");
      EXPECT_EQ(host_->names(), std::vector<std::string>{"alt.test"});
    } else {
      EXPECT_TRUE(after.useAlternateServer());
      EXPECT_EQ(after.name, "alt.typed");
      EXPECT_EQ(after.altServer, "alt.example.org");
      EXPECT_EQ(after.altPort, 1119);
      EXPECT_EQ(after.altAuthRequired, 0x11u);
      EXPECT_EQ(after.altUserName, "bob");
      // The password field was not touched, so this is the password of the user's own login, which
      // the settings dialog had been filled with.
      EXPECT_EQ(after.altPassword, "pw");
    }
  }
}

// The settings dialog for the user's own server and identity.
zn::UserConfig someUser() {
  // A user that passes each check on OK as it stands: the login is empty but not required. Tests
  // change just the values they are about.
  zn::UserConfig u;
  u.server = "news.example.org";
  u.port = 119;
  u.authRequired = false;
  u.userName = "";
  u.password = "";
  u.realName = "Jane Smith";
  u.email = "jane@example.org";
  return u;
}

// Compares the seven values the settings dialog can edit. The user's list of groups is not part of
// it.
void expectSameUser(const zn::UserConfig& a, const zn::UserConfig& b) {
  EXPECT_EQ(a.server, b.server);
  EXPECT_EQ(a.port, b.port);
  EXPECT_EQ(a.authRequired, b.authRequired);
  EXPECT_EQ(a.userName, b.userName);
  EXPECT_EQ(a.password, b.password);
  EXPECT_EQ(a.realName, b.realName);
  EXPECT_EQ(a.email, b.email);
}

// A click on a tab, as the user makes it.
Step clickTab(int index) {
  // Asks the control where the tab is and clicks its middle; the rectangle is already in the tab
  // control's own coordinates. A real click is needed because selecting a tab by message doesn't
  // notify the dialog, which then would not change pages.
  return [index](HWND dlg) {
    HWND tabs = GetDlgItem(dlg, IDC_SET_TABS);
    RECT r = {};
    SendMessageA(tabs, TCM_GETITEMRECT, WPARAM(index), reinterpret_cast<LPARAM>(&r));
    zntest::postClick(tabs, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  };
}

const int kServerPage[] = {IDC_SET_SERVER_LABEL, IDC_SET_SERVER,    IDC_SET_PORT_LABEL,
                           IDC_SET_PORT,         IDC_SET_LOGIN,     IDC_SET_USER_NAME,
                           IDC_SET_PASSWORD,     IDC_SET_USER_NAME_LABEL, IDC_SET_PASSWORD_LABEL};
const int kIdentityPage[] = {IDC_SET_REAL_NAME_LABEL, IDC_SET_REAL_NAME, IDC_SET_EMAIL_LABEL, IDC_SET_EMAIL};
// The part of the server page that follows the login tick box: enabled when it is ticked, grey
// when not. The labels go with their fields.
const int kLoginFields[] = {IDC_SET_USER_NAME, IDC_SET_PASSWORD, IDC_SET_USER_NAME_LABEL, IDC_SET_PASSWORD_LABEL};

// Checks both lists, so a page that is shown without the other being hidden fails too.
void expectPage(HWND dlg, bool identity) {
  for (int id : kServerPage) EXPECT_EQ(visible(dlg, id), !identity) << id;
  for (int id : kIdentityPage) EXPECT_EQ(visible(dlg, id), identity) << id;
}

// The control copies the text into the buffer given here. The buffer starts zeroed, so a tab that
// doesn't exist reads as an empty string.
std::string tabText(HWND tabs, int index) {
  char text[32] = {};
  TCITEMA item = {};
  item.mask = TCIF_TEXT;
  item.pszText = text;
  item.cchTextMax = sizeof text;
  SendMessageA(tabs, TCM_GETITEMA, WPARAM(index), reinterpret_cast<LPARAM>(&item));
  return text;
}

TEST_F(GroupDialogsTest, SettingsStartOnTheServerPageAndSwitchPages) {
  zn::UserConfig user = someUser();
  const zn::UserConfig before = user;
  SettingsDialog dialog(user);
  // The constructor sets the mode: a UserConfig gives the user's settings with both pages, a
  // ServerLogin with a group name gives the alternate server form.
  EXPECT_EQ(dialog.mode(), SettingsDialog::UserSettingsMode);
  const auto seen = run(dialog,
                        {{check([](HWND dlg) {
                            HWND tabs = GetDlgItem(dlg, IDC_SET_TABS);
                            EXPECT_TRUE(IsWindowVisible(tabs));
                            EXPECT_EQ(SendMessageA(tabs, TCM_GETITEMCOUNT, 0, 0), 2);
                            EXPECT_EQ(tabText(tabs, 0), "Server");
                            EXPECT_EQ(tabText(tabs, 1), "Identity");
                            EXPECT_EQ(SendMessageA(tabs, TCM_GETCURSEL, 0, 0), 0);
                            expectPage(dlg, false);
                            // The user needs no login, so these begin grey. They are still
                            // visible, since expectPage has just found the whole server page
                            // shown.
                            for (int id : kLoginFields) EXPECT_FALSE(enabled(dlg, id)) << id;
                            EXPECT_EQ(text(dlg, IDC_SET_PORT), "119");
                            EXPECT_EQ(text(dlg, IDC_SET_SERVER), "news.example.org");
                            EXPECT_EQ(text(dlg, IDC_SET_REAL_NAME), "Jane Smith");
                            EXPECT_EQ(text(dlg, IDC_SET_EMAIL), "jane@example.org");
                            EXPECT_EQ(SendDlgItemMessageA(dlg, IDC_SET_SERVER, EM_GETLIMITTEXT, 0, 0), 100);
                            // A non-zero password character means that the field shows that
                            // character in place of what is typed.
                            EXPECT_NE(SendDlgItemMessageA(dlg, IDC_SET_PASSWORD, EM_GETPASSWORDCHAR, 0, 0), 0);
                            EXPECT_EQ(GetFocus(), GetDlgItem(dlg, IDC_SET_SERVER));
                          }),
                          click(IDC_SET_LOGIN),
                          check([](HWND dlg) {
                            for (int id : kLoginFields) EXPECT_TRUE(enabled(dlg, id)) << id;
                          }),
                          clickTab(1),
                          check([](HWND dlg) {
                            EXPECT_EQ(SendDlgItemMessageA(dlg, IDC_SET_TABS, TCM_GETCURSEL, 0, 0), 1);
                            expectPage(dlg, true);
                            // Changing pages hides the login fields but must not disable them;
                            // otherwise they would be grey on the way back.
                            for (int id : kLoginFields) EXPECT_TRUE(enabled(dlg, id)) << id;
                          }),
                          setText(IDC_SET_EMAIL, "changed@example.org"), clickTab(0),
                          check([](HWND dlg) { expectPage(dlg, false); }), setText(IDC_SET_SERVER, "other"),
                          click(IDCANCEL)}},
                        IDCANCEL);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].caption, "Settings");
  expectSameUser(user, before);  // Cancel writes nothing
}

// Every case: the fields typed on the page named, then OK: the one box, the dialog still
// open on that page with the entries as typed, nothing written back.
TEST_F(GroupDialogsTest, SettingsChecksInOrderOnWhicheverPage) {
  struct Case {
    const char* port;
    const char* server;
    bool login;
    const char* userName;
    const char* password;
    const char* email;
    bool identityPage;
    std::string message;
  };
  // Most rows hold several wrong values, and the message tells which check comes first: port,
  // missing user name or password, illegal user name, e-mail, then server. Row 4 lacks a user name
  // and server and has a bad e-mail, and reports the user name. An empty e-mail passes. A blank at
  // the end of the server is refused, not trimmed.
  const Case cases[] = {
      {"x", "", true, "", "", "a b", false, "Please enter an integer."},
      {"-1", "", true, "", "", "a b", true, kPortRange},
      {"65536", "news", false, "", "", "", false, kPortRange},
      {"119", "", true, "", "", "a b", false, "You have not entered a username."},
      {"119", "", true, "bob", "", "a b", true, "You have not entered a password."},
      {"119", "", true, "b ob", "pw", "a b", false, "Illegal characters in username."},
      {"119", "", true, "bob", "pw", "a b", true, "Illegal characters in email address."},
      {"119", "", false, "", "", "", true, "You have not entered a server."},
      {"119", "", false, "", "", "", false, "You have not entered a server."},
      {"119", "news.example.org ", false, "", "", "", false, "Illegal characters in server address."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message + (c.identityPage ? " on Identity" : " on Server"));
    zn::UserConfig user = someUser();
    const zn::UserConfig before = user;
    SettingsDialog dialog(user);
    Scene scene = {setText(IDC_SET_PORT, c.port), setText(IDC_SET_SERVER, c.server),
                   setText(IDC_SET_USER_NAME, c.userName), setText(IDC_SET_PASSWORD, c.password),
                   setText(IDC_SET_EMAIL, c.email)};
    // The box starts unticked, as someUser needs no login, so one click turns it on.
    if (c.login) scene.push_back(click(IDC_SET_LOGIN));
    // The tab is changed after the fields are filled. An error may then concern the page that is
    // out of sight, as with port -1 on the Identity page.
    if (c.identityPage) scene.push_back(clickTab(1));
    scene.push_back(sendClick(IDOK));
    scene.push_back(check([c](HWND dlg) {
      // The box must not bring the dialog to the page with the faulty field: the user stays on the
      // page where OK was pressed.
      expectPage(dlg, c.identityPage);
      EXPECT_EQ(text(dlg, IDC_SET_PORT), c.port);
      EXPECT_EQ(text(dlg, IDC_SET_SERVER), c.server);
      EXPECT_EQ(ticked(dlg, IDC_SET_LOGIN), c.login);
    }));
    scene.push_back(click(IDCANCEL));
    const auto seen = run(dialog, {scene, kPressOk}, IDCANCEL);
    ASSERT_EQ(seen.size(), 2u);
    expectErrorBox(seen[1], c.message);
    expectSameUser(user, before);
  }
}

TEST_F(GroupDialogsTest, SettingsOkWritesEveryValueBack) {
  struct Case {
    const char* what;
    Scene typing;
    zn::UserConfig expected;
  };
  // The expected result of the first case. Its port is typed as " 65535 " and stored without the
  // blanks, while the password "p w" keeps its blank.
  zn::UserConfig full = someUser();
  full.server = "news.example.net";
  full.port = 65535;
  full.authRequired = true;
  full.userName = "bob";
  full.password = "p w";
  full.realName = "Bob \"B\" Jones";
  full.email = "bob@example.net";
  zn::UserConfig emptyLogin = someUser();
  // Port 0 is accepted, and an empty user name and password are no error while no login is
  // required.
  emptyLogin.port = 0;
  // Login is clicked on and off again, so authRequired ends false as in someUser. The user name "
  // b o b " is stored as "bob", and the empty e-mail replaces the old one.
  zn::UserConfig cleaned = someUser();
  cleaned.userName = "bob";
  cleaned.password = "pw";
  cleaned.email = "";
  const Case cases[] = {
      {"everything", {setText(IDC_SET_SERVER, "news.example.net"), setText(IDC_SET_PORT, " 65535 "),
                      click(IDC_SET_LOGIN), setText(IDC_SET_USER_NAME, "bob"), setText(IDC_SET_PASSWORD, "p w"),
                      setText(IDC_SET_REAL_NAME, "Bob \"B\" Jones"), setText(IDC_SET_EMAIL, "bob@example.net"),
                      click(IDOK)},
       full},
      {"no login, both empty", {setText(IDC_SET_PORT, "0"), click(IDOK)}, emptyLogin},
      // Typed while a login was required, then the flag cleared: kept without white space.
      {"user name with a blank, then no login",
       {click(IDC_SET_LOGIN), setText(IDC_SET_USER_NAME, " b o b "), setText(IDC_SET_PASSWORD, "pw"),
        click(IDC_SET_LOGIN), setText(IDC_SET_EMAIL, ""), click(IDOK)},
       cleaned},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zn::UserConfig user = someUser();
    SettingsDialog dialog(user);
    run(dialog, {c.typing}, IDOK);
    expectSameUser(user, c.expected);
  }
}

TEST_F(GroupDialogsTest, AStoredServerOverAHundredCharactersIsRefused) {
  zn::UserConfig user = someUser();
  // One more than the field lets a user type. The limit doesn't apply to text put in by the
  // program, so a stored name can arrive in the field too long and has to be caught on OK.
  user.server = std::string(101, 'n');
  const zn::UserConfig before = user;
  SettingsDialog dialog(user);
  const auto seen = run(dialog,
                        {{check([](HWND dlg) { EXPECT_EQ(text(dlg, IDC_SET_SERVER).size(), 101u); }),
                          sendClick(IDOK), setText(IDC_SET_SERVER, std::string(100, 'n')), click(IDOK)},
                         kPressOk},
                        IDOK);
  ASSERT_EQ(seen.size(), 2u);
  expectErrorBox(seen[1], "The server name may be at most 100 characters long.");
  EXPECT_EQ(user.server, std::string(100, 'n'));
  EXPECT_EQ(before.server.size(), 101u);
}

// The e-mail gets a blank in it, which the user's settings would refuse. Here the first OK
// complains about the empty password, and once that is filled in the second goes through with the
// e-mail unchanged.
TEST_F(GroupDialogsTest, AlternateServerSettingsHaveNoTabsAndNoIdentity) {
  ServerLogin alternate{"alt.example.org", 1119, true, "bob", "pw"};
  SettingsDialog dialog(alternate, "alt.test.group");
  EXPECT_EQ(dialog.mode(), SettingsDialog::AlternateServerMode);
  const auto seen = run(dialog,
                        {{check([](HWND dlg) {
                            EXPECT_FALSE(visible(dlg, IDC_SET_TABS));
                            expectPage(dlg, false);
                            for (int id : kLoginFields) EXPECT_TRUE(enabled(dlg, id)) << id;
                            EXPECT_EQ(text(dlg, IDC_SET_PORT), "1119");
                            EXPECT_EQ(GetFocus(), GetDlgItem(dlg, IDC_SET_SERVER));
                          }),
                          setText(IDC_SET_EMAIL, "white space"), setText(IDC_SET_PASSWORD, ""), sendClick(IDOK),
                          setText(IDC_SET_PASSWORD, "new"), setText(IDC_SET_SERVER, "news2.example.org"),
                          click(IDOK)},
                         kPressOk},
                        IDOK);
  ASSERT_EQ(seen.size(), 2u);
  // The caption is the group name given to the constructor, where the user's settings say
  // "Settings".
  EXPECT_EQ(seen[0].caption, "alt.test.group");
  expectErrorBox(seen[1], "You have not entered a password.");
  EXPECT_EQ(alternate.server, "news2.example.org");
  EXPECT_EQ(alternate.port, 1119);
  EXPECT_TRUE(alternate.authRequired);
  EXPECT_EQ(alternate.userName, "bob");
  EXPECT_EQ(alternate.password, "new");
}

// Where a template puts a control: its text and its place in dialog units.
struct Placed {
  int id;
  const char* text;
  RECT du;  // left, top, width, height
};

// Measures the real windows and compares them in pixels, so the result holds for whatever font
// size the dialog units are based on. Hidden and disabled controls are measured as well.
void expectPlaced(HWND dlg, const std::vector<Placed>& controls) {
  for (const Placed& p : controls) {
    SCOPED_TRACE(p.id);
    HWND c = GetDlgItem(dlg, p.id);
    // Leaves this helper, not the test: the remaining controls of the list are not checked, but
    // the calling step goes on.
    ASSERT_NE(c, nullptr);
    // Edit fields hold the data of the test instead of a text from the template, so only their
    // place is compared.
    if (zntest::windowClass(c) != "Edit") {
      EXPECT_EQ(zntest::windowText(c), p.text);
    }
    RECT r = {};
    GetWindowRect(c, &r);
    // Turns screen coordinates into the dialog's client coordinates. The count of 2 treats the
    // rectangle as its two corner points.
    MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&r), 2);
    // Place and size are converted each on its own, as the template's are.
    RECT du = p.du;
    // Width and height sit in right and bottom and are scaled alone. With a base width of 6
    // pixels, left 7 gives 10.5, rounded to 11, and width 39 gives 58.5, rounded to 59, together
    // 70; converting the right edge 46 in one go would give 69.
    MapDialogRect(dlg, &du);
    EXPECT_EQ(r.left, du.left);
    EXPECT_EQ(r.top, du.top);
    EXPECT_EQ(r.right, du.left + du.right);
    EXPECT_EQ(r.bottom, du.top + du.bottom);
  }
}

// The controls that are tab stops, in the order the Tab key visits them. Radio buttons
// left out: the window system makes the checked one of a group a tab stop itself.
std::vector<int> tabStops(HWND dlg) {
  // Walks the child windows in their stacking order, which is the order of the template and of the
  // Tab key. Only the style is looked at, so controls that are hidden or grey at the moment are
  // listed too, though the Tab key would pass over them.
  std::vector<int> ids;
  for (HWND c = GetWindow(dlg, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
    const LONG style = GetWindowLongA(c, GWL_STYLE);
    // The kind of a button is a number in the low bits of the style, not a flag, so it has to be
    // masked out and compared whole.
    if (zntest::windowClass(c) == "Button" && (style & BS_TYPEMASK) == BS_AUTORADIOBUTTON) continue;
    if (style & WS_TABSTOP) ids.push_back(GetDlgCtrlID(c));
  }
  return ids;
}

// The dialog's image, kept for review beside the test program.
void keepPicture(HWND dlg, const std::string& name) {
  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string folder(self);
  // Cuts the program's file name and keeps the last backslash. Without any backslash, npos + 1
  // wraps to 0 and the whole text goes, leaving a folder relative to the current directory.
  folder.erase(folder.find_last_of('\\') + 1);
  folder += "screenshots";
  // The result is not looked at, since the call also fails when the folder is already there. If it
  // can't be made at all, saving the picture fails the expectation below.
  CreateDirectoryA(folder.c_str(), nullptr);
  EXPECT_TRUE(zntest::saveWindowBitmap(dlg, folder + "\\" + name + ".bmp"));
}

TEST_F(GroupDialogsTest, PropertiesTemplate) {
  host_->addRow(groupNamed("comp.lang.c"));
  runEdit(0,
          {{check([](HWND dlg) {
              expectPlaced(dlg, {{IDOK, "OK", {241, 7, 50, 14}},
                                 {IDCANCEL, "Cancel", {241, 24, 50, 14}},
                                 {IDC_PROP_NAME_LABEL, "Newsgroup:", {7, 7, 44, 12}},
                                 {IDC_PROP_NAME, "", {59, 7, 172, 12}},
                                 {IDC_PROP_MESSAGES_LABEL, "Maximum Messages:", {7, 26, 70, 9}},
                                 {IDC_PROP_MAX_MESSAGES, "", {85, 24, 43, 12}},
                                 {IDC_PROP_SIZE_LABEL, "Maximum Size:", {7, 41, 63, 13}},
                                 {IDC_PROP_MAX_SIZE, "", {85, 40, 43, 12}},
                                 {IDC_PROP_BYTES_LABEL, "bytes", {130, 41, 26, 10}},
                                 {IDC_PROP_DISABLE, "D&isable", {183, 35, 39, 10}},
                                 {IDC_PROP_NEW_ONLY, "&Download new messages only", {14, 66, 111, 10}},
                                 {IDC_PROP_LEAVE_OLD, "&Leave old messages on handheld", {13, 81, 122, 10}},
                                 {IDC_PROP_BY_SUBJECT, "&Group messages by subject", {13, 97, 103, 10}},
                                 {IDC_PROP_SORT_BOX, "Sort Options", {143, 66, 64, 43}},
                                 {IDC_PROP_NEW_TO_OLD, "&New to Old", {149, 78, 51, 10}},
                                 {IDC_PROP_OLD_TO_NEW, "&Old to New", {149, 91, 51, 10}},
                                 {IDC_PROP_USE_ALTERNATE, "Use &alternate server", {73, 124, 80, 11}},
                                 {IDC_PROP_SERVER, "&Server...", {159, 122, 50, 14}}});
              // OK and Cancel come first because the template lists them first. The server button
              // is in the list although it is grey at this point, as the alternate server is not
              // ticked yet.
              EXPECT_EQ(tabStops(dlg), (std::vector<int>{IDOK, IDCANCEL, IDC_PROP_NAME, IDC_PROP_MAX_MESSAGES,
                                                         IDC_PROP_MAX_SIZE, IDC_PROP_DISABLE, IDC_PROP_NEW_ONLY,
                                                         IDC_PROP_LEAVE_OLD, IDC_PROP_BY_SUBJECT,
                                                         IDC_PROP_USE_ALTERNATE, IDC_PROP_SERVER}));
              RECT client = {};
              GetClientRect(dlg, &client);
              // The size of the client area, without caption and border, in dialog units;
              // MapDialogRect turns it into pixels.
              RECT du = {0, 0, 298, 154};
              MapDialogRect(dlg, &du);
              EXPECT_EQ(client.right, du.right);
              EXPECT_EQ(client.bottom, du.bottom);
            }),
            click(IDC_PROP_USE_ALTERNATE), [](HWND dlg) { keepPicture(dlg, "newsgroup-properties-dialog"); },
            click(IDCANCEL)}},
          IDCANCEL);
}

TEST_F(GroupDialogsTest, SettingsTemplate) {
  zn::UserConfig user = someUser();
  // Requires a login so that the login fields are enabled in the picture, not grey.
  user.authRequired = true;
  user.userName = "jane";
  user.password = "secret";
  SettingsDialog dialog(user);
  run(dialog,
      {{check([](HWND dlg) {
          // Both pages lie over the same area: the server field starts at 69, 25 and the real name
          // at 70, 25. The identity controls are hidden here, but their rectangles can be read all
          // the same.
          expectPlaced(dlg, {{IDC_SET_TABS, "", {7, 7, 184, 102}},
                             {IDC_SET_SERVER_LABEL, "News &Server:", {17, 28, 44, 10}},
                             {IDC_SET_SERVER, "", {69, 25, 89, 12}},
                             {IDC_SET_PORT_LABEL, "Port:", {45, 43, 20, 8}},
                             {IDC_SET_PORT, "", {69, 40, 31, 12}},
                             {IDC_SET_LOGIN, "Server requires &authentification", {17, 61, 136, 8}},
                             {IDC_SET_USER_NAME_LABEL, "&Username:", {30, 76, 36, 9}},
                             {IDC_SET_USER_NAME, "", {75, 73, 72, 12}},
                             {IDC_SET_PASSWORD_LABEL, "&Password:", {31, 91, 35, 10}},
                             {IDC_SET_PASSWORD, "", {75, 88, 72, 12}},
                             {IDC_SET_REAL_NAME_LABEL, "Name:", {39, 28, 22, 9}},
                             {IDC_SET_REAL_NAME, "", {70, 25, 109, 12}},
                             {IDC_SET_EMAIL_LABEL, "&Email address:", {15, 43, 50, 11}},
                             {IDC_SET_EMAIL, "", {70, 40, 109, 12}},
                             {IDOK, "OK", {84, 116, 50, 14}},
                             {IDCANCEL, "Cancel", {141, 116, 50, 14}}});
          // Fields of both pages are listed, the hidden ones included. The tab control itself is
          // not a tab stop.
          EXPECT_EQ(tabStops(dlg), (std::vector<int>{IDC_SET_SERVER, IDC_SET_PORT, IDC_SET_LOGIN, IDC_SET_USER_NAME,
                                                     IDC_SET_PASSWORD, IDC_SET_REAL_NAME, IDC_SET_EMAIL, IDOK,
                                                     IDCANCEL}));
          RECT client = {};
          GetClientRect(dlg, &client);
          RECT du = {0, 0, 198, 137};
          MapDialogRect(dlg, &du);
          EXPECT_EQ(client.right, du.right);
          EXPECT_EQ(client.bottom, du.bottom);
        }),
        [](HWND dlg) { keepPicture(dlg, "settings-dialog-server"); }, clickTab(1),
        [](HWND dlg) { keepPicture(dlg, "settings-dialog-identity"); }, click(IDCANCEL)}},
      IDCANCEL);

  // A second dialog in the other mode, opened just for its picture and closed with Cancel.
  ServerLogin alternate{"news.example.org", 119, false, "", ""};
  SettingsDialog alternateDialog(alternate, "comp.lang.c");
  run(alternateDialog,
      {{[](HWND dlg) { keepPicture(dlg, "settings-dialog-newsgroup-server"); }, click(IDCANCEL)}}, IDCANCEL);
}

// A newsgroup added with a server and login of its own, through both dialogs, as zn.dat
// then holds it: its line in the 14-field form, the password protected, and the conduit's
// reader getting the login back.
TEST_F(GroupDialogsTest, AGroupAddedWithItsOwnServerReachesTheConfigurationFile) {
  // The first scene pauses inside sendClick while the second fills in the settings dialog. Its OK
  // leaves the login pending, and the last click of the first scene stores the new group with it.
  runAdd({{setText(IDC_PROP_NAME, "alt.test"), click(IDC_PROP_USE_ALTERNATE), sendClick(IDC_PROP_SERVER),
           click(IDOK)},
          {setText(IDC_SET_SERVER, "alt.example.org"), setText(IDC_SET_PORT, "1119"), click(IDC_SET_LOGIN),
           setText(IDC_SET_USER_NAME, "bob"), setText(IDC_SET_PASSWORD, "s3cret"), click(IDOK)}},
         IDOK);
  ASSERT_EQ(host_->list.rowCount(), 1);
  zn::UserConfig user;
  user.server = "news.example.org";
  // Builds the group from the row's texts together with the group behind the row, which carries
  // the login that no column shows.
  user.groups.push_back(zn::groupFromRow(host_->row(0), *host_->group(0)));

  zntest::TempDir dir;
  const std::string path = dir.file("zn.dat");
  ASSERT_TRUE(zn::writeUserConfig(path, user, zn::systemProtector()));
  std::string bytes;
  {
    // Share mode 0 asks for the file alone, so opening would fail if the writer still had it open.
    // The inner block keeps the handle and buffer local to the reading.
    HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(f, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
    CloseHandle(f);
  }
  // The bytes are not searched directly; they have to be decoded into lines first. The group's
  // line is the last of the three.
  const std::vector<std::string> lines = zn::decodeConfigFile(bytes);
  ASSERT_EQ(lines.size(), 3u);
  std::vector<std::string> fields;
  size_t start = 0;
  // Splits at each single blank and keeps empty fields, so the positions hold: "a  b" would give
  // "a", "" and "b". The text after the last blank is added below the loop.
  for (size_t blank; (blank = lines[2].find(' ', start)) != std::string::npos; start = blank + 1)
    fields.push_back(lines[2].substr(start, blank - start));
  fields.push_back(lines[2].substr(start));
  ASSERT_EQ(fields.size(), 14u) << lines[2];
  EXPECT_EQ(fields[0], "alt.test");
  EXPECT_EQ(fields[9], "alt.example.org");
  EXPECT_EQ(fields[10], "1119");
  EXPECT_EQ(fields[11], "1");
  EXPECT_EQ(fields[12], "bob");
  // The last field must hold something, but not the typed password, which may not appear anywhere
  // in the line.
  EXPECT_FALSE(fields[13].empty());
  EXPECT_EQ(lines[2].find("s3cret"), std::string::npos);

  zn::UserConfig read;
  // Reads the file back through the same protector that wrote it; the result has to hold a value,
  // and that value must be 1.
  ASSERT_EQ(zn::readUserConfigForSync(path, read, zn::systemProtector()), std::optional<int>(1));
  ASSERT_EQ(read.groups.size(), 1u);
  const GroupConfig& g = read.groups[0];
  EXPECT_TRUE(g.useAlternateServer());
  EXPECT_EQ(g.altServer, "alt.example.org");
  EXPECT_EQ(g.altPort, 1119);
  // Looks at bit 0 alone, since the value can carry other bits beside the login flag.
  EXPECT_EQ(g.altAuthRequired & 1u, 1u);
  EXPECT_EQ(g.altUserName, "bob");
  EXPECT_EQ(g.altPassword, "s3cret");
}

}  // namespace
