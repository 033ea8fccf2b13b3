// The HotSync action dialog driven as a real window: template 103 from this program's
// own resources, clicks and keys posted to it from inside its thread.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "conduit/action/action.h"
#include "conduit/action/action_dialog_win.h"
#include "lib/base/install_names.h"
#include "resources/conduit/action_ids.h"
#include "tests/support/temp_dir.h"
#include "tests/support/win/window_script.h"

namespace {

using zntest::WindowScript;
using Steps = std::vector<WindowScript::Step>;

// The fields start at 99, a value the tests do not expect for the result or sync type, so a field
// that was not filled in shows up as a failure.
struct Outcome {
  int32_t result = 99;
  int32_t syncType = 99;
  int32_t kind = 99;
  int stepsRun = 0;
  bool timedOut = false;
};

// ConfigureConduit's course on a record with the given sync type, the dialog played by
// the steps.
Outcome configure(int32_t syncType, Steps steps) {
  // The filler bytes are not zero, so the record does not look like a freshly cleared one. The
  // kind starts at 55, so the named kind a test expects afterwards has to come from
  // configureConduit.
  std::vector<unsigned char> record(600, 0xA5);
  zn::writeRecordInt(record.data(), zn::kPrefSyncTypeOffset, syncType);
  zn::writeRecordInt(record.data(), zn::kPrefKindOffset, 55);
  // Counted now because the vector is moved into the script on the next line.
  const size_t count = steps.size();
  WindowScript script(std::move(steps));
  // Must come before configureConduit: the dialog opens inside that call, which returns only once
  // the dialog has ended. Each list of steps therefore has to finish with one that closes it.
  script.playNextDialog();
  zn::HotSyncActionDialog dialog;
  Outcome out;
  out.result = zn::configureConduit(record.data(), dialog);
  out.syncType = zn::readRecordInt(record.data(), zn::kPrefSyncTypeOffset);
  out.kind = zn::readRecordInt(record.data(), zn::kPrefKindOffset);
  out.stepsRun = script.stepsRun();
  out.timedOut = script.timedOut();
  // Checked here for every test that uses this helper: a dialog that closes early leaves steps
  // over, and one that hangs sets timedOut.
  EXPECT_EQ(out.stepsRun, static_cast<int>(count));
  EXPECT_FALSE(out.timedOut);
  return out;
}

// The folder of this test program, ending in a backslash.
std::string exeFolder() {
  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string folder(self);
  // Keeps the backslash: "C:\t\a.exe" becomes "C:\t\". Without any backslash, npos + 1 wraps to 0
  // and the result is empty, so paths built from it are relative to the current directory.
  folder.erase(folder.find_last_of('\\') + 1);
  return folder;
}

bool checked(HWND dlg, int id) { return IsDlgButtonChecked(dlg, id) == BST_CHECKED; }

// Returns the action instead of doing it, since the dialog does not exist yet when the list is
// built. The ID is captured by value because the parameter is gone by the time the step runs.
WindowScript::Step click(int id) {
  return [id](HWND dlg) { WindowScript::click(dlg, id); };
}
WindowScript::Step key(UINT vk) {
  return [vk](HWND dlg) { WindowScript::key(dlg, vk); };
}

class ActionDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Wine needs a display to show windows. The skip returns from this function only, so a derived
    // SetUp has to ask IsSkipped() before it goes on.
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display for windows";
  }
};

// Only sync type 6 preselects "Do nothing". Types 0 to 3 all preselect "Synchronize", and OK
// writes them back as 0, so 1, 2 and 3 do not survive an accepted dialog.
TEST_F(ActionDialogTest, PreselectionFollowsTheSyncType) {
  const struct {
    int32_t syncType;
    bool doNothing;
    int32_t written;
  } cases[] = {{6, true, 6}, {0, false, 0}, {1, false, 0}, {2, false, 0}, {3, false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.syncType);
    // Each flag starts as the opposite of what is expected, so the checks fail if the step that
    // reads the buttons does not run.
    bool sawDoNothing = !c.doNothing, sawSync = c.doNothing, sawDefault = true;
    const Outcome out = configure(c.syncType, {[&](HWND dlg) {
                                                 sawDoNothing = checked(dlg, IDC_ACTION_DO_NOTHING);
                                                 sawSync = checked(dlg, IDC_ACTION_SYNCHRONIZE);
                                                 sawDefault = checked(dlg, IDC_ACTION_SET_DEFAULT);
                                               },
                                               click(IDOK)});
    EXPECT_EQ(sawDoNothing, c.doNothing);
    EXPECT_EQ(sawSync, !c.doNothing);
    EXPECT_FALSE(sawDefault);
    EXPECT_EQ(out.result, 0);
    EXPECT_EQ(out.syncType, c.written);
    // The "Set as default" box was left clear, so the choice counts for the next sync only.
    EXPECT_EQ(out.kind, zn::kPrefKindNextSync);
  }
}

