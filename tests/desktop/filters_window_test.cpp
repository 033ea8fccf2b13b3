// The filters window and its rule dialog as the user meets them: Zenset's real main window
// opens them from its File menu, all on their real templates, played from inside this
// process, over the stand-in Install Aide with two handheld users in a desktop of the
// test's own: adding, editing and removing rules, each user's filters.dat written with
// zn.dat, Esc and Cancel, the keyboard, and a file that cannot be read or written.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "desktop/installaide/install_aide_win.h"
#include "desktop/main_window_win.h"
#include "desktop/program_win.h"
#include "desktop/settings_dialog_win.h"
#include "lib/appkit/dialog.h"
#include "lib/appkit/list_view.h"
#include "lib/appkit/menu.h"
#include "lib/userconfig/config_file.h"
#include "lib/userconfig/filters.h"
#include "lib/userconfig/protect.h"
#include "resources/desktop/filters_ids.h"
#include "resources/desktop/main_ids.h"
#include "resources/desktop/zenset_ids.h"
#include "tests/desktop/test_desktop.h"
#include "tests/support/temp_dir.h"
#include "tests/support/win/dialog_sequence.h"
#include "tests/support/win/window_script.h"

namespace zn {
// Readable rules in a failure's message.
void PrintTo(const FilterRule& r, std::ostream* os) { *os << "\"" << formatFilterLine(r) << "\""; }
}  // namespace zn

namespace {

namespace fs = std::filesystem;
using zn::FilterHeader;
using zn::FilterKind;
using zn::FilterRule;
using zntest::DialogSequence;
using zntest::SeenDialog;
using zntest::WindowScript;
using Scene = DialogSequence::Scene;
using Step = WindowScript::Step;
using Strings = std::vector<std::string>;
using Rules = std::vector<FilterRule>;

const std::string kGreeting = "Gr\xFC\xDF" "e";  // as typed on a Windows-1252 desktop

Step click(int id) {
  return [id](HWND dlg) { WindowScript::click(dlg, id); };
}
// Returns once the dialog the click opens has been played and closed.
Step sendClick(int id) {
  return [id](HWND dlg) { SendMessageA(GetDlgItem(dlg, id), BM_CLICK, 0, 0); };
}
Step key(UINT vk) {
  return [vk](HWND dlg) { WindowScript::key(dlg, vk); };
}
// Alt and a letter, as the keyboard gives it to the control with the focus, handed to the
// dialog manager at once: a dialog it opens is played before the next step.
Step alt(char letter) {
  return [letter](HWND dlg) {
    MSG msg{};
    msg.hwnd = GetFocus() ? GetFocus() : dlg;
    msg.message = WM_SYSCHAR;
    msg.wParam = WPARAM(letter);
    msg.lParam = LPARAM(1 | (1 << 29));
    EXPECT_TRUE(IsDialogMessageA(dlg, &msg));
  };
}
Step openFilters() {
  return [](HWND main) { SendMessageA(main, WM_COMMAND, ID_FILE_FILTERS, 0); };
}
Step setText(int id, std::string text) {
  return [id, text](HWND dlg) { SetDlgItemTextA(dlg, id, text.c_str()); };
}
// A drop-down list's choice, as the user makes it.
Step choose(int id, int index) {
  return [id, index](HWND dlg) {
    SendDlgItemMessageA(dlg, id, CB_SETCURSEL, WPARAM(index), 0);
    SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), LPARAM(GetDlgItem(dlg, id)));
  };
}
Step selectRule(int row) {
  return [row](HWND dlg) { appkit::ListView(GetDlgItem(dlg, IDC_FILT_LIST)).select(row); };
}

