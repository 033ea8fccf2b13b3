/*
 * Runs the main window: the newsgroup list of one handheld user, the user selector and the
 * commands around them. Opening it reads the saved window state, makes the installation offer,
 * picks a user and loads that user's configuration and filters. From then on the list itself is
 * the record of the groups: the cells hold the visible values, and the row data points to a
 * GroupConfig kept in groups_. Switching users or destroying the window joins the two again and
 * writes them out. Settings and filters are held beside the list, and filters have their own file
 * and changed flag.
 */
#include "desktop/main_window_win.h"

#include <commctrl.h>
#include <shellapi.h>
#include <windowsx.h>

#include <algorithm>
#include <map>

#include "desktop/filters_dialog_win.h"
#include "desktop/install_dialogs_win.h"
#include "desktop/program_win.h"
#include "desktop/settings_dialog_win.h"
#include "lib/appkit/dialog.h"
#include "lib/base/files.h"
#include "lib/userconfig/config_file.h"
#include "lib/userconfig/protect.h"
#include "resources/desktop/main_ids.h"
#include "resources/desktop/zenset_ids.h"

namespace zn {

namespace {

constexpr char kBoxErrorCaption[] = "Error";
constexpr char kRemoveCaption[] = "Confirm Newsgroup Delete";
constexpr char kRemoveOne[] = "Are you sure you want to permanently remove this newsgroup?";
constexpr char kRemoveSeveral[] = "Are you sure you want to permanently remove these newsgroups?";

struct ColumnSpec {
  const char* title;
  int width;
  int format;
};
// An entry's position here is its column number in the list, in the saved widths and in the texts
// a row is saved from, so the order must not change alone.
constexpr ColumnSpec kColumns[kGroupColumnCount] = {
    {"Newsgroups", 205, LVCFMT_LEFT},     {"Disabled", 55, LVCFMT_CENTER},
    {"Last Updated", 80, LVCFMT_CENTER},  {"Max Messages", 90, LVCFMT_CENTER},
    {"Max Size", 80, LVCFMT_CENTER}};

std::string readingError(const std::string& path) { return "Error reading file " + path + "."; }
std::string writingError(const std::string& path) { return "Error writing to file " + path + "."; }

bool exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A write-protected file cannot be opened for writing; the file is replaced by a new one,
// which the read-only mark would not stop.
bool writeProtected(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  // INVALID_FILE_ATTRIBUTES has all bits set, the read-only one included, so a missing file must
  // be ruled out first or it would count as protected.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}

// One level: the user's folder itself is the Install Aide's.
void makeFolder(const std::string& folder) {
  if (!exists(folder)) CreateDirectoryA(folder.c_str(), nullptr);
}

RECT childRect(HWND dialog, HWND child) {
  RECT r{};
  GetWindowRect(child, &r);
  // GetWindowRect answers in screen coordinates; the rectangle is mapped as two points into the
  // dialog's client area, which is what SetWindowPos expects for a child.
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

class AboutDialog : public appkit::Dialog {
 public:
  AboutDialog() : appkit::Dialog(zensetModule(), IDD_ABOUT) {}
};

}  // namespace

MainWindow::MainWindow(const InstallPlace& place, InstallAide& aide, std::string windowStatePath)
    : appkit::MainWindow(zensetModule(), IDD_MAIN, IDR_MAIN_MENU),
      place_(place),
      aide_(aide),
      windowStatePath_(windowStatePath.empty() ? windowStatePathFor(runningProgramPath())
                                               : std::move(windowStatePath)) {
  icon_ = LoadIconA(zensetModule(), MAKEINTRESOURCEA(IDI_ZENSET));
}

MainWindow::~MainWindow() = default;

// The order of the steps matters: the layout baseline and the columns come first, then the
// installation offer, the user and that user's file, and the saved placement last.
bool MainWindow::onInitDialog() {
  attachMenu();
  HWND window = hwnd();
  // The About item of the system menu, and its text for Help > About.
  const std::string about = loadText(IDS_ABOUT_ZENNET);
  if (GetSystemMenu(window, FALSE) && !about.empty())
    appkit::appendSystemMenuItem(window, IDM_ABOUTBOX, about.c_str());
  if (HMENU bar = menu())
    ModifyMenuA(bar, ID_HELP_ABOUT, MF_BYCOMMAND | MF_STRING, ID_HELP_ABOUT, about.c_str());
  SendMessageA(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
  // The caption must be the title exactly: a second start finds this window by it.
  SetWindowTextA(window, place_.title.c_str());

  // onSize works with differences only, so the outer size and the list's edges are noted here,
  // before anything can resize the window.
  RECT outer{};
  GetWindowRect(window, &outer);
  lastWidth_ = outer.right - outer.left;
  lastHeight_ = outer.bottom - outer.top;
  const RECT listRect = childRect(window, item(kListId));
  listBottom_ = listRect.bottom;
  listRight_ = listRect.right;
  // Until this is set onSize returns at once, because there is no baseline to compare with.
  laidOut_ = true;

  appkit::ListView list = groupList();
  // The columns must exist before loadConfig adds rows and before the saved widths are applied.
  for (const ColumnSpec& c : kColumns) list.addColumn(c.title, c.width, c.format);

  // Room for the selector's drop-down list.
  HWND selector = item(IDC_MAIN_USER);
  const RECT sel = childRect(window, selector);
  // The height given to a drop-down combo box includes its open list, so the extra 500 pixels do
  // not enlarge the closed control.
  SetWindowPos(selector, nullptr, 0, 0, sel.right - sel.left, sel.bottom - sel.top + 500,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

  const std::optional<WindowState> state = readWindowState();
  if (state) {
    for (int c = 0; c < kGroupColumnCount; ++c)
      list.setColumnWidth(c, savedColumnWidth(state->columnWidths[c]));
  }

  WindowInstallUi ui(window, place_, aide_);
  installOffer(place_, aide_, ui);

  // Without a saved state the first user is asked for. This comes before loadConfig, which reads
  // from the configPath_ set here.
  chooseInitialUser(state ? state->userIndex : 0);
  loadConfig(place_.title + " Error");

  // Applied once the controls are in place: a changed size arrives in onSize, which shifts them
  // from the template positions noted above.
  if (state) {
    WINDOWPLACEMENT p{};
    p.length = state->length;
    p.flags = state->flags;
    p.showCmd = startShowCommand(state->showCommand);
    p.ptMinPosition = POINT{state->minPosition[0], state->minPosition[1]};
    p.ptMaxPosition = POINT{state->maxPosition[0], state->maxPosition[1]};
    p.rcNormalPosition = RECT{state->normal[0], state->normal[1], state->normal[2], state->normal[3]};
    SetWindowPlacement(window, &p);
  }

  // Nothing is selected yet, hence the count of 0. Remove and Properties get their states from
  // updateCommandStates when the list reports a change.
  const bool add = commandStates(list.rowCount(), 0).add;
  EnableWindow(item(IDC_MAIN_ADD), add);
  appkit::enableItem(menu(), ID_FILE_ADD, add);
  // loadFilters leaves the path empty when there are no handheld users, and the menu item is then
  // grayed.
  appkit::enableItem(menu(), ID_FILE_FILTERS, !filtersPath_.empty());
  // The object's address travels with the subclass, so the object must live until WM_NCDESTROY,
  // where afterDefault takes the subclass off.
  SetWindowSubclass(window, &MainWindow::afterDefault, 0, reinterpret_cast<DWORD_PTR>(this));
  return true;  // the first control in tab order gets the focus
}

void MainWindow::chooseInitialUser(int savedIndex) {
  const int n = aide_.userCount();
  const int index = initialUserIndex(savedIndex, n);
  // Without users the configuration lives in the program folder, and the selector is neither
  // filled nor enabled.
  if (n <= 0) {
    configPath_ = place_.programFolder + "zn.dat";
    return;
  }
  HWND selector = item(IDC_MAIN_USER);
  for (int i = 0; i < n; ++i)
    SendMessageA(selector, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(aide_.userName(i).c_str()));
  SendMessageA(selector, CB_SETCURSEL, WPARAM(index), 0);
  // The name is read back from the selector, so it is the entry really selected; it stays empty if
  // the selection failed.
  currentUser_ = selectedUserText();
  configPath_ = userConfigPathFor(currentUser_, true);
  // An enabled selector is also the mark that users exist: loadFilters and onDestroy test it to
  // choose between a user's files and the program folder.
  EnableWindow(selector, TRUE);
  ShowWindow(selector, SW_SHOW);
  ShowWindow(item(IDC_MAIN_USER_LABEL), SW_SHOW);
}

// Gives the configuration path in the user's folder and creates the folder for it when missing.
// Callers about to read pass moveEarlier as true, callers about to save pass false. MoveFileA does
// not replace an existing file, which is how the newer one wins.
std::string MainWindow::userConfigPathFor(const std::string& user, bool moveEarlier) {
  const std::string folder = aide_.userDirectory(user);
  makeFolder(userConfigFolder(folder));
  const std::string path = userConfigPath(folder);
  // A file of the earlier layout moves in; one already there wins and both stay.
  if (moveEarlier && exists(earlierUserConfigPath(folder)))
    MoveFileA(earlierUserConfigPath(folder).c_str(), path.c_str());
  return path;
}

void MainWindow::loadConfig(const std::string& caption) {
  // Reading starts from a copy of the present settings, so values the file does not set keep what
  // they were.
  UserConfig read = settings_;
  const bool ok = readUserConfig(configPath_, read, systemProtector());
  // Whatever was read before an error stays.
  std::vector<GroupConfig> groups = std::move(read.groups);
  // A moved-from vector has no guaranteed content. Clearing it keeps settings_ without groups,
  // since the rows are what counts.
  read.groups.clear();
  settings_ = std::move(read);
  // Rows are appended to what the list holds, so a caller changing users must call clearRows
  // first.
  for (const GroupConfig& g : groups) addGroupRow(g);
  if (!ok) warn(readingError(configPath_), caption);
  loadFilters();
}

// Rules belong to a handheld user: without users there are none to edit.
void MainWindow::loadFilters() {
  // Everything about the previous user's rules is reset before the test below, so an early return
  // leaves no rules and no path behind.
  filters_.clear();
  filtersChanged_ = false;
  filtersRead_ = FiltersRead::Missing;
  filtersPath_.clear();
  if (!IsWindowEnabled(item(IDC_MAIN_USER))) return;
  filtersPath_ = userFiltersPath(aide_.userDirectory(currentUser_));
  filtersRead_ = readFilters(filtersPath_, filters_);
}

void MainWindow::saveFilters() {
  // Unchanged rules are not written, so a filters file that could not be read is not overwritten
  // merely by closing the window.
  if (!filtersChanged_ || filtersPath_.empty()) return;
  if (writeProtected(filtersPath_) || !writeFilters(filtersPath_, filters_)) {
    warn(writingError(filtersPath_), kBoxErrorCaption);
    return;
  }
  filtersChanged_ = false;
  // The file now holds these rules, so openFilters has no reading error left to report for it.
  filtersRead_ = FiltersRead::Read;
}

std::vector<std::string> MainWindow::groupNames() const {
  std::vector<std::string> names;
  const appkit::ListView list = groupList();
  for (int row = 0; row < list.rowCount(); ++row) names.push_back(list.text(row, kColName));
  // std::sort compares character codes, so "Zoo" comes before "alt".
  std::sort(names.begin(), names.end());
  return names;
}

void MainWindow::openFilters() {
  if (filtersPath_.empty()) return;
  // A file that could not be read is left as it is until the rules are changed.
  if (filtersRead_ == FiltersRead::Unreadable && !filtersChanged_)
    warn(readingError(filtersPath_), kBoxErrorCaption);
  // The dialog edits a copy. OK with rules equal to the old ones leaves filtersChanged_ alone, and
  // the file is then not rewritten for nothing.
  std::vector<FilterRule> rules = filters_;
  FiltersDialog dialog(rules, groupNames());
  if (dialog.runModal(hwnd()) != IDOK || rules == filters_) return;
  filters_ = std::move(rules);
  filtersChanged_ = true;
}

int MainWindow::addGroupRow(const GroupConfig& group) {
  // The row data is the address of this heap object. It stays valid when groups_ grows, because
  // the vector moves the pointers and not the objects.
  auto owned = std::make_unique<GroupConfig>(group);
  appkit::ListView list = groupList();
  const int row = list.insertRow(list.rowCount(), groupRowTexts(group),
                                 reinterpret_cast<LPARAM>(owned.get()));
  // If the row could not be inserted, the object is freed on return, since no row refers to it.
  if (row >= 0) groups_.push_back(std::move(owned));
  return row;
}

ServerLogin MainWindow::userServer() { return serverLoginOf(settings_); }

// Takes ownership and returns the address, for use as row data. It stays good until removeRow or
// clearRows drops the object.
GroupConfig* MainWindow::keepGroup(std::unique_ptr<GroupConfig> group) {
  groups_.push_back(std::move(group));
  return groups_.back().get();
}

void MainWindow::openGroupProperties(int row) {
  // A negative row stands for a new newsgroup, as the Add command passes it; otherwise the dialog
  // opens on that row.
  if (row < 0) {
    NewsgroupPropertiesDialog dialog(*this);
    dialog.runModal(hwnd());
  } else {
    NewsgroupPropertiesDialog dialog(*this, row);
    dialog.runModal(hwnd());
  }
}

void MainWindow::openSettings() {
  SettingsDialog dialog(settings_);
  dialog.runModal(hwnd());
}

// Rebuilds the groups in their present row order, so a sorted list is saved as sorted. Each group
// comes from its cell texts and the GroupConfig behind the row; a row without data gets default
// options.
bool MainWindow::saveConfig(const std::string& path) {
  if (writeProtected(path)) return false;
  UserConfig config = settings_;
  config.groups.clear();
  appkit::ListView list = groupList();
  for (int row = 0; row < list.rowCount(); ++row) {
    std::vector<std::string> texts;
    for (int c = 0; c < kGroupColumnCount; ++c) texts.push_back(list.text(row, c));
    const auto* options = reinterpret_cast<const GroupConfig*>(list.rowData(row));
    config.groups.push_back(groupFromRow(texts, options ? *options : GroupConfig{}));
  }
  return writeUserConfig(path, config, systemProtector());
}

// Gives no value when the file cannot be created or read, after a warning. A missing file is first
// created empty, so a place that cannot be written shows up at the start; its empty content then
// goes through windowStateFromFile like any other.
std::optional<WindowState> MainWindow::readWindowState() {
  if (!exists(windowStatePath_)) {
    HANDLE created = CreateFileA(windowStatePath_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (created == INVALID_HANDLE_VALUE) {
      warn(readingError(windowStatePath_), kBoxErrorCaption);
      return std::nullopt;
    }
    CloseHandle(created);
  }
  std::string bytes;
  if (!readWholeFile(windowStatePath_, bytes, 4096)) {
    warn(readingError(windowStatePath_), kBoxErrorCaption);
    return std::nullopt;
  }
  return windowStateFromFile(bytes);
}

bool MainWindow::saveWindowState() {
  WINDOWPLACEMENT p{};
  p.length = sizeof p;
  // The placement holds the restored rectangle even while the window is maximised or minimised,
  // which GetWindowRect would not give.
  GetWindowPlacement(hwnd(), &p);
  WindowState w;
  w.normal[0] = p.rcNormalPosition.left;
  w.normal[1] = p.rcNormalPosition.top;
  w.normal[2] = p.rcNormalPosition.right;
  w.normal[3] = p.rcNormalPosition.bottom;
  appkit::ListView list = groupList();
  for (int c = 0; c < kGroupColumnCount; ++c) w.columnWidths[c] = list.columnWidth(c);
  w.length = p.length;
  w.flags = p.flags;
  w.showCommand = p.showCmd;
  w.minPosition[0] = p.ptMinPosition.x;
  w.minPosition[1] = p.ptMinPosition.y;
  w.maxPosition[0] = p.ptMaxPosition.x;
  w.maxPosition[1] = p.ptMaxPosition.y;
  const LRESULT selected = SendMessageA(item(IDC_MAIN_USER), CB_GETCURSEL, 0, 0);
  // No selection is stored as -1.
  w.userIndex = selected == CB_ERR ? -1 : int32_t(selected);
  return replaceFile(windowStatePath_, windowStateFileBytes(w));
}

std::string MainWindow::selectedUserText() const {
  HWND selector = item(IDC_MAIN_USER);
  const LRESULT i = SendMessageA(selector, CB_GETCURSEL, 0, 0);
  if (i == CB_ERR) return std::string();
  const LRESULT n = SendMessageA(selector, CB_GETLBTEXTLEN, WPARAM(i), 0);
  if (n == CB_ERR) return std::string();
  std::string text(size_t(n) + 1, '\0');
  SendMessageA(selector, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(&text[0]));
  // The buffer had one byte more for the terminator; cutting at the first null leaves the plain
  // name.
  text.resize(strlen(text.c_str()));
  return text;
}

void MainWindow::warn(const std::string& text, const std::string& caption) {
  MessageBoxA(hwnd(), text.c_str(), caption.c_str(), MB_OK | MB_ICONWARNING);
}

void MainWindow::updateCommandStates() {
  appkit::ListView list = groupList();
  const CommandStates s = commandStates(list.rowCount(), int(list.selectedRows().size()));
  // Each command's button and menu item are paired here so that they cannot get different states.
  const struct {
    int button, menuItem;
    bool enabled;
  } lines[] = {{IDC_MAIN_ADD, ID_FILE_ADD, s.add},
               {IDC_MAIN_REMOVE, ID_FILE_REMOVE, s.remove},
               {IDC_MAIN_PROPERTIES, ID_FILE_PROPERTIES, s.properties}};
  for (const auto& l : lines) {
    EnableWindow(item(l.button), l.enabled);
    appkit::enableItem(menu(), l.menuItem, l.enabled);
  }
}

// Menu items act at once. Buttons share the id handling but act only on BN_CLICKED, as a button
// can send other notifications too; those count as handled and do nothing.
bool MainWindow::onCommand(int id, int notifyCode, HWND) {
  switch (id) {
    case IDC_MAIN_ADD:
    case ID_FILE_ADD:
      if (id == ID_FILE_ADD || notifyCode == BN_CLICKED) openGroupProperties(-1);
      return true;
    case IDC_MAIN_REMOVE:
    case ID_FILE_REMOVE:
    case ID_GROUP_REMOVE:
      if (id != IDC_MAIN_REMOVE || notifyCode == BN_CLICKED) remove();
      return true;
    case IDC_MAIN_PROPERTIES:
    case ID_FILE_PROPERTIES:
    case ID_GROUP_PROPERTIES:
      if (id != IDC_MAIN_PROPERTIES || notifyCode == BN_CLICKED) properties();
      return true;
    case IDC_MAIN_SETTINGS:
      if (notifyCode == BN_CLICKED) openSettings();
      return true;
    case IDC_MAIN_CLOSE:
      // Closing saves nothing here; onDestroy does the saving, whichever way the window is closed.
      if (notifyCode == BN_CLICKED) end(IDOK);
      return true;
    case ID_FILE_EXIT:
      end(IDOK);
      return true;
    case ID_GROUP_ENABLE:
      setDisabledText(kEnabledMark);
      return true;
    case ID_GROUP_DISABLE:
      setDisabledText(kDisabledMark);
      return true;
    case ID_HELP_ABOUT:
      about();
      return true;
    case ID_HELP_README:
      readme();
      return true;
    case ID_FILE_ADD_USER:
      addUser();
      return true;
    case ID_FILE_FILTERS:
      openFilters();
      return true;
    case IDC_MAIN_USER:
      if (notifyCode == CBN_SELCHANGE) switchUser();
      return true;
    default:
      return false;
  }
}

// Handles the list's notifications only. A true return says the message was dealt with, with
// result as its answer.
bool MainWindow::onNotify(int id, NMHDR* header, INT_PTR& result) {
  if (id != kListId) return false;
  switch (header->code) {
    case LVN_ITEMCHANGED:
      updateCommandStates();
      result = 0;
      return true;
    case LVN_COLUMNCLICK:
      headerClicked(reinterpret_cast<NMLISTVIEW*>(header)->iSubItem);
      result = 0;
      return true;
    case LVN_KEYDOWN:
      // A key press does not go through the button, so the button's state is checked to keep
      // Delete from acting when Remove is not allowed.
      if (reinterpret_cast<NMLVKEYDOWN*>(header)->wVKey == VK_DELETE &&
          IsWindowEnabled(item(IDC_MAIN_REMOVE)))
        remove();
      result = 0;
      return true;
    case NM_DBLCLK:
      if (IsWindowEnabled(item(IDC_MAIN_PROPERTIES))) properties();
      result = 0;
      return true;
    // Enter in the list is taken earlier, in preTranslate; nothing more is done for it here.
    case NM_RETURN:
      result = 0;
      return true;
    case NM_RCLICK:
      showContextMenu();
      result = 0;
      return true;
    default:
      return false;
  }
}

// Sees messages before they are dispatched. True swallows the message, false lets it go on.
bool MainWindow::preTranslate(MSG& msg) {
  if (!hwnd()) return false;
  // The position of the right click is kept for showContextMenu. It is relative to the window that
  // was clicked, often a child, so that window is the one to convert from.
  if (msg.message == WM_RBUTTONDOWN && (msg.hwnd == hwnd() || IsChild(hwnd(), msg.hwnd))) {
    POINT at{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
    ClientToScreen(msg.hwnd, &at);
    rightClick_ = at;
    return false;
  }
  // Taken before the dialog manager can turn Enter into a press of the default button.
  if (msg.message == WM_KEYDOWN && msg.wParam == VK_RETURN && GetFocus() == item(kListId) &&
      IsWindowEnabled(item(IDC_MAIN_PROPERTIES))) {
    properties();
    return true;
  }
  return false;
}

void MainWindow::remove() {
  appkit::ListView list = groupList();
  const bool one = list.selectedRows().size() == 1;
  if (MessageBoxA(hwnd(), one ? kRemoveOne : kRemoveSeveral, kRemoveCaption, MB_YESNO) != IDYES)
    return;
  // Row numbers shift after each removal, so the selection is read anew every time. With rows 2
  // and 5 selected, removing 2 turns 5 into 4, and the next round finds it there.
  for (std::vector<int> selected = list.selectedRows(); !selected.empty();
       selected = list.selectedRows())
    removeRow(selected.front());
  updateCommandStates();
}

void MainWindow::removeRow(int row) {
  appkit::ListView list = groupList();
  // The address must be fetched before the row goes, and the object is freed only after it, so
  // that no row points to freed memory.
  const auto* data = reinterpret_cast<const GroupConfig*>(list.rowData(row));
  list.remove(row);
  groups_.erase(std::remove_if(groups_.begin(), groups_.end(),
                               [data](const std::unique_ptr<GroupConfig>& g) { return g.get() == data; }),
                groups_.end());
}

void MainWindow::clearRows() {
  groupList().clear();
  groups_.clear();
}

void MainWindow::properties() {
  const std::vector<int> selected = groupList().selectedRows();
  if (!selected.empty()) openGroupProperties(selected.front());
}

// Changes only the visible cell; saveConfig picks the mark up from there.
void MainWindow::setDisabledText(const char* text) {
  appkit::ListView list = groupList();
  for (int row : list.selectedRows()) list.setText(row, kColDisabled, text);
}

// Builds the popup for the present selection, or an empty menu when nothing is selected or the
// resource cannot be loaded. The caller owns the result.
appkit::Menu MainWindow::contextMenu() const {
  appkit::ListView list = groupList();
  std::vector<std::string> texts;
  for (int row : list.selectedRows()) texts.push_back(list.text(row, kColDisabled));
  if (texts.empty()) return appkit::Menu();
  appkit::Menu menu = appkit::Menu::load(zensetModule(), IDR_GROUP_MENU);
  if (!menu) return menu;
  HMENU popup = menu.popup(0);
  char disable[64] = {};
  GetMenuStringA(menu.handle(), ID_GROUP_DISABLE, disable, sizeof disable, MF_BYCOMMAND);
  const std::vector<int> shape = contextMenuCommands(texts);
  // The commands fitting the selection decide the shape: if Disable leads, it replaces the first
  // item; if there are four commands, it is inserted as the second; otherwise the popup stays as
  // loaded.
  if (shape.front() == ID_GROUP_DISABLE) {
    ModifyMenuA(popup, 0, MF_BYPOSITION | MF_STRING, ID_GROUP_DISABLE, disable);
  } else if (shape.size() == 4) {
    InsertMenuA(popup, 1, MF_BYPOSITION | MF_STRING, ID_GROUP_DISABLE, disable);
  }
  appkit::enableItem(popup, ID_GROUP_PROPERTIES, texts.size() == 1);
  appkit::enableItem(popup, ID_GROUP_REMOVE, true);
  // The shown popup only: the menu holding it is destroyed with it.
  HMENU shown = popup;
  // RemoveMenu detaches the popup without destroying it, so it outlives the menu it was loaded
  // with.
  RemoveMenu(menu.handle(), 0, MF_BYPOSITION);
  return appkit::Menu(shown);
}

void MainWindow::showContextMenu() {
  appkit::Menu popup = contextMenu();
  if (!popup) return;
  // The position is in screen coordinates. The chosen item comes back to this window as a command
  // and ends in onCommand.
  TrackPopupMenu(popup.handle(), TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON, rightClick_.x,
                 rightClick_.y, 0, hwnd(), nullptr);
}

void MainWindow::headerClicked(int column) {
  // The direction depends on the column sorted so far, so sortColumn_ may change only after this
  // call.
  sortDescending_ = sortDescendingAfterClick(column, sortColumn_, sortDescending_);
  sortColumn_ = column;
  sortRows();
}

void MainWindow::sortRows() {
  appkit::ListView list = groupList();
  // The comparison receives row data, not row numbers, so the texts are collected beforehand under
  // that data. This relies on each row having its own GroupConfig address.
  std::map<LPARAM, std::string> keys;
  for (int row = 0; row < list.rowCount(); ++row) keys[list.rowData(row)] = list.text(row, sortColumn_);
  const int column = sortColumn_;
  const bool descending = sortDescending_;
  list.sort([&](LPARAM a, LPARAM b) {
    const int c = compareColumnTexts(column, keys[a], keys[b]);
    return descending ? -c : c;
  });
}

void MainWindow::onSize(UINT, int, int) {
  if (!laidOut_ || !item(kListId)) return;  // during creation
  RECT outer{};
  GetWindowRect(hwnd(), &outer);
  // Growing from 600 to 620 pixels wide gives dx 20: the list's right edge and the controls to be
  // moved all shift by 20.
  const int dx = (outer.right - outer.left) - lastWidth_;
  const int dy = (outer.bottom - outer.top) - lastHeight_;
  lastWidth_ = outer.right - outer.left;
  lastHeight_ = outer.bottom - outer.top;

  // The edges are kept in fields rather than read from the control: a list squeezed to no size
  // would otherwise forget where its edge belongs when the window grows again.
  listRight_ += dx;
  listBottom_ += dy;
  const RECT list = childRect(hwnd(), item(kListId));
  SetWindowPos(item(kListId), nullptr, 0, 0, listRight_ - list.left, listBottom_ - list.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

  // These three buttons take the vertical step from halfStep, the others the full dy. The carry
  // goes into the next call, so a remainder is not lost over many small resizes.
  const HalfStep half = halfStep(dy, carry_);
  carry_ = half.carry;
  for (int id : {IDC_MAIN_ADD, IDC_MAIN_REMOVE, IDC_MAIN_PROPERTIES}) moveBy(id, dx, half.down);
  for (int id : {IDC_MAIN_SETTINGS, IDC_MAIN_CLOSE, IDC_MAIN_USER_LABEL, IDC_MAIN_USER}) moveBy(id, dx, dy);
  for (int id : {IDC_MAIN_CLOSE, IDC_MAIN_REMOVE, IDC_MAIN_PROPERTIES, IDC_MAIN_USER_LABEL, IDC_MAIN_USER})
    InvalidateRect(item(id), nullptr, TRUE);
}

void MainWindow::moveBy(int id, int dx, int dy) {
  HWND control = item(id);
  const RECT r = childRect(hwnd(), control);
  SetWindowPos(control, nullptr, r.left + dx, r.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  InvalidateRect(control, nullptr, FALSE);
}

bool MainWindow::onSysCommand(WPARAM command) {
  // The system uses the low four bits of the command itself, so they are masked off: 0xF012
  // compares as 0xF010.
  if ((command & 0xFFF0) != IDM_ABOUTBOX) return false;
  about();
  return true;
}

bool MainWindow::onMessage(UINT msg, WPARAM, LPARAM, INT_PTR& result) {
  if (msg == WM_QUERYDRAGICON) {
    result = reinterpret_cast<INT_PTR>(icon_);
    return true;
  }
  if (msg == WM_PAINT && IsIconic(hwnd())) {
    // The minimised picture: the icon centred on its erased background.
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd(), &ps);
    SendMessageA(hwnd(), WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    RECT client{};
    GetClientRect(hwnd(), &client);
    // Half of the free space, rounded up: a client width of 37 with a 32 pixel icon gives (37 - 32
    // + 1) / 2 = 3.
    const int x = (client.right - GetSystemMetrics(SM_CXICON) + 1) / 2;
    const int y = (client.bottom - GetSystemMetrics(SM_CYICON) + 1) / 2;
    DrawIcon(dc, x, y, icon_);
    EndPaint(hwnd(), &ps);
    result = 0;
    return true;
  }
  return false;
}

void MainWindow::about() {
  AboutDialog dialog;
  dialog.runModal(hwnd());
}

void MainWindow::readme() {
  const std::string path = place_.programFolder + "Readme.txt";
  ShellExecuteA(hwnd(), "open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void MainWindow::addUser() {
  InstallUsersDialog dialog(place_, aide_);
  // Cleared first, so that leaving the dialog with Cancel or Esc moves no focus.
  closeOnActivation_ = false;
  // Set before the dialog ends: ending it activates this window again at once, and that
  // activation is where the dialog manager gives back the control it saved.
  dialog.onAccepted = [this] { closeOnActivation_ = true; };
  dialog.runModal(hwnd());
  // Still set while active: the window was active already when the dialog ended, and no
  // activation comes; the focus moves now. Not active (the user is elsewhere): the next
  // activation moves it.
  if (closeOnActivation_ && GetActiveWindow() == hwnd()) {
    // Reset before the focus moves, so that a later activation does not move it again.
    closeOnActivation_ = false;
    focusClose();
  }
}

// The window procedure around the dialog manager's: on the activation after Add User's OK,
// the dialog manager first gives the focus back to the control it saved when the window was
// left (and forgets it), then "&Close" takes it, all within that one message.
LRESULT CALLBACK MainWindow::afterDefault(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id,
                                          DWORD_PTR self) {
  // The rest of the chain runs first, and its result is returned unchanged.
  const LRESULT result = DefSubclassProc(hwnd, msg, wp, lp);
  auto* window = reinterpret_cast<MainWindow*>(self);
  // The high word of wParam is nonzero for a minimised window; the flag then stays set for the
  // activation that follows restoring.
  if (msg == WM_ACTIVATE && LOWORD(wp) != WA_INACTIVE && !HIWORD(wp) && window->closeOnActivation_) {
    window->closeOnActivation_ = false;
    window->focusClose();
  }
  if (msg == WM_NCDESTROY) RemoveWindowSubclass(hwnd, &MainWindow::afterDefault, id);
  return result;
}

// WM_NEXTDLGCTL also updates the default button, which a bare SetFocus would not.
void MainWindow::focusClose() {
  // The focus control of the window, as a Tab to it would make it.
  SendMessageA(hwnd(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(item(IDC_MAIN_CLOSE)), TRUE);
}

// The selector already shows the new user when this runs, while currentUser_ still names the one
// being left, so saving must come before it is replaced.
void MainWindow::switchUser() {
  // The user being left keeps the edits; a failed save loses them and the switch goes on.
  const std::string leaving = userConfigPathFor(currentUser_, false);
  if (!saveConfig(leaving)) warn(writingError(leaving), kBoxErrorCaption);
  // Must come before loadConfig, which discards the rules in memory when it loads the new user's.
  saveFilters();
  clearRows();
  currentUser_ = selectedUserText();
  // The server and identity values stay until the new user's file sets them.
  configPath_ = userConfigPathFor(currentUser_, true);
  loadConfig(kBoxErrorCaption);
  updateCommandStates();
}

// The child controls still exist during WM_DESTROY, so the list and the selector can be read here
// for the last time.
void MainWindow::onDestroy() {
  currentUser_ = selectedUserText();
  std::string path = place_.programFolder + "zn.dat";
  if (IsWindowEnabled(item(IDC_MAIN_USER))) path = userConfigPathFor(currentUser_, false);
  configPath_ = path;
  if (!saveConfig(path)) {
    // The window state is written only after the configuration was saved, so these two steps show
    // at most one box between them. The filters are saved in either case.
    warn(writingError(path), kBoxErrorCaption);
  } else if (!saveWindowState()) {
    warn(writingError(windowStatePath_), kBoxErrorCaption);
  }
  saveFilters();
  clearRows();
}

}  // namespace zn