// Starts from type 0 with "Synchronize" selected, so both the selection and the written type have
// to change to 6. The box turns the kind from next sync into default.
TEST_F(ActionDialogTest, DoNothingSetAsDefault) {
  bool radiosAfter[2] = {false, true};
  const Outcome out = configure(0, {click(IDC_ACTION_DO_NOTHING), click(IDC_ACTION_SET_DEFAULT),
                                    [&](HWND dlg) {
                                      radiosAfter[0] = checked(dlg, IDC_ACTION_DO_NOTHING);
                                      radiosAfter[1] = checked(dlg, IDC_ACTION_SYNCHRONIZE);
                                    },
                                    click(IDOK)});
  EXPECT_TRUE(radiosAfter[0]);
  EXPECT_FALSE(radiosAfter[1]);  // one group: the other button went out
  EXPECT_EQ(out.result, 0);
  EXPECT_EQ(out.syncType, 6);
  EXPECT_EQ(out.kind, zn::kPrefKindDefault);
}

// The opposite direction, from 6 to 0. Return is used in place of a click on OK, which is the
// dialog's default button.
TEST_F(ActionDialogTest, SynchronizeAsDefaultFromDoNothing) {
  const Outcome out = configure(
      6, {click(IDC_ACTION_SYNCHRONIZE), click(IDC_ACTION_SET_DEFAULT), key(VK_RETURN)});
  EXPECT_EQ(out.result, 0);
  EXPECT_EQ(out.syncType, 0);
  EXPECT_EQ(out.kind, zn::kPrefKindDefault);
}

