/*
 * Keeps one list of windows for each page, at the same index as the control's tab, and asks the
 * control itself for the count and the selection. Windows are only recorded when added; their
 * visibility changes when showCurrent() runs.
 */
#include "lib/appkit/tabs.h"

#include <commctrl.h>

namespace appkit {

int Tabs::addTab(const std::string& text, std::vector<HWND> page) {
  TCITEMA item = {};
  item.mask = TCIF_TEXT;
  item.pszText = const_cast<char*>(text.c_str());
  const int index =
      int(SendMessageA(hwnd_, TCM_INSERTITEMA, count(), reinterpret_cast<LPARAM>(&item)));
  if (index < 0) return -1;
  // A tab added without windows still gets its empty entry, which keeps pages_ in step with the
  // tab indexes.
  if (pages_.size() <= size_t(index)) pages_.resize(index + 1);
  pages_[index] = std::move(page);
  return index;
}

void Tabs::addToPage(int index, HWND window) {
  if (index < 0) return;
  if (pages_.size() <= size_t(index)) pages_.resize(index + 1);
  pages_[index].push_back(window);
}

int Tabs::count() const { return int(SendMessageA(hwnd_, TCM_GETITEMCOUNT, 0, 0)); }

int Tabs::current() const { return int(SendMessageA(hwnd_, TCM_GETCURSEL, 0, 0)); }

void Tabs::select(int index) {
  SendMessageA(hwnd_, TCM_SETCURSEL, index, 0);
  // Must follow TCM_SETCURSEL, because showCurrent() reads the selection back from the control.
  showCurrent();
}

void Tabs::showCurrent() {
  const int shown = current();
  // Hide first, so that two pages are never shown together.
  for (size_t page = 0; page < pages_.size(); ++page) {
    if (int(page) == shown) continue;
    for (HWND window : pages_[page]) ShowWindow(window, SW_HIDE);
  }
  if (shown >= 0 && size_t(shown) < pages_.size()) {
    for (HWND window : pages_[shown]) ShowWindow(window, SW_SHOW);
  }
}

RECT Tabs::pageArea() const {
  RECT area = {};
  GetWindowRect(hwnd_, &area);
  SendMessageA(hwnd_, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
  // The rectangle is in screen coordinates until here; its two corners are mapped as two points.
  MapWindowPoints(nullptr, GetParent(hwnd_), reinterpret_cast<POINT*>(&area), 2);
  return area;
}

}  // namespace appkit
