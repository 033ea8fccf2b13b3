// Plays every dialog that the calling thread opens, message boxes included, each with the
// next scene of steps (WindowScript), in the order the dialogs become active, and notes
// what each one showed. A dialog beyond the last scene is noted as unexpected and ended
// with IDABORT.
#pragma once
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/win/window_script.h"

namespace zntest {

// What a dialog showed when it became active.
struct SeenDialog {
  std::string caption;
  std::vector<std::string> texts;    // its static texts, in child order
  std::vector<std::string> buttons;  // its shown buttons' texts, in child order
  std::vector<int> buttonIds;        // and their ids
  HICON icon = nullptr;              // the picture of an icon control (a box's icon)
  LONG style = 0;
  LONG exStyle = 0;
  bool unexpected = false;
  // The one text of a message box.
  std::string text() const { return texts.empty() ? std::string() : texts.front(); }
};

class DialogSequence {
 public:
  using Scene = std::vector<WindowScript::Step>;
  explicit DialogSequence(std::vector<Scene> scenes);
  ~DialogSequence();
  DialogSequence(const DialogSequence&) = delete;
  DialogSequence& operator=(const DialogSequence&) = delete;

  const std::vector<SeenDialog>& seen() const { return seen_; }
  std::vector<std::string> captions() const;
  // Every scene's steps ran, no dialog was unexpected and no script stalled.
  bool playedThrough() const;

 private:
  static LRESULT CALLBACK cbtHook(int code, WPARAM wp, LPARAM lp);
  void onActivate(HWND dlg);

  std::vector<Scene> scenes_;
  std::vector<std::unique_ptr<WindowScript>> scripts_;
  std::vector<HWND> played_;
  std::vector<SeenDialog> seen_;
  HHOOK hook_ = nullptr;
};

// A message box's warning icon, as the window system gives it.
HICON warningIcon();

}  // namespace zntest