// The steps change both the selection and the box before cancelling, so there is something to
// discard. Type 1 is a telling start value: OK would have replaced it by 6, and an untouched
// preselection by 0. The kind does change on cancel, to kPrefKindNone, and the result is -1.
TEST_F(ActionDialogTest, EveryWayOfCancellingChangesNothing) {
  const struct {
    const char* name;
    WindowScript::Step end;
  } cases[] = {
      {"Cancel button", click(IDCANCEL)},
      {"Esc", key(VK_ESCAPE)},
      {"close box", [](HWND dlg) { PostMessageA(dlg, WM_SYSCOMMAND, SC_CLOSE, 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome out =
        configure(1, {click(IDC_ACTION_DO_NOTHING), click(IDC_ACTION_SET_DEFAULT), c.end});
    EXPECT_EQ(out.result, -1);
    EXPECT_EQ(out.syncType, 1);
    EXPECT_EQ(out.kind, zn::kPrefKindNone);
  }
}

TEST_F(ActionDialogTest, MnemonicsPickTheChoice) {
  const Outcome out = configure(0, {[](HWND dlg) {
                                      // Alt+N as the keyboard would deliver it, to the control
                                      // with the focus. In the last argument bit 29 says that Alt
                                      // is held and the low word is a repeat count of 1. The
                                      // letter comes from the "&n" in "Do &nothing".
                                      PostMessageA(GetFocus() ? GetFocus() : dlg, WM_SYSCHAR, 'n',
                                                   0x20000001);
                                    },
                                    [](HWND dlg) {
                                      // Alt+A for "Set &as default". The type of 6 and the default
                                      // kind below show that both mnemonics took effect.
                                      PostMessageA(GetFocus() ? GetFocus() : dlg, WM_SYSCHAR, 'a',
                                                   0x20000001);
                                    },
                                    click(IDOK)});
  EXPECT_EQ(out.result, 0);
  EXPECT_EQ(out.syncType, 6);
  EXPECT_EQ(out.kind, zn::kPrefKindDefault);
}

// Notes the focus five times with four Tabs between, enough to go round once and return to OK. The
// radio buttons do not appear in the order because they lack WS_TABSTOP; they are reached by
// mnemonic or within their group.
TEST_F(ActionDialogTest, TabOrderAndGroups) {
  std::vector<int> focusOrder;
  // GetFocus reports the focus of the calling thread, so this works only because steps run on the
  // dialog's own thread.
  auto noteFocus = [&](HWND) { focusOrder.push_back(GetDlgCtrlID(GetFocus())); };
  LONG styles[2] = {};
  HWND groupNext[2] = {};
  HWND radios[2] = {};
  const Outcome out = configure(
      0, {noteFocus, key(VK_TAB), noteFocus, key(VK_TAB), noteFocus, key(VK_TAB), noteFocus,
          key(VK_TAB), noteFocus,
          [&](HWND dlg) {
            radios[0] = GetDlgItem(dlg, IDC_ACTION_SYNCHRONIZE);
            radios[1] = GetDlgItem(dlg, IDC_ACTION_DO_NOTHING);
            for (int i = 0; i < 2; ++i) {
              styles[i] = GetWindowLongA(radios[i], GWL_STYLE);
              // The search wraps inside a group. With WS_GROUP on "Synchronize" alone, the two
              // buttons must lead to each other; a further control in the group would break the
              // circle.
              groupNext[i] = GetNextDlgGroupItem(dlg, radios[i], FALSE);
            }
          },
          click(IDCANCEL)});
  EXPECT_EQ(focusOrder, (std::vector<int>{IDOK, IDCANCEL, IDC_ACTION_SET_DEFAULT,
                                          IDC_ACTION_OPTIONS, IDOK}));
  for (LONG s : styles) EXPECT_EQ(s & WS_TABSTOP, 0);
  // The style bit on the first button opens the group, and its absence on the second keeps that
  // one in it.
  EXPECT_NE(styles[0] & WS_GROUP, 0);
  EXPECT_EQ(styles[1] & WS_GROUP, 0);
  EXPECT_EQ(groupNext[0], radios[1]);
  EXPECT_EQ(groupNext[1], radios[0]);
  EXPECT_EQ(out.result, -1);
}

// Where a control must be: template position and size in dialog units.
struct ControlSpec {
  int id;
  const char* cls;
  const char* text;
  LONG kind;  // BS_* or SS_* type bits
  RECT du;    // left, top, width, height
  bool sized; // a bitmap control takes the size of its picture
};

int controlId(HWND hwnd) { return GetDlgCtrlID(hwnd); }

// One step collects everything while the dialog is open, and nearly all comparisons wait until it
// has closed. The table lists the controls in template order, and the index alone pairs each child
// window with its row, so a control moved in the template must be moved here too.
TEST_F(ActionDialogTest, TemplateLayoutAndResources) {
  const ControlSpec specs[] = {
      {-1, "Button", "HotSync Action for Zennet", BS_GROUPBOX, {14, 7, 170, 67}, true},
      {-1, "Static", "", SS_BITMAP, {20, 22, 39, 40}, false},
      {IDC_ACTION_SYNCHRONIZE, "Button", "&Synchronize newsgroups", BS_AUTORADIOBUTTON,
       {67, 27, 99, 10}, true},
      {IDC_ACTION_DO_NOTHING, "Button", "Do &nothing", BS_AUTORADIOBUTTON, {67, 48, 87, 10}, true},
      {IDOK, "Button", "OK", BS_DEFPUSHBUTTON, {205, 7, 50, 14}, true},
      {IDCANCEL, "Button", "Cancel", BS_PUSHBUTTON, {205, 25, 50, 14}, true},
      {IDC_ACTION_SET_DEFAULT, "Button", "Set &as default", BS_AUTOCHECKBOX, {199, 66, 56, 8},
       true},
      {IDC_ACTION_OPTIONS, "Button", "Options...", BS_PUSHBUTTON, {205, 44, 50, 14}, true},
  };
  const size_t n = sizeof specs / sizeof specs[0];
  std::string caption;
  LONG dlgStyle = 0;
  // The expected client area, 262 by 82 dialog units, is turned into pixels further down by the
  // dialog itself.
  RECT client = {}, clientDu = {0, 0, 262, 82};
  std::string face;
  struct Seen {
    int id;
    std::string cls, text;
    LONG style;
    RECT rect, expect;
  };
  std::vector<Seen> seen;
  SIZE picture = {};
  const std::string shot = exeFolder() + "screenshots";
  // The result is ignored because the folder may be there from an earlier run.
  CreateDirectoryA(shot.c_str(), nullptr);

  const Outcome out = configure(
      0, {[&](HWND dlg) {
            caption = zntest::windowText(dlg);
            dlgStyle = GetWindowLongA(dlg, GWL_STYLE);
            GetClientRect(dlg, &client);
            // Pixels per dialog unit depend on the dialog's font, so the conversion needs the live
            // window.
            MapDialogRect(dlg, &clientDu);
            LOGFONTA lf = {};
            GetObjectA(reinterpret_cast<HFONT>(SendMessageA(dlg, WM_GETFONT, 0, 0)), sizeof lf, &lf);
            face = lf.lfFaceName;
            // The controls in template order.
            size_t i = 0;
            // The bound on i keeps specs[i] in range if the dialog has more children than the
            // table has rows.
            for (HWND c = GetWindow(dlg, GW_CHILD); c != nullptr && i < n;
                 c = GetWindow(c, GW_HWNDNEXT), ++i) {
              Seen s;
              s.id = controlId(c);
              s.cls = zntest::windowClass(c);
              s.text = zntest::windowText(c);
              s.style = GetWindowLongA(c, GWL_STYLE);
              GetWindowRect(c, &s.rect);
              // GetWindowRect reports screen coordinates. Mapping from the null window treats the
              // rectangle as two points and makes both corners relative to the client area.
              MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&s.rect), 2);
              // Position and size are converted each on its own, as the dialog does.
              RECT du = specs[i].du;
              MapDialogRect(dlg, &du);
              // Rounding makes the difference here. At 6 pixels per 4 units, left 67 and width 99
              // round to 101 and 149, so the right edge is 250; converting the edge 166 in one go
              // would give 249.
              s.expect = {du.left, du.top, du.left + du.right, du.top + du.bottom};
              if (s.cls == "Static") {
                // The static control returns the handle of the bitmap it shows. The handle is only
                // queried here and not deleted, because the control still uses it.
                HBITMAP bmp = reinterpret_cast<HBITMAP>(
                    SendMessageA(c, STM_GETIMAGE, IMAGE_BITMAP, 0));
                BITMAP info = {};
                if (bmp != nullptr && GetObjectA(bmp, sizeof info, &info) != 0) {
                  picture = {info.bmWidth, info.bmHeight};
                }
              }
              seen.push_back(s);
            }
            // Kept for review beside the test program.
            EXPECT_TRUE(zntest::saveWindowBitmap(dlg, shot + "\\action-dialog.bmp"));
          },
          click(IDCANCEL)});
  EXPECT_EQ(out.result, -1);

  EXPECT_EQ(caption, "Change HotSync Action");
  // Compared with the whole mask, not with zero, because WS_CAPTION consists of two bits: a window
  // with only a border has one of them.
  for (LONG bit : {LONG(WS_CAPTION), LONG(WS_SYSMENU), LONG(DS_MODALFRAME)}) {
    EXPECT_EQ(dlgStyle & bit, bit);
  }
  EXPECT_EQ(client.right, clientDu.right);
  EXPECT_EQ(client.bottom, clientDu.bottom);
  EXPECT_EQ(face, "MS Sans Serif");

  // Fatal on purpose: the loop below indexes seen by the table's row numbers.
  ASSERT_EQ(seen.size(), n);
  for (size_t i = 0; i < n; ++i) {
    SCOPED_TRACE(specs[i].text);
    const Seen& s = seen[i];
    EXPECT_EQ(s.id, specs[i].id);
    EXPECT_STRCASEEQ(s.cls.c_str(), specs[i].cls);
    if (s.cls != "Static") {
      EXPECT_EQ(s.text, specs[i].text);
    }
    // The type is a number in the low style bits, not a set of flags. BS_AUTORADIOBUTTON is 9 and
    // contains the bit of BS_DEFPUSHBUTTON, which is 1, so the masked value is compared as a
    // whole.
    const LONG typeMask = s.cls == "Static" ? SS_TYPEMASK : BS_TYPEMASK;
    EXPECT_EQ(s.style & typeMask, specs[i].kind);
    EXPECT_NE(s.style & WS_VISIBLE, 0);
    EXPECT_EQ(s.rect.left, s.expect.left);
    EXPECT_EQ(s.rect.top, s.expect.top);
    if (specs[i].sized) {
      EXPECT_EQ(s.rect.right, s.expect.right);
      EXPECT_EQ(s.rect.bottom, s.expect.bottom);
    }
  }
  // Bitmap 130 of this module: the picture in resources/conduit/action.bmp.
  EXPECT_EQ(picture.cx, 56);
  EXPECT_EQ(picture.cy, 64);
}

// The desktop program's registry entry, saved and put back around each test.
class OptionsTest : public ActionDialogTest {
 protected:
  void SetUp() override {
    ActionDialogTest::SetUp();
    // A skip in the base class only returned from the base function. Without this line a skipped
    // test would go on to open and read the registry key.
    if (IsSkipped()) return;
    // Creates the key if it is missing. TearDown restores the value but does not remove a key
    // created here.
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, zn::kAppPathsKey, 0, nullptr, 0,
                              KEY_READ | KEY_WRITE, nullptr, &key_, nullptr),
              ERROR_SUCCESS);
    DWORD size = 0;
    // Asked first without a buffer to learn the size, then again for the data. hadValue_ tells a
    // missing value from an empty one, and the type is kept so that the value goes back exactly as
    // it was.
    if (RegQueryValueExA(key_, zn::kAppPathsValue, nullptr, &savedType_, nullptr, &size) == ERROR_SUCCESS) {
      saved_.resize(size);
      RegQueryValueExA(key_, zn::kAppPathsValue, nullptr, &savedType_,
                       reinterpret_cast<BYTE*>(saved_.data()), &size);
      hadValue_ = true;
    }
    // The stand-in program, in a folder of this test's own.
    const std::string fake = exeFolder() + "fakezenset\\zenset.exe";
    ASSERT_TRUE(CopyFileA(fake.c_str(), dir_.file("zenset.exe").c_str(), FALSE)) << fake;
    // path() ends in a backslash, while the tests store the folder without one.
    folder_ = dir_.path().substr(0, dir_.path().size() - 1);
  }
  void TearDown() override {
    // TearDown also runs after a skip or a failed open, when there is nothing to restore.
    if (key_ == nullptr) return;
    if (hadValue_) {
      RegSetValueExA(key_, zn::kAppPathsValue, 0, savedType_, reinterpret_cast<const BYTE*>(saved_.data()),
                     static_cast<DWORD>(saved_.size()));
    } else {
      RegDeleteValueA(key_, zn::kAppPathsValue);
    }
    RegCloseKey(key_);
  }

  // The size counts the final NUL, as registry strings should. A failed assertion leaves only this
  // helper; the calling test is marked as failed but carries on.
  void setPath(const std::string& value, DWORD type = REG_SZ) {
    ASSERT_EQ(RegSetValueExA(key_, zn::kAppPathsValue, 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>(value.size() + 1)),
              ERROR_SUCCESS);
  }

  // The start records the stand-in left, once `count` of them are there (or the bound
  // for a slow Wine start has passed).
  std::vector<std::string> waitForStarts(size_t count) {
    std::vector<std::string> starts;
    // At most 600 rounds of 100 ms, about a minute. The list is rebuilt in each round so that a
    // file is not counted twice. When time runs out the shorter list is returned, so callers must
    // check its size.
    for (int i = 0; i < 600; ++i) {
      starts.clear();
      WIN32_FIND_DATAA fd;
      HANDLE h = FindFirstFileA(dir_.file("start-*.txt").c_str(), &fd);
      if (h != INVALID_HANDLE_VALUE) {
        do {
          starts.push_back(zntest::readFileBytes(dir_.file(fd.cFileName)));
        } while (FindNextFileA(h, &fd));
        FindClose(h);
      }
      if (starts.size() >= count) break;
      Sleep(100);
    }
    return starts;
  }

  zntest::TempDir dir_;
  std::string folder_;  // the temporary folder without its final backslash
  HKEY key_ = nullptr;
  bool hadValue_ = false;
  DWORD savedType_ = REG_SZ;
  std::vector<char> saved_;
};

