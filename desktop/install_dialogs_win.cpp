/*
 * Puts the installation logic on screen: a dialog to pick handheld users, a confirmation and
 * warning boxes. The users dialog fills its list from the aide, and on OK reads the highlighted
 * rows back as text and passes them to queueForUsers. That function reports through a
 * WindowInstallUi owned by the dialog, so its boxes are answered before the dialog ends. The aide
 * is held by reference and must outlive these objects.
 */
#include "desktop/install_dialogs_win.h"

#include "desktop/program_win.h"
#include "desktop/startup.h"
#include "resources/desktop/install_ids.h"
#include "resources/desktop/zenset_ids.h"

namespace zn {

InstallUsersDialog::InstallUsersDialog(const InstallPlace& place, InstallAide& aide)
    : appkit::Dialog(zensetModule(), IDD_INSTALL_USERS), place_(place), aide_(aide) {}

bool InstallUsersDialog::onInitDialog() {
  HINSTANCE module = zensetModule();
  HICON big = LoadIconA(module, MAKEINTRESOURCEA(IDI_ZENSET));
  HICON smallIcon = static_cast<HICON>(LoadImageA(module, MAKEINTRESOURCEA(IDI_ZENSET), IMAGE_ICON,
                                              GetSystemMetrics(SM_CXSMICON),
                                              GetSystemMetrics(SM_CYSMICON), LR_SHARED));
  SendMessageA(hwnd(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
  // LoadImageA gives null when it cannot make the small size; the big icon then stands in.
  SendMessageA(hwnd(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon ? smallIcon : big));

  HWND list = item(IDC_INSTALL_USER_LIST);
  const int32_t count = aide_.userCount();
  for (int32_t i = 0; i < count; ++i) {
    const std::string name = aide_.userName(i);
    SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
  }
  return true;
}

std::vector<std::string> InstallUsersDialog::highlighted(size_t most) const {
  HWND list = item(IDC_INSTALL_USER_LIST);
  std::vector<int> rows(most);
  // The list box writes at most `most` row numbers. LB_ERR is negative, so the loop below then
  // runs zero times.
  const LRESULT n = most == 0 ? 0
                              : SendMessageA(list, LB_GETSELITEMS, WPARAM(most),
                                             reinterpret_cast<LPARAM>(rows.data()));
  std::vector<std::string> names;
  for (LRESULT i = 0; i < n; ++i) {
    const LRESULT len = SendMessageA(list, LB_GETTEXTLEN, WPARAM(rows[size_t(i)]), 0);
    if (len == LB_ERR) continue;
    // LB_GETTEXT also writes a terminator: a name of 3 characters needs 4 bytes and is cut back to
    // 3.
    std::string text(size_t(len) + 1, '\0');
    const LRESULT got = SendMessageA(list, LB_GETTEXT, WPARAM(rows[size_t(i)]),
                                     reinterpret_cast<LPARAM>(&text[0]));
    text.resize(got == LB_ERR ? 0 : size_t(got));
    names.push_back(text);
  }
  return names;
}

void InstallUsersDialog::onOk() {
  // Owned by this dialog rather than by its owner, so the boxes block the dialog while it is still
  // open.
  WindowInstallUi ui(hwnd(), place_, aide_);
  queueForUsers(highlighted(kMostUsersQueued), place_, aide_, ui);
  if (onAccepted) onAccepted();
  end(IDOK);
}

UsersInstalledDialog::UsersInstalledDialog() : appkit::Dialog(zensetModule(), IDD_USERS_INSTALLED) {}

void WindowInstallUi::warning(const std::string& text, const std::string& caption) {
  MessageBoxA(owner_, text.c_str(), caption.c_str(), MB_OK | MB_ICONWARNING);
}

void WindowInstallUi::showInstalled() { UsersInstalledDialog().runModal(owner_); }

bool WindowInstallUi::chooseUsers() {
  return InstallUsersDialog(place_, aide_).runModal(owner_) == IDOK;
}

InstallPlace programPlace() {
  return InstallPlace{programFolder(runningProgramPath()), loadText(IDS_PROGRAM_TITLE)};
}

}  // namespace zn
