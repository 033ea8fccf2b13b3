// The server and identity settings dialog (template 134). Bound to the caller's values,
// it writes them back only on OK after every check passed; Cancel writes nothing.
#pragma once
#include <windows.h>

#include <string>

#include "desktop/dialog_rules.h"
#include "lib/appkit/dialog.h"
#include "lib/appkit/tabs.h"
#include "lib/userconfig/userconfig.h"

namespace zn {

class SettingsDialog : public appkit::Dialog {
 public:
  enum Mode { UserSettingsMode, AlternateServerMode };

  // The user's server, login and identity, with the pages "Server" and "Identity".
  explicit SettingsDialog(UserConfig& user);
  // A newsgroup's own server and login, without tabs, titled with title.
  SettingsDialog(ServerLogin& alternate, const std::string& title);

  Mode mode() const { return user_ ? UserSettingsMode : AlternateServerMode; }

 protected:
  bool onInitDialog() override;
  void onOk() override;
  bool onCommand(int id, int notifyCode, HWND control) override;
  bool onNotify(int id, NMHDR* header, INT_PTR& result) override;

 private:
  void applyLoginRule();
  std::string fieldText(int id) const;
  bool checked(int id) const;

  UserConfig* user_ = nullptr;
  ServerLogin* alternate_ = nullptr;
  std::string title_;
  ServerLogin login_;
  std::string realName_;
  std::string email_;
  appkit::Tabs tabs_;
};

// A dialog's text field as it holds it.
std::string dialogItemText(HWND dlg, int id);
// A box owned by the dialog: "Error", a warning icon, OK.
void showDialogError(HWND dlg, const std::string& text);

}  // namespace zn
