// The newsgroup properties dialog (template 132): "Add Newsgroup" for a new row of the
// main window's newsgroup list, "Properties" for one row. On OK, after every check
// passed, it writes the row and its GroupConfig itself and has the list re-sorted.
#pragma once
#include <windows.h>

#include <memory>
#include <string>

#include "desktop/dialog_rules.h"
#include "lib/appkit/dialog.h"
#include "lib/appkit/list_view.h"
#include "lib/userconfig/userconfig.h"

namespace zn {

// What the dialog needs of the window that holds the list.
class NewsgroupListHost {
 public:
  virtual ~NewsgroupListHost() = default;
  // The list view whose rows show the newsgroups, each with its GroupConfig as row data.
  virtual HWND groupListControl() = 0;
  // The user's own server and login as the window holds them now.
  virtual ServerLogin userServer() = 0;
  // Takes a new row's GroupConfig; the pointer is the row's data while the row lives.
  virtual GroupConfig* keepGroup(std::unique_ptr<GroupConfig> group) = 0;
  // Orders the rows by the current sort column and direction.
  virtual void sortRows() = 0;
};

class NewsgroupPropertiesDialog : public appkit::Dialog {
 public:
  // Add mode.
  explicit NewsgroupPropertiesDialog(NewsgroupListHost& host);
  // Edit mode, for the row at this index.
  NewsgroupPropertiesDialog(NewsgroupListHost& host, int row);

  bool addMode() const { return row_ < 0; }

 protected:
  bool onInitDialog() override;
  void onOk() override;
  bool onCommand(int id, int notifyCode, HWND control) override;

 private:
  bool checked(int id) const;
  void check(int id, bool on);
  // "Disable" and the controls it turns off, with the two that follow their check boxes.
  void applyDisableRule();
  void openServerSettings();

  NewsgroupListHost& host_;
  appkit::ListView list_;
  int row_ = -1;
  PendingGroup pending_;
};

}  // namespace zn
