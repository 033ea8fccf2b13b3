// A tab control of a dialog and the windows of each of its pages: the controls that sit
// on a page, or a child dialog standing for it. Only the current page's windows are
// shown. The dialog keeps this object beside its window and calls showCurrent() when the
// control reports TCN_SELCHANGE.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace appkit {

class Tabs {
 public:
  explicit Tabs(HWND control = nullptr) : hwnd_(control) {}

  HWND hwnd() const { return hwnd_; }

  // Appends a tab with the windows of its page; returns its index, -1 on failure.
  int addTab(const std::string& text, std::vector<HWND> page = {});
  // Adds a window to a page.
  void addToPage(int index, HWND window);
  int count() const;
  // The selected tab, -1 when none.
  int current() const;
  // Selects a tab and shows its page (the control sends no TCN_SELCHANGE for this).
  void select(int index);
  // Shows the windows of the current page and hides those of the others.
  void showCurrent();
  // The area under the tabs, in the client coordinates of the control's parent: where a
  // child dialog standing for a page goes.
  RECT pageArea() const;

 private:
  HWND hwnd_;
  std::vector<std::vector<HWND>> pages_;
};

}  // namespace appkit