// Two clicks must give two separate starts, and neither may close the dialog. Cancelling
// afterwards still yields -1, so starting the program does not count as accepting the choice.
TEST_F(OptionsTest, TwiceStartsTheProgramTwice) {
  setPath(folder_);
  bool stillOpen = false;
  const Outcome out = configure(0, {click(IDC_ACTION_OPTIONS), click(IDC_ACTION_OPTIONS),
                                    [&](HWND dlg) { stillOpen = IsWindowVisible(dlg) != 0; },
                                    click(IDCANCEL)});
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(out.result, -1);
  const auto starts = waitForStarts(2);
  ASSERT_EQ(starts.size(), 2u);
  // The quotes are part of the expected text: the command line has to carry the program's full
  // path in quotes.
  const std::string expectLine = "command=\"" + folder_ + "\\zenset.exe\"";
  for (const auto& s : starts) {
    EXPECT_NE(s.find("show=1\n"), std::string::npos) << s;  // SW_SHOWNORMAL
    EXPECT_NE(s.find(expectLine), std::string::npos) << s;
  }
}

TEST_F(OptionsTest, FolderWithBlanksStartsOnlyThatProgram) {
  // "<dir>\My Zennet\zenset.exe" must not be taken as "<dir>\My" with arguments.
  const std::string blanks = folder_ + "\\My Zennet";
  ASSERT_TRUE(CreateDirectoryA(blanks.c_str(), nullptr));
  // Moved, not copied, so the only zenset.exe left is the one in the folder with the blank.
  ASSERT_TRUE(MoveFileA(dir_.file("zenset.exe").c_str(), (blanks + "\\zenset.exe").c_str()));
  setPath(blanks);
  EXPECT_TRUE(zn::startZenset());
  bool found = false;
  // A loop of its own, because waitForStarts looks in the temporary folder and the records are
  // expected in this one. It has the same limit of about a minute.
  for (int i = 0; i < 600 && !found; ++i) {
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((blanks + "\\start-*.txt").c_str(), &fd);
    found = h != INVALID_HANDLE_VALUE;
    if (found) FindClose(h);
    if (!found) Sleep(100);
  }
  EXPECT_TRUE(found);
}

