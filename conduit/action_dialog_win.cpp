#include "conduit/action_dialog_win.h"

#include <vector>

#include "resources/action_resource.h"

namespace zn {

namespace {

const char kAppPathsKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Zenset.exe";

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

HINSTANCE actionModule() {
  HMODULE module = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                         GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(&actionModule), &module);
  return module;
}

bool HotSyncActionDialog::choose(HotSyncActionChoice& choice) {
  choice_ = &choice;
  const INT_PTR result =
      DialogBoxParamA(actionModule(), MAKEINTRESOURCEA(IDD_HOTSYNC_ACTION), GetActiveWindow(),
                      &HotSyncActionDialog::dialogProc, reinterpret_cast<LPARAM>(this));
  choice_ = nullptr;
  if (result != IDOK) {
    choice.cancel();  // also when the window could not be made
    return false;
  }
  return true;
}

INT_PTR CALLBACK HotSyncActionDialog::dialogProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  // No C++ exception may unwind through the window system.
  try {
    if (msg == WM_INITDIALOG) {
      SetWindowLongPtrA(dlg, DWLP_USER, lp);
      reinterpret_cast<HotSyncActionDialog*>(lp)->onInitDialog(dlg);
      return FALSE;  // the focus was set
    }
    auto* self = reinterpret_cast<HotSyncActionDialog*>(GetWindowLongPtrA(dlg, DWLP_USER));
    if (self == nullptr) return FALSE;
    switch (msg) {
      case WM_COMMAND:
        self->onCommand(dlg, LOWORD(wp), HIWORD(wp));
        return TRUE;
      case WM_CLOSE:  // the close box
        self->onCommand(dlg, IDCANCEL, BN_CLICKED);
        return TRUE;
      default:
        return FALSE;
    }
  } catch (...) {
    return FALSE;
  }
}

void HotSyncActionDialog::onInitDialog(HWND dlg) {
  const int radio = choice_->preselected() == kChoiceDoNothing ? IDC_ACTION_DO_NOTHING
                                                                 : IDC_ACTION_SYNCHRONIZE;
  CheckRadioButton(dlg, IDC_ACTION_DO_NOTHING, IDC_ACTION_SYNCHRONIZE, radio);
  CheckDlgButton(dlg, IDC_ACTION_SET_DEFAULT, BST_UNCHECKED);
  keepRadiosOutOfTabOrder(dlg);
  SetFocus(GetDlgItem(dlg, IDOK));
}

void HotSyncActionDialog::onCommand(HWND dlg, int id, int code) {
  switch (id) {
    case IDC_ACTION_SYNCHRONIZE:
    case IDC_ACTION_DO_NOTHING:
      if (code == BN_CLICKED) {
        choice_->select(id == IDC_ACTION_SYNCHRONIZE ? kChoiceSynchronize : kChoiceDoNothing);
        keepRadiosOutOfTabOrder(dlg);
      }
      break;
    case IDOK:
      choice_->accept(IsDlgButtonChecked(dlg, IDC_ACTION_SET_DEFAULT) == BST_CHECKED);
      EndDialog(dlg, IDOK);
      break;
    case IDCANCEL:
      choice_->cancel();
      EndDialog(dlg, IDCANCEL);
      break;
    case IDC_ACTION_OPTIONS:
      if (code == BN_CLICKED) startZenset();  // the outcome is not reported
      break;
    default:
      break;
  }
}

std::string zensetFolderFromRegistry() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kAppPathsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return std::string();
  }
  std::string folder;
  // Sized by a first query; a value that grows in between is asked for again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExA(key, "Path", nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_SZ) {
      break;
    }
    std::vector<char> buffer(size + 1, '\0');
    DWORD got = size;
    const LONG r = RegQueryValueExA(key, "Path", nullptr, &type,
                                    reinterpret_cast<BYTE*>(buffer.data()), &got);
    if (r == ERROR_MORE_DATA) continue;
    if (r == ERROR_SUCCESS && type == REG_SZ) {
      // The stored bytes need not end in a NUL; the spare byte ends them.
      folder.assign(buffer.data());
    }
    break;
  }
  RegCloseKey(key);
  return folder;
}

bool startZenset() {
  std::string command;
  if (!zensetCommand(zensetFolderFromRegistry(), command)) return false;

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
