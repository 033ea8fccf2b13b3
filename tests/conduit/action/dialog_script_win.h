// Drives the next dialog that the calling thread opens, from inside its own thread: the
// steps run one by one, each after the messages posted by the one before have been
// handled (a marker message posted to the dialog, taken from its queue in turn).
#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace zntest {

class DialogScript {
 public:
  using Step = std::function<void(HWND dlg)>;
  explicit DialogScript(std::vector<Step> steps);
  ~DialogScript();
  DialogScript(const DialogScript&) = delete;
  DialogScript& operator=(const DialogScript&) = delete;

  int stepsRun() const { return next_; }
  bool timedOut() const { return timedOut_; }
  HWND dialog() const { return dlg_; }

  // Helpers for the steps: a click on a control, a key to the focused control.
  static void click(HWND dlg, int id);
  static void key(HWND dlg, UINT vk);

 private:
  static LRESULT CALLBACK cbtHook(int code, WPARAM wp, LPARAM lp);
  static LRESULT CALLBACK subclassProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  void attach(HWND dlg);
  void start();

  std::vector<Step> steps_;
  int next_ = 0;
  bool timedOut_ = false;
  bool started_ = false;
  HWND dlg_ = nullptr;
  HHOOK hook_ = nullptr;
  WNDPROC oldProc_ = nullptr;
};

// The class name of a window ("#32770" for dialogs, "Button", ...).
std::string windowClass(HWND hwnd);
std::string windowText(HWND hwnd);

// Saves the dialog's image (window area) as a 24-bit BMP file.
bool saveWindowBitmap(HWND hwnd, const std::string& path);

}  // namespace zntest