bool enabled(HWND dlg, int id) { return IsWindowEnabled(GetDlgItem(dlg, id)) != FALSE; }
int focusedId(HWND dlg) { return IsChild(dlg, GetFocus()) ? GetDlgCtrlID(GetFocus()) : 0; }
std::string comboText(HWND dlg, int id) { return zn::dialogItemText(dlg, id); }
Strings comboChoices(HWND dlg, int id) {
  Strings texts;
  const int n = int(SendDlgItemMessageA(dlg, id, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    char text[300] = {};
    SendDlgItemMessageA(dlg, id, CB_GETLBTEXT, WPARAM(i), LPARAM(text));
    texts.push_back(text);
  }
  return texts;
}
// The rule list's rows, each as "header|match|newsgroup|text".
Strings shownRules(HWND dlg) {
  const appkit::ListView list(GetDlgItem(dlg, IDC_FILT_LIST));
  Strings rows;
  for (int r = 0; r < list.rowCount(); ++r) {
    std::string row;
    for (int c = 0; c < 4; ++c) row += (c ? "|" : "") + list.text(r, c);
    rows.push_back(row);
  }
  return rows;
}
std::vector<int> selectedRules(HWND dlg) {
  return appkit::ListView(GetDlgItem(dlg, IDC_FILT_LIST)).selectedRows();
}
// The controls a Tab reaches, from the first in tab order round to it again.
std::vector<int> tabOrder(HWND dlg) {
  std::vector<int> ids;
  HWND first = GetNextDlgTabItem(dlg, nullptr, FALSE);
  for (HWND c = first; c && ids.size() < 20; c = GetNextDlgTabItem(dlg, c, FALSE)) {
    ids.push_back(GetDlgCtrlID(c));
    if (GetNextDlgTabItem(dlg, c, FALSE) == first) break;
  }
  return ids;
}

// A rule dialog's scene: header, match, text and newsgroup chosen, then OK.
Scene ruleScene(int header, int kind, const std::string& text, int group) {
  return {choose(IDC_RULE_HEADER, header), choose(IDC_RULE_KIND, kind),
          setText(IDC_RULE_TEXT, text), choose(IDC_RULE_GROUP, group), click(IDOK)};
}

FilterRule rule(FilterHeader header, FilterKind kind, const std::string& group,
                const std::string& text) {
  FilterRule r;
  r.header = header;
  r.kind = kind;
  r.newsgroup = group;
  r.text = text;
  return r;
}

class FiltersWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display for windows";
    appkit::initCommonControls();
    ASSERT_TRUE(zntest::makeTestDesktop(dir_, root_, place_));
    zntest::writeFileBytes(place_.programFolder + "users.dat", "Bob\r\n");  // no offer
    place_.title = zn::loadText(IDS_PROGRAM_TITLE);
    users({"Bob", "Ann"});  // the selector lists them as Ann, Bob; Ann is shown at start
    writeConfig("Ann", {"comp.lang.c", "alt.test"});
    writeConfig("Bob", {"rec.food"});
  }
  void TearDown() override { SetEnvironmentVariableA("ZN_DESKTOP_ROOT", nullptr); }

  void users(const Strings& names) {
    std::string text;
    for (const std::string& n : names) {
      text += n + "\r\n";
      fs::create_directories(folder(n) + "\\Zennet");
    }
    zntest::writeFileBytes(root_ + "\\handheld-users.txt", text);
  }
  std::string folder(const std::string& user) const { return root_ + "\\" + user; }
  std::string filtersOf(const std::string& user) const { return folder(user) + "\\Zennet\\filters.dat"; }
  void writeConfig(const std::string& user, const Strings& groups) {
    zn::UserConfig c;
    c.server = "news.example.org";
    for (const std::string& name : groups) {
      zn::GroupConfig g;
      g.name = name;
      g.maxMessages = 50;
      g.maxSize = 4000;
      g.lastUpdated = "Never";
      c.groups.push_back(g);
    }
    ASSERT_TRUE(zn::writeUserConfig(folder(user) + "\\Zennet\\zn.dat", c, zn::systemProtector()));
  }
  Rules savedRules(const std::string& user) {
    Rules rules;
    EXPECT_EQ(zn::readFilters(filtersOf(user), rules), zn::FiltersRead::Read);
    return rules;
  }

  // Runs the main window; the first scene is its own, the others the dialogs it opens.
  std::vector<SeenDialog> run(std::vector<Scene> scenes, zn::MainWindow** seenWindow = nullptr) {
    zn::MainWindow window(place_, aide_, dir_.file("Zenset.dat"));
    if (seenWindow) *seenWindow = &window;
    DialogSequence sequence(std::move(scenes));
    window.run();
    EXPECT_TRUE(sequence.playedThrough());
    if (seenWindow) *seenWindow = nullptr;
    return sequence.seen();
  }

  zntest::TempDir dir_;
  std::string root_;
  zn::InstallPlace place_;
  zn::InstallAideLibrary aide_;
};

