#include "conduit/action/action_dialog_win.h"

#include <vector>

#include "lib/base/install_names.h"
#include "resources/conduit/action_ids.h"

namespace zn {

namespace {

// Checking a radio button makes the window system put it into the tab order; the
// dialog's keyboard order is OK, Cancel, "Set as default", "Options..." only (the
// radio buttons are reached by their mnemonics).
void keepRadiosOutOfTabOrder(HWND dlg) {
  for (int id : {IDC_ACTION_SYNCHRONIZE, IDC_ACTION_DO_NOTHING}) {
    HWND radio = GetDlgItem(dlg, id);
    const LONG style = GetWindowLongA(radio, GWL_STYLE);
    if (style & WS_TABSTOP) SetWindowLongA(radio, GWL_STYLE, style & ~WS_TABSTOP);
  }
}

}  // namespace

HINSTANCE actionModule() { return appkit::linkingModule(); }

HotSyncActionDialog::HotSyncActionDialog() : appkit::Dialog(actionModule(), IDD_HOTSYNC_ACTION) {}

bool HotSyncActionDialog::choose(HotSyncActionChoice& choice) {
  choice_ = &choice;
  const INT_PTR result = runModal(GetActiveWindow());
  choice_ = nullptr;
  if (result != IDOK) {
    choice.cancel();  // also when the window could not be made
    return false;
  }
  return true;
}

bool HotSyncActionDialog::onInitDialog() {
  const int radio = choice_->preselected() == kChoiceDoNothing ? IDC_ACTION_DO_NOTHING
                                                                 : IDC_ACTION_SYNCHRONIZE;
  CheckRadioButton(hwnd(), IDC_ACTION_DO_NOTHING, IDC_ACTION_SYNCHRONIZE, radio);
  CheckDlgButton(hwnd(), IDC_ACTION_SET_DEFAULT, BST_UNCHECKED);
  keepRadiosOutOfTabOrder(hwnd());
  SetFocus(item(IDOK));
  return false;  // the focus was set
}

void HotSyncActionDialog::onOk() {
  choice_->accept(IsDlgButtonChecked(hwnd(), IDC_ACTION_SET_DEFAULT) == BST_CHECKED);
  end(IDOK);
}

void HotSyncActionDialog::onCancel() {
  choice_->cancel();
  end(IDCANCEL);
}

bool HotSyncActionDialog::onCommand(int id, int notifyCode, HWND) {
  switch (id) {
    case IDC_ACTION_SYNCHRONIZE:
    case IDC_ACTION_DO_NOTHING:
      if (notifyCode == BN_CLICKED) {
        choice_->select(id == IDC_ACTION_SYNCHRONIZE ? kChoiceSynchronize : kChoiceDoNothing);
        keepRadiosOutOfTabOrder(hwnd());
      }
      return true;
    case IDC_ACTION_OPTIONS:
      if (notifyCode == BN_CLICKED) startZenset();  // the outcome is not reported
      return true;
    default:
      return false;
  }
}

bool startZenset() {
  std::string command;
  if (!zensetCommand(installFolderFromRegistry(), command)) return false;

  // The program file is named on its own, so that blanks in the folder cannot make
  // another program start; the command line is the same name quoted.
  std::string commandLine = "\"" + command + "\"";
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(command.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &startup, &process)) {
    return false;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

}  // namespace zn
