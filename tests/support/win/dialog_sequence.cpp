/*
 * Watches one thread for dialogs through a CBT hook and gives each new one a WindowScript with the
 * next scene. The hook finds the sequence through a thread-local pointer; onActivate then skips a
 * dialog it has already met, notes what it shows and starts its script. The lists of scripts and
 * seen dialogs grow together, so one index means the same dialog in both, and playedThrough relies
 * on that.
 */
#include "tests/support/win/dialog_sequence.h"

#include <algorithm>

namespace zntest {

namespace {

// The hook procedure is static and is passed no object, so it reaches the sequence through this
// pointer.
thread_local DialogSequence* current = nullptr;

SeenDialog describe(HWND dlg) {
  SeenDialog d;
  d.caption = windowText(dlg);
  d.style = GetWindowLongA(dlg, GWL_STYLE);
  d.exStyle = GetWindowLongA(dlg, GWL_EXSTYLE);
  for (HWND c = GetWindow(dlg, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
    const std::string cls = windowClass(c);
    const LONG style = GetWindowLongA(c, GWL_STYLE);
    // Hidden static controls are listed, but hidden buttons are not. Check boxes and group boxes
    // have the class Button too and count as buttons.
    if (_stricmp(cls.c_str(), "Static") == 0) {
      const LONG type = style & SS_TYPEMASK;
      if (type == SS_ICON) {
        d.icon = reinterpret_cast<HICON>(SendMessageA(c, STM_GETICON, 0, 0));
      } else if (type != SS_BITMAP) {
        d.texts.push_back(windowText(c));
      }
    } else if (_stricmp(cls.c_str(), "Button") == 0 && (style & WS_VISIBLE) != 0) {
      d.buttons.push_back(windowText(c));
      d.buttonIds.push_back(GetDlgCtrlID(c));
    }
  }
  return d;
}

}  // namespace

DialogSequence::DialogSequence(std::vector<Scene> scenes) : scenes_(std::move(scenes)) {
  current = this;
  hook_ = SetWindowsHookExA(WH_CBT, &DialogSequence::cbtHook, nullptr, GetCurrentThreadId());
}

DialogSequence::~DialogSequence() {
  if (hook_ != nullptr) UnhookWindowsHookEx(hook_);
  // A later sequence on this thread may have taken the pointer over; it is left alone then.
  if (current == this) current = nullptr;
}

LRESULT CALLBACK DialogSequence::cbtHook(int code, WPARAM wp, LPARAM lp) {
  if (code == HCBT_ACTIVATE && current != nullptr) {
    HWND hwnd = reinterpret_cast<HWND>(wp);
    if (windowClass(hwnd) == "#32770") current->onActivate(hwnd);
  }
  return CallNextHookEx(nullptr, code, wp, lp);
}

void DialogSequence::onActivate(HWND dlg) {
  // A dialog becomes active again when the one it owned closes: it keeps its scene.
  if (std::find(played_.begin(), played_.end(), dlg) != played_.end()) return;
  played_.push_back(dlg);
  SeenDialog d = describe(dlg);
  // There is one script for each dialog met so far: with two scenes, the third dialog gets index 2
  // and is unexpected.
  const size_t index = scripts_.size();
  Scene scene;
  if (index < scenes_.size()) {
    scene = scenes_[index];
  } else {
    d.unexpected = true;
    scene = {[](HWND w) { EndDialog(w, IDABORT); }};
  }
  seen_.push_back(d);
  auto script = std::make_unique<WindowScript>(std::move(scene));
  // Modal or not (a main window runs its own loop): a stalled window is ended either way.
  script->onTimeout = [](HWND w) {
    EndDialog(w, IDABORT);
    PostMessageA(w, WM_CLOSE, 0, 0);
  };
  script->play(dlg);
  scripts_.push_back(std::move(script));
}

std::vector<std::string> DialogSequence::captions() const {
  std::vector<std::string> out;
  for (const SeenDialog& d : seen_) out.push_back(d.caption);
  return out;
}

bool DialogSequence::playedThrough() const {
  if (scripts_.size() != scenes_.size()) return false;
  for (size_t i = 0; i < scripts_.size(); ++i) {
    if (seen_[i].unexpected || scripts_[i]->timedOut()) return false;
    // A dialog that closed after two of its three steps fails here, though nothing timed out.
    if (scripts_[i]->stepsRun() != static_cast<int>(scenes_[i].size())) return false;
  }
  return true;
}

HICON warningIcon() { return LoadIconA(nullptr, IDI_WARNING); }

}  // namespace zntest
