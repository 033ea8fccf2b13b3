/*
 * Edits one newsgroup on a pending copy and brings it into the list when OK passes the checks. The
 * constructors fill the copy, from the user's server for a new group or from the row's texts and
 * GroupConfig for an existing one, and onInitDialog shows it. While the dialog is open, a few
 * clicks and the server dialog change the copy directly; the other fields are read in onOk.
 * Cancelling therefore leaves the row and its group as they were.
 */
#include "desktop/newsgroup_properties_dialog_win.h"

#include <utility>
#include <vector>

#include "desktop/newsgroup_list.h"
#include "desktop/settings_dialog_win.h"
#include "resources/desktop/properties_ids.h"

namespace zn {
namespace {

constexpr char kAddTitle[] = "Add Newsgroup";
constexpr char kEditTitle[] = "Properties";

// What "Disable" turns off; "bytes", OK and Cancel stay on.
const int kDisabledWithGroup[] = {
    IDC_PROP_NAME,        IDC_PROP_MAX_MESSAGES,   IDC_PROP_MAX_SIZE,   IDC_PROP_NAME_LABEL,
    IDC_PROP_MESSAGES_LABEL, IDC_PROP_SIZE_LABEL,  IDC_PROP_NEW_ONLY,   IDC_PROP_LEAVE_OLD,
    IDC_PROP_BY_SUBJECT,  IDC_PROP_SORT_BOX,       IDC_PROP_NEW_TO_OLD, IDC_PROP_OLD_TO_NEW,
    IDC_PROP_USE_ALTERNATE, IDC_PROP_SERVER};

std::vector<std::string> rowTexts(const appkit::ListView& list, int row) {
  std::vector<std::string> texts;
  for (int column = 0; column < kGroupColumnCount; ++column) texts.push_back(list.text(row, column));
  return texts;
}

}  // namespace

NewsgroupPropertiesDialog::NewsgroupPropertiesDialog(NewsgroupListHost& host)
    : appkit::Dialog(GetModuleHandleA(nullptr), IDD_NEWSGROUP_PROPERTIES),
      host_(host),
      list_(host.groupListControl()),
      pending_(pendingForAdd(host.userServer())) {}

// The row index is kept until OK, so the rows must not be reordered or removed while the dialog is
// open. A row without data is edited from a default GroupConfig.
NewsgroupPropertiesDialog::NewsgroupPropertiesDialog(NewsgroupListHost& host, int row)
    : appkit::Dialog(GetModuleHandleA(nullptr), IDD_NEWSGROUP_PROPERTIES),
      host_(host),
      list_(host.groupListControl()),
      row_(row) {
  const auto* group = reinterpret_cast<const GroupConfig*>(list_.rowData(row));
  pending_ = pendingForEdit(rowTexts(list_, row), group ? *group : GroupConfig{}, host.userServer());
}

bool NewsgroupPropertiesDialog::checked(int id) const {
  return IsDlgButtonChecked(hwnd(), id) == BST_CHECKED;
}

void NewsgroupPropertiesDialog::check(int id, bool on) {
  CheckDlgButton(hwnd(), id, on ? BST_CHECKED : BST_UNCHECKED);
}

bool NewsgroupPropertiesDialog::onInitDialog() {
  HWND dlg = hwnd();
  SetDlgItemTextA(dlg, IDC_PROP_NAME, pending_.name.c_str());
  check(IDC_PROP_DISABLE, pending_.disabled);
  SetDlgItemTextA(dlg, IDC_PROP_MAX_MESSAGES, std::to_string(pending_.maxMessages).c_str());
  SetDlgItemTextA(dlg, IDC_PROP_MAX_SIZE, std::to_string(pending_.maxSize).c_str());
  check(IDC_PROP_NEW_ONLY, pending_.newOnly);
  check(IDC_PROP_BY_SUBJECT, pending_.bySubject);
  check(IDC_PROP_NEW_TO_OLD, !pending_.oldToNew);
  check(IDC_PROP_OLD_TO_NEW, pending_.oldToNew);
  check(IDC_PROP_USE_ALTERNATE, pending_.useAlternate);
  SendMessageA(item(IDC_PROP_NAME), EM_LIMITTEXT, kMostNameChars, 0);

  EnableWindow(item(IDC_PROP_LEAVE_OLD), pending_.newOnly);
  // The box shows leaveOld only together with newOnly, but pending_ keeps the stored choice for
  // when "new only" is ticked.
  check(IDC_PROP_LEAVE_OLD, pending_.newOnly && pending_.leaveOld);
  EnableWindow(item(IDC_PROP_SERVER), pending_.useAlternate);
  // Runs after the two EnableWindow calls above because a disabled group must override both.
  applyDisableRule();

  SetWindowTextA(dlg, addMode() ? kAddTitle : kEditTitle);
  if (addMode()) {
    SetFocus(item(IDC_PROP_NAME));
    return false;
  }
  return true;  // the first control in tab order
}

// The loop sets all listed controls alike, including the two that depend on their own check boxes,
// so those two are corrected afterwards. "Disable" itself is not in the list; otherwise it could
// not be unticked again.
void NewsgroupPropertiesDialog::applyDisableRule() {
  const bool on = !checked(IDC_PROP_DISABLE);
  for (int id : kDisabledWithGroup) EnableWindow(item(id), on);
  if (on) {
    EnableWindow(item(IDC_PROP_LEAVE_OLD), checked(IDC_PROP_NEW_ONLY));
    EnableWindow(item(IDC_PROP_SERVER), checked(IDC_PROP_USE_ALTERNATE));
  }
}

bool NewsgroupPropertiesDialog::onCommand(int id, int notifyCode, HWND) {
  if (notifyCode != BN_CLICKED) return false;
  switch (id) {
    case IDC_PROP_DISABLE:
      applyDisableRule();
      return true;
    case IDC_PROP_NEW_ONLY: {
      const bool on = checked(IDC_PROP_NEW_ONLY);
      EnableWindow(item(IDC_PROP_LEAVE_OLD), on);
      // Unticking clears the box but not pending_.leaveOld, so ticking "new only" again brings the
      // earlier choice back.
      check(IDC_PROP_LEAVE_OLD, on && pending_.leaveOld);
      return true;
    }
    case IDC_PROP_LEAVE_OLD:
      pending_.leaveOld = checked(IDC_PROP_LEAVE_OLD);
      return true;
    case IDC_PROP_USE_ALTERNATE:
      pending_.useAlternate = checked(IDC_PROP_USE_ALTERNATE);
      EnableWindow(item(IDC_PROP_SERVER), pending_.useAlternate);
      return true;
    case IDC_PROP_SERVER:
      openServerSettings();
      return true;
    default:
      return false;
  }
}

void NewsgroupPropertiesDialog::openServerSettings() {
  // OK there overwrites the pending server; nothing reaches the group before OK here.
  SettingsDialog settings(pending_.alternate, dialogItemText(hwnd(), IDC_PROP_NAME));
  settings.runModal(hwnd());
}

void NewsgroupPropertiesDialog::onOk() {
  PropertiesEntries entries;
  entries.name = dialogItemText(hwnd(), IDC_PROP_NAME);
  entries.disabled = checked(IDC_PROP_DISABLE);
  entries.maxMessagesText = dialogItemText(hwnd(), IDC_PROP_MAX_MESSAGES);
  entries.maxSizeText = dialogItemText(hwnd(), IDC_PROP_MAX_SIZE);
  entries.newOnly = checked(IDC_PROP_NEW_ONLY);
  entries.leaveOldChecked = checked(IDC_PROP_LEAVE_OLD);
  entries.bySubject = checked(IDC_PROP_BY_SUBJECT);
  entries.newToOld = checked(IDC_PROP_NEW_TO_OLD);
  entries.oldToNew = checked(IDC_PROP_OLD_TO_NEW);
  entries.useAlternate = checked(IDC_PROP_USE_ALTERNATE);
  // The check works on a copy: after an error the dialog stays open and pending_ still holds its
  // earlier values.
  PendingGroup values = pending_;
  if (auto error = checkProperties(entries, values)) {
    showDialogError(hwnd(), *error);
    return;
  }
  pending_ = values;

  int row = row_;
  const std::vector<std::string> texts = pendingRowTexts(pending_);
  if (addMode()) {
    // The host takes ownership before the row exists, so the pointer stored as row data already
    // has its owner. The row starts with its name alone; the loop below, shared with edit mode,
    // fills the other columns.
    GroupConfig* group = host_.keepGroup(std::make_unique<GroupConfig>(newGroupFrom(pending_)));
    list_.select(-1, false);
    row = list_.insertRow(0, {texts[kColName]}, reinterpret_cast<LPARAM>(group));
    list_.select(row, true);
  } else {
    list_.setText(row, kColName, texts[kColName]);
    if (auto* group = reinterpret_cast<GroupConfig*>(list_.rowData(row))) storePending(pending_, *group);
  }
  for (int column : {kColDisabled, kColLastUpdated, kColMaxMessages, kColMaxSize})
    list_.setText(row, column, texts[column]);
  // Sorting comes last because it can move the row, after which the index in row would point to
  // another newsgroup.
  host_.sortRows();
  end(IDOK);
}

}  // namespace zn
