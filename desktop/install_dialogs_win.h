// The installation's windows: the users dialog (template 136), the confirmation
// (template 137), and the boxes, all owned by a window of the program.
#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "desktop/install_offer.h"
#include "lib/appkit/dialog.h"

namespace zn {

// "Installing Zennet PRC": the handheld users in a sorted list, several highlighted; OK
// queues for them (queueForUsers) and ends with IDOK, Esc ends with IDCANCEL.
class InstallUsersDialog : public appkit::Dialog {
 public:
  InstallUsersDialog(const InstallPlace& place, InstallAide& aide);

  // The highlighted entries in list order, at most `most` of them.
  std::vector<std::string> highlighted(size_t most) const;

  // Called once OK has done its work (its boxes are closed), just before the dialog ends
  // with IDOK and its owner is activated again.
  std::function<void()> onAccepted;

 protected:
  bool onInitDialog() override;
  void onOk() override;

 private:
  InstallPlace place_;
  InstallAide& aide_;
};

// "Users Succesfully Installed"; OK closes it.
class UsersInstalledDialog : public appkit::Dialog {
 public:
  UsersInstalledDialog();
};

// The installation's boxes and dialogs, owned by owner.
class WindowInstallUi : public InstallUi {
 public:
  WindowInstallUi(HWND owner, const InstallPlace& place, InstallAide& aide)
      : owner_(owner), place_(place), aide_(aide) {}
  void warning(const std::string& text, const std::string& caption) override;
  void showInstalled() override;
  bool chooseUsers() override;

 private:
  HWND owner_;
  InstallPlace place_;
  InstallAide& aide_;
};

// The program's place: its folder and title.
InstallPlace programPlace();

}  // namespace zn
