/*
 * Edits a server login in one of two modes: the user's own settings, with Server and Identity
 * tabs, or a newsgroup's alternate server, with the tabs hidden and the caller's title. The
 * constructors copy the values into members and remember the target's address. The controls are
 * filled from the copies, and onOk reads them back, checks them and writes to the target.
 */
#include "desktop/settings_dialog_win.h"

#include <commctrl.h>

#include <string>
#include <vector>

#include "resources/desktop/settings_ids.h"

namespace zn {
namespace {

const int kServerPage[] = {IDC_SET_SERVER_LABEL, IDC_SET_SERVER,          IDC_SET_PORT_LABEL,
                           IDC_SET_PORT,         IDC_SET_LOGIN,           IDC_SET_USER_NAME,
                           IDC_SET_PASSWORD,     IDC_SET_USER_NAME_LABEL, IDC_SET_PASSWORD_LABEL};
// Both modes hide these controls at start, so a control added to the identity page must be listed
// here too.
const int kIdentityPage[] = {IDC_SET_REAL_NAME_LABEL, IDC_SET_REAL_NAME, IDC_SET_EMAIL_LABEL,
                             IDC_SET_EMAIL};

}  // namespace

std::string dialogItemText(HWND dlg, int id) {
  HWND field = GetDlgItem(dlg, id);
  const int length = GetWindowTextLengthA(field);
  // The extra character is room for the terminator GetWindowTextA writes. The resize then cuts the
  // text to what was really copied, since the length asked for beforehand may be too large; an
  // empty field gives an empty string.
  std::string text(size_t(length) + 1, '\0');
  const int got = GetWindowTextA(field, &text[0], length + 1);
  text.resize(size_t(got > 0 ? got : 0));
  return text;
}

void showDialogError(HWND dlg, const std::string& text) {
  MessageBoxA(dlg, text.c_str(), kErrorCaption, MB_OK | MB_ICONWARNING);
}

SettingsDialog::SettingsDialog(UserConfig& user)
    : appkit::Dialog(GetModuleHandleA(nullptr), IDD_SETTINGS),
      user_(&user),
      login_(serverLoginOf(user)),
      realName_(user.realName),
      email_(user.email) {}

// Keeps a pointer to alternate, which must outlive the dialog; the fields work on the copy in
// login_ until OK.
SettingsDialog::SettingsDialog(ServerLogin& alternate, const std::string& title)
    : appkit::Dialog(GetModuleHandleA(nullptr), IDD_SETTINGS),
      alternate_(&alternate),
      title_(title),
      login_(alternate) {}

std::string SettingsDialog::fieldText(int id) const { return dialogItemText(hwnd(), id); }

bool SettingsDialog::checked(int id) const {
  return IsDlgButtonChecked(hwnd(), id) == BST_CHECKED;
}

bool SettingsDialog::onInitDialog() {
  HWND dlg = hwnd();
  SetDlgItemTextA(dlg, IDC_SET_PORT, std::to_string(login_.port).c_str());
  SetDlgItemTextA(dlg, IDC_SET_SERVER, login_.server.c_str());
  SendMessageA(item(IDC_SET_SERVER), EM_LIMITTEXT, kMostNameChars, 0);
  CheckDlgButton(dlg, IDC_SET_LOGIN, login_.authRequired ? BST_CHECKED : BST_UNCHECKED);
  SetDlgItemTextA(dlg, IDC_SET_PASSWORD, login_.password.c_str());
  SetDlgItemTextA(dlg, IDC_SET_USER_NAME, login_.userName.c_str());
  SetDlgItemTextA(dlg, IDC_SET_EMAIL, email_.c_str());
  SetDlgItemTextA(dlg, IDC_SET_REAL_NAME, realName_.c_str());

  tabs_ = appkit::Tabs(item(IDC_SET_TABS));
  if (mode() == UserSettingsMode) {
    std::vector<HWND> server, identity;
    for (int id : kServerPage) server.push_back(item(id));
    for (int id : kIdentityPage) identity.push_back(item(id));
    tabs_.addTab("Server", server);
    tabs_.addTab("Identity", identity);
    tabs_.select(0);
  } else {
    ShowWindow(tabs_.hwnd(), SW_HIDE);
    SetWindowTextA(dlg, title_.c_str());
  }
  for (int id : kIdentityPage) ShowWindow(item(id), SW_HIDE);
  applyLoginRule();
  SetFocus(item(IDC_SET_SERVER));
  return false;
}

// Disabling leaves the texts in place, so ticking the box again finds the name and password still
// there, and onOk reads them either way.
void SettingsDialog::applyLoginRule() {
  const bool login = checked(IDC_SET_LOGIN);
  for (int id : {IDC_SET_USER_NAME, IDC_SET_PASSWORD, IDC_SET_USER_NAME_LABEL, IDC_SET_PASSWORD_LABEL})
    EnableWindow(item(id), login);
}

bool SettingsDialog::onCommand(int id, int notifyCode, HWND) {
  if (id == IDC_SET_LOGIN && notifyCode == BN_CLICKED) {
    applyLoginRule();
    return true;
  }
  return false;
}

bool SettingsDialog::onNotify(int id, NMHDR* header, INT_PTR& result) {
  if (id != IDC_SET_TABS || header->code != TCN_SELCHANGE) return false;
  // TCN_SELCHANGE arrives after the selection has moved, so the current tab is already the new
  // one.
  tabs_.showCurrent();
  result = 0;
  return true;
}

void SettingsDialog::onOk() {
  SettingsEntries entries;
  entries.portText = fieldText(IDC_SET_PORT);
  entries.server = fieldText(IDC_SET_SERVER);
  entries.authRequired = checked(IDC_SET_LOGIN);
  entries.password = fieldText(IDC_SET_PASSWORD);
  entries.userName = fieldText(IDC_SET_USER_NAME);
  entries.email = fieldText(IDC_SET_EMAIL);
  entries.realName = fieldText(IDC_SET_REAL_NAME);
  entries.withIdentity = mode() == UserSettingsMode;
  const SettingsResult result = checkSettings(entries);
  // Nothing has been stored yet at this point: an error keeps the dialog open with the target
  // unchanged, and the values are written only once all have passed.
  if (!result.error.empty()) {
    showDialogError(hwnd(), result.error);
    return;
  }
  // One of the two pointers is set, depending on the constructor. An alternate server has no
  // identity values to store.
  if (user_) {
    storeServerLogin(result.login, *user_);
    user_->realName = result.realName;
    user_->email = result.email;
  } else {
    *alternate_ = result.login;
  }
  end(IDOK);
}

}  // namespace zn
