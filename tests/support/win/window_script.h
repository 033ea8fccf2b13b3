// Plays steps on a window from inside its own thread: the steps run one by one, each
// after the messages posted by the one before have been handled (a marker message posted
// to the window, taken from its queue in turn, twice). A watchdog timer ends a script
// that stalls, so that a failing test reports instead of hanging.
//
// Either the window's own code hands its messages to handle() and calls start() once it
// is set up, or playNextDialog() attaches the script to the next dialog that the calling
// thread opens.
#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace zntest {

class WindowScript {
 public:
  using Step = std::function<void(HWND window)>;
  explicit WindowScript(std::vector<Step> steps = {});
  ~WindowScript();
  WindowScript(const WindowScript&) = delete;
  WindowScript& operator=(const WindowScript&) = delete;

  // What the watchdog does to a stalled window; by default EndDialog(window, IDABORT).
  std::function<void(HWND window)> onTimeout;

  // Arms the watchdog and posts the first marker. With steps: a fresh run of these steps.
  void start(HWND window);
  void start(HWND window, std::vector<Step> steps);
  // The marker and the watchdog's timer: true when msg was one of them (and handled).
  bool handle(HWND window, UINT msg, WPARAM wp, LPARAM lp);
  // Attaches to the next dialog that this thread opens; the steps start once it shows.
  void playNextDialog();
  // Attaches to a dialog of this thread that is being shown now (found by a hook of the
  // caller's); the steps start once it shows.
  void play(HWND dlg) { attach(dlg); }

  int stepsRun() const { return next_; }
  bool timedOut() const { return timedOut_; }
  HWND window() const { return window_; }

  // Helpers for the steps: a click on a control, a key to the focused control.
  static void click(HWND dlg, int id);
  static void key(HWND dlg, UINT vk);

 private:
  static LRESULT CALLBACK cbtHook(int code, WPARAM wp, LPARAM lp);
  static LRESULT CALLBACK subclassProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  void attach(HWND dlg);
  void detach();

  std::vector<Step> steps_;
  int next_ = 0;
  bool timedOut_ = false;
  bool started_ = false;
  HWND window_ = nullptr;
  HHOOK hook_ = nullptr;
  WNDPROC oldProc_ = nullptr;
};

// A key pressed and released, posted to window.
void postKey(HWND window, UINT vk);
// A left click at a point of a window's client area, posted.
void postClick(HWND window, POINT at);

// The class name of a window ("#32770" for dialogs, "Button", ...).
std::string windowClass(HWND hwnd);
std::string windowText(HWND hwnd);

// Saves the window's image (window area) as a 24-bit BMP file.
bool saveWindowBitmap(HWND hwnd, const std::string& path);

}  // namespace zntest