// Two rules added, one edited, one added and removed; the window keeps them until Close,
// which writes Ann's filters.dat with zn.dat; Bob's stays unwritten.
TEST_F(FiltersWindowTest, AddEditAndRemoveRulesSavedOnClose) {
  zn::MainWindow* w = nullptr;
  const Scene main = {openFilters(),
                      [&](HWND) {
                        EXPECT_EQ(w->filters().size(), 2u);
                        EXPECT_FALSE(fs::exists(filtersOf("Ann")));  // not before zn.dat
                      },
                      click(IDC_MAIN_CLOSE)};
  const Scene filters = {
      [](HWND dlg) {
        EXPECT_EQ(shownRules(dlg), Strings{});
        EXPECT_TRUE(enabled(dlg, IDC_FILT_ADD));
        EXPECT_FALSE(enabled(dlg, IDC_FILT_EDIT));
        EXPECT_FALSE(enabled(dlg, IDC_FILT_REMOVE));
        EXPECT_EQ(focusedId(dlg), IDC_FILT_LIST);
      },
      sendClick(IDC_FILT_ADD),
      [](HWND dlg) {
        EXPECT_EQ(shownRules(dlg), Strings{"Subject|is the thread|comp.lang.c|Re: Re: Old quarrel"});
        EXPECT_EQ(selectedRules(dlg), std::vector<int>{0});
        EXPECT_TRUE(enabled(dlg, IDC_FILT_EDIT));
        EXPECT_TRUE(enabled(dlg, IDC_FILT_REMOVE));
      },
      sendClick(IDC_FILT_ADD),
      selectRule(0),
      sendClick(IDC_FILT_EDIT),
      sendClick(IDC_FILT_ADD),
      [](HWND dlg) {
        EXPECT_EQ(shownRules(dlg), (Strings{"Subject or From|contains|comp.lang.c|" + kGreeting,
                                            "From|contains|All newsgroups|spam@example.com",
                                            "Subject|contains|alt.test|junk"}));
        EXPECT_EQ(selectedRules(dlg), std::vector<int>{2});
      },
      sendClick(IDC_FILT_REMOVE),
      [](HWND dlg) {
        EXPECT_EQ(shownRules(dlg).size(), 2u);
        EXPECT_EQ(selectedRules(dlg), std::vector<int>{1});  // the last one left
      },
      click(IDOK)};
  const Scene addThread = {
      [](HWND dlg) {
        EXPECT_EQ(comboChoices(dlg, IDC_RULE_HEADER), (Strings{"Subject", "From", "Subject or From"}));
        EXPECT_EQ(comboChoices(dlg, IDC_RULE_KIND), (Strings{"contains", "is the thread"}));
        // The user's newsgroups in name order after "All newsgroups".
        EXPECT_EQ(comboChoices(dlg, IDC_RULE_GROUP), (Strings{"All newsgroups", "alt.test", "comp.lang.c"}));
        EXPECT_EQ(comboText(dlg, IDC_RULE_HEADER), "Subject");
        EXPECT_EQ(comboText(dlg, IDC_RULE_KIND), "contains");
        EXPECT_EQ(comboText(dlg, IDC_RULE_GROUP), "All newsgroups");
        EXPECT_EQ(zn::dialogItemText(dlg, IDC_RULE_TEXT), "");
        EXPECT_EQ(focusedId(dlg), IDC_RULE_TEXT);
        EXPECT_EQ(SendDlgItemMessageA(dlg, IDC_RULE_TEXT, EM_GETLIMITTEXT, 0, 0), 255);
      },
      choose(IDC_RULE_KIND, 1), setText(IDC_RULE_TEXT, "Re: Re: Old quarrel"),
      choose(IDC_RULE_GROUP, 2), click(IDOK)};
  // Enter is OK.
  const Scene addSender = {choose(IDC_RULE_HEADER, 1), setText(IDC_RULE_TEXT, "spam@example.com"),
                           key(VK_RETURN)};
  const Scene edit = {[](HWND dlg) {
                        EXPECT_EQ(comboText(dlg, IDC_RULE_HEADER), "Subject");
                        EXPECT_EQ(comboText(dlg, IDC_RULE_KIND), "is the thread");
                        EXPECT_TRUE(enabled(dlg, IDC_RULE_KIND));
                        EXPECT_EQ(zn::dialogItemText(dlg, IDC_RULE_TEXT), "Re: Re: Old quarrel");
                        EXPECT_EQ(comboText(dlg, IDC_RULE_GROUP), "comp.lang.c");
                      },
                      choose(IDC_RULE_HEADER, 2),
                      [](HWND dlg) {
                        // A thread is a subject's: the match turns to "contains", grayed.
                        EXPECT_EQ(comboText(dlg, IDC_RULE_KIND), "contains");
                        EXPECT_FALSE(enabled(dlg, IDC_RULE_KIND));
                      },
                      setText(IDC_RULE_TEXT, kGreeting), click(IDOK)};
  const auto seen = run({main, filters, addThread, addSender, edit, ruleScene(0, 0, "junk", 1)}, &w);
  ASSERT_EQ(seen.size(), 6u);
  EXPECT_EQ(seen[1].caption, "Filters");
  EXPECT_EQ(seen[2].caption, "Add Filter");
  EXPECT_EQ(seen[4].caption, "Edit Filter");
  const Rules expected = {rule(FilterHeader::Either, FilterKind::Contains, "comp.lang.c", kGreeting),
                          rule(FilterHeader::From, FilterKind::Contains, "", "spam@example.com")};
  EXPECT_EQ(savedRules("Ann"), expected);
  EXPECT_EQ(zntest::readFileBytes(filtersOf("Ann")),
            "Zennet filters 1\r\n"
            "Either\tcontains\tcomp.lang.c\tGr\xFC\xDF" "e\r\n"
            "From\tcontains\t*\tspam@example.com\r\n");
  EXPECT_FALSE(fs::exists(filtersOf("Bob")));
}