// Only REG_SZ is accepted. A refused type, an empty string and a missing value all give the same
// empty folder, so a caller cannot tell them apart.
TEST_F(OptionsTest, RegistryValueForms) {
  const struct {
    const char* name;
    std::string value;
    DWORD type;
    std::string folder;
  } cases[] = {
      {"string", "C:\\Zennet", REG_SZ, "C:\\Zennet"},
      {"empty string", "", REG_SZ, ""},
      {"expandable string is refused", "C:\\Zennet", REG_EXPAND_SZ, ""},
      {"multi-string is refused", "C:\\Zennet", REG_MULTI_SZ, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    setPath(c.value, c.type);
    EXPECT_EQ(zn::installFolderFromRegistry(), c.folder);
  }
  // A number instead of a string.
  const DWORD number = 7;
  // Four bytes of a number must not be taken for text.
  RegSetValueExA(key_, zn::kAppPathsValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4);
  EXPECT_EQ(zn::installFolderFromRegistry(), "");
  // Stored without its final NUL.
  const std::string bare = "C:\\Bare";
  // Here the size leaves out the NUL: 7 bytes for "C:\Bare". The reader has to end the text itself
  // and must not drop the last letter.
  RegSetValueExA(key_, zn::kAppPathsValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(bare.data()),
                 static_cast<DWORD>(bare.size()));
  EXPECT_EQ(zn::installFolderFromRegistry(), bare);
  // No value at all.
  RegDeleteValueA(key_, zn::kAppPathsValue);
  EXPECT_EQ(zn::installFolderFromRegistry(), "");
}

TEST_F(OptionsTest, MissingValueOrTooLongValueStartsNothing) {
  RegDeleteValueA(key_, zn::kAppPathsValue);
  EXPECT_FALSE(zn::startZenset());  // "\zenset.exe" is not there

  // A folder too long for the 512-byte command is refused before any start.
  setPath(folder_ + "\\" + std::string(1000, 'x'));
  EXPECT_FALSE(zn::startZenset());

  // Clicked in the dialog: the dialog stays open and later starts work as before.
  bool openAfterLong = false;
  // The over-long value is still in the registry when the dialog opens, so the first click fails.
  // The next step stores a good folder while the dialog is open, and the second click works only
  // if the value is read again on each click.
  const Outcome out = configure(0, {click(IDC_ACTION_OPTIONS),
                                    [&](HWND dlg) {
                                      openAfterLong = IsWindowVisible(dlg) != 0;
                                      setPath(folder_);
                                    },
                                    click(IDC_ACTION_OPTIONS), click(IDOK)});
  EXPECT_TRUE(openAfterLong);
  EXPECT_EQ(out.result, 0);
  // One start for two clicks: the refused one left no record.
  EXPECT_EQ(waitForStarts(1).size(), 1u);
}

}  // namespace