// Each user's rules live in that user's own file: a switch writes the one left and shows
// the other's; a new run shows again what was written.
TEST_F(FiltersWindowTest, EachUserHasOwnFileAndItRoundTrips) {
  const Rules bob = {rule(FilterHeader::Subject, FilterKind::Contains, "rec.food", "diet pills")};
  ASSERT_TRUE(zn::writeFilters(filtersOf("Bob"), bob));
  const std::string bobBytes = zntest::readFileBytes(filtersOf("Bob"));
  zn::MainWindow* w = nullptr;
  const Scene main = {
      openFilters(),
      [&](HWND hwnd) {
        EXPECT_EQ(w->filtersPath(), filtersOf("Ann"));
        SendDlgItemMessageA(hwnd, IDC_MAIN_USER, CB_SETCURSEL, 1, 0);
        SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(IDC_MAIN_USER, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(GetDlgItem(hwnd, IDC_MAIN_USER)));
        EXPECT_EQ(w->filtersPath(), filtersOf("Bob"));
        EXPECT_EQ(savedRules("Ann").size(), 1u);  // written on the switch, as zn.dat
        EXPECT_EQ(w->filters(), bob);
      },
      openFilters(), click(IDC_MAIN_CLOSE)};
  const Scene annFilters = {sendClick(IDC_FILT_ADD), click(IDOK)};
  const Scene bobFilters = {[](HWND dlg) {
                              EXPECT_EQ(shownRules(dlg), Strings{"Subject|contains|rec.food|diet pills"});
                            },
                            click(IDCANCEL)};
  run({main, annFilters, ruleScene(2, 0, " Tab\tand \\ backslash ", 0), bobFilters}, &w);
  const Rules ann = {rule(FilterHeader::Either, FilterKind::Contains, "", " Tab\tand \\ backslash ")};
  EXPECT_EQ(savedRules("Ann"), ann);
  EXPECT_EQ(zntest::readFileBytes(filtersOf("Bob")), bobBytes);

  // What was saved is what the window shows again, and an OK without changes writes nothing.
  fs::remove(filtersOf("Bob"));
  fs::remove(dir_.file("Zenset.dat"));  // Ann, the first user, at start
  run({{openFilters(), click(IDC_MAIN_CLOSE)},
       {[](HWND dlg) {
          EXPECT_EQ(shownRules(dlg), Strings{"Subject or From|contains|All newsgroups| Tab\tand \\ backslash "});
          EXPECT_EQ(selectedRules(dlg), std::vector<int>{0});
        },
        click(IDOK)}});
  EXPECT_EQ(savedRules("Ann"), ann);
  EXPECT_FALSE(fs::exists(filtersOf("Bob")));
}

// Whatever was done inside, Esc or Cancel in the filters window, or in the rule dialog,
// leaves the rules and the file as they were (the file's comment line would not survive
// a write).
TEST_F(FiltersWindowTest, EscAndCancelChangeNothing) {
  const Rules rules = {rule(FilterHeader::From, FilterKind::Contains, "", "troll@example.net"),
                       rule(FilterHeader::Subject, FilterKind::Thread, "alt.test", "Flame war")};
  const std::string bytes = "# kept as written\r\n" + zn::formatFilters(rules);
  const struct {
    const char* name;
    std::vector<Scene> dialogs;  // the filters window's and those it opens
  } cases[] = {
      {"Esc after an add", {{sendClick(IDC_FILT_ADD), key(VK_ESCAPE)}, ruleScene(0, 0, "x", 0)}},
      {"Cancel after a remove", {{selectRule(0), sendClick(IDC_FILT_REMOVE), click(IDCANCEL)}}},
      {"Esc in the rule dialog",
       {{selectRule(1), sendClick(IDC_FILT_EDIT), click(IDOK)},
        {setText(IDC_RULE_TEXT, "changed"), choose(IDC_RULE_HEADER, 1), key(VK_ESCAPE)}}},
      {"Cancel in the rule dialog",
       {{sendClick(IDC_FILT_ADD), click(IDOK)}, {setText(IDC_RULE_TEXT, "new"), click(IDCANCEL)}}},
      {"OK without a change", {{selectRule(0), click(IDOK)}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    zntest::writeFileBytes(filtersOf("Ann"), bytes);
    zn::MainWindow* w = nullptr;
    std::vector<Scene> scenes = {{openFilters(),
                                  [&](HWND) { EXPECT_EQ(w->filters(), rules); },
                                  click(IDC_MAIN_CLOSE)}};
    scenes.insert(scenes.end(), c.dialogs.begin(), c.dialogs.end());
    run(scenes, &w);
    EXPECT_EQ(zntest::readFileBytes(filtersOf("Ann")), bytes);
  }
}

// The rule dialog refuses an empty text, or one of blanks only, with a box, and keeps the
// focus on the text; the keyboard reaches every control in the order of the layout and by
// its letter.
TEST_F(FiltersWindowTest, KeyboardAndAnEmptyText) {
  zn::MainWindow* w = nullptr;
  const Scene filters = {
      [](HWND dlg) {
        EXPECT_EQ(tabOrder(dlg), (std::vector<int>{IDC_FILT_LIST, IDC_FILT_ADD, IDOK, IDCANCEL}));
      },
      alt('a'),  // Add, whose dialog is refused, then fills in
      [](HWND dlg) {
        EXPECT_EQ(tabOrder(dlg), (std::vector<int>{IDC_FILT_LIST, IDC_FILT_ADD, IDC_FILT_EDIT,
                                                   IDC_FILT_REMOVE, IDOK, IDCANCEL}));
        SetFocus(GetDlgItem(dlg, IDOK));
      },
      alt('i'),
      [](HWND dlg) { EXPECT_EQ(focusedId(dlg), IDC_FILT_LIST); },
      // A double click on the rule edits it.
      [](HWND dlg) {
        HWND list = GetDlgItem(dlg, IDC_FILT_LIST);
        RECT r{LVIR_BOUNDS, 0, 0, 0};
        SendMessageA(list, LVM_GETITEMRECT, 0, LPARAM(&r));
        SendMessageA(list, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(r.left + 5, (r.top + r.bottom) / 2));
      },
      alt('r'),
      [](HWND dlg) {
        EXPECT_EQ(shownRules(dlg), Strings{});
        EXPECT_EQ(focusedId(dlg), IDC_FILT_LIST);  // not left on a grayed button
      },
      key(VK_RETURN)};
  const Scene add = {
      [](HWND dlg) {
        EXPECT_EQ(tabOrder(dlg), (std::vector<int>{IDC_RULE_HEADER, IDC_RULE_KIND, IDC_RULE_TEXT,
                                                   IDC_RULE_GROUP, IDOK, IDCANCEL}));
      },
      setText(IDC_RULE_TEXT, "  "), sendClick(IDOK),
      [](HWND dlg) { EXPECT_EQ(focusedId(dlg), IDC_RULE_TEXT); },
      alt('n'), [](HWND dlg) { EXPECT_EQ(focusedId(dlg), IDC_RULE_GROUP); },
      alt('h'), [](HWND dlg) { EXPECT_EQ(focusedId(dlg), IDC_RULE_HEADER); },
      alt('m'), [](HWND dlg) { EXPECT_EQ(focusedId(dlg), IDC_RULE_KIND); },
      alt('t'), [](HWND dlg) { EXPECT_EQ(focusedId(dlg), IDC_RULE_TEXT); },
      setText(IDC_RULE_TEXT, "x"), key(VK_RETURN)};
  const Scene editByDoubleClick = {[](HWND dlg) { EXPECT_EQ(zn::dialogItemText(dlg, IDC_RULE_TEXT), "x"); },
                                   key(VK_ESCAPE)};
  const auto seen = run({{openFilters(), [&](HWND) { EXPECT_EQ(w->filters(), Rules{}); },
                          click(IDC_MAIN_CLOSE)},
                         filters, add, {click(IDOK)}, editByDoubleClick},
                        &w);
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[3].caption, "Error");
  EXPECT_EQ(seen[3].text(), "Please enter the text to match.");
  EXPECT_EQ(seen[3].icon, zntest::warningIcon());
  EXPECT_EQ(seen[4].caption, "Edit Filter");
  EXPECT_FALSE(fs::exists(filtersOf("Ann")));  // back to no rules: nothing changed
}

// The File menu gains "F&ilters..." after "&Properties...", every other item where it was;
// it is grayed without handheld users, whose rules it would edit.
TEST_F(FiltersWindowTest, MenuItemAndItsState) {
  auto fileMenu = [](HWND hwnd) {
    HMENU file = GetSubMenu(GetMenu(hwnd), 0);
    Strings texts;
    for (int i = 0; i < GetMenuItemCount(file); ++i) {
      char text[64] = {};
      GetMenuStringA(file, UINT(i), text, sizeof text, MF_BYPOSITION);
      texts.push_back(text);
    }
    return texts;
  };
  run({{[&](HWND hwnd) {
          EXPECT_EQ(fileMenu(hwnd), (Strings{"&Add...", "&Remove", "&Properties...", "F&ilters...", "",
                                             "Add &User", "", "E&xit"}));
          EXPECT_TRUE(appkit::itemEnabled(GetMenu(hwnd), ID_FILE_FILTERS));
        },
        click(IDC_MAIN_CLOSE)}});

  users({});
  zn::MainWindow* w = nullptr;
  run({{[&](HWND hwnd) {
          EXPECT_FALSE(appkit::itemEnabled(GetMenu(hwnd), ID_FILE_FILTERS));
          EXPECT_EQ(w->filtersPath(), "");
        },
        openFilters(),  // no window opens
        click(IDC_MAIN_CLOSE)}},
      &w);
  EXPECT_FALSE(fs::exists(place_.programFolder + "filters.dat"));
}

// A filters.dat that cannot be read (here a folder in its place): a box when the window
// opens, no rules shown, the file left alone unless the rules change; then its write
// fails at Close with the box of a zn.dat that cannot be written.
TEST_F(FiltersWindowTest, UnreadableFileIsToldAndLeftUnlessChanged) {
  fs::create_directory(filtersOf("Ann"));
  const std::string error = "Error reading file " + filtersOf("Ann") + ".";
  auto seen = run({{openFilters(), click(IDC_MAIN_CLOSE)},
                   {click(IDOK)},
                   {[](HWND dlg) { EXPECT_EQ(shownRules(dlg), Strings{}); }, click(IDOK)}});
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[1].caption, "Error");
  EXPECT_EQ(seen[1].text(), error);
  EXPECT_TRUE(fs::is_directory(filtersOf("Ann")));

  seen = run({{openFilters(), click(IDC_MAIN_CLOSE)},
              {click(IDOK)},
              {sendClick(IDC_FILT_ADD), click(IDOK)},
              ruleScene(1, 0, "someone", 0),
              {click(IDOK)}});
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[4].caption, "Error");
  EXPECT_EQ(seen[4].text(), "Error writing to file " + filtersOf("Ann") + ".");
  EXPECT_EQ(seen[4].icon, zntest::warningIcon());
  EXPECT_TRUE(fs::is_directory(filtersOf("Ann")));
}

// At most kMaxFilterRules rules: Add is grayed once the list holds that many.
TEST_F(FiltersWindowTest, AddIsGrayedAtTheMostRules) {
  Rules many(zn::kMaxFilterRules, rule(FilterHeader::From, FilterKind::Contains, "", "x"));
  ASSERT_TRUE(zn::writeFilters(filtersOf("Ann"), many));
  run({{openFilters(), click(IDC_MAIN_CLOSE)},
       {[](HWND dlg) {
          EXPECT_EQ(shownRules(dlg).size(), zn::kMaxFilterRules);
          EXPECT_FALSE(enabled(dlg, IDC_FILT_ADD));
        },
        selectRule(0), sendClick(IDC_FILT_REMOVE),
        [](HWND dlg) { EXPECT_TRUE(enabled(dlg, IDC_FILT_ADD)); }, click(IDCANCEL)}});
}

}  // namespace
