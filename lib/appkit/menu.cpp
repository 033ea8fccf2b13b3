/*
 * Gives a menu handle a single owner: a move takes it over, release() gives it up, and the
 * destructor destroys what is still held. The free functions work on plain handles, whoever owns
 * them.
 */
#include "lib/appkit/menu.h"

namespace appkit {

Menu::~Menu() {
  if (menu_) DestroyMenu(menu_);
}

Menu& Menu::operator=(Menu&& other) noexcept {
  if (this != &other) {
    if (menu_) DestroyMenu(menu_);
    // release() empties other, so the handle is not destroyed twice.
    menu_ = other.release();
  }
  return *this;
}

Menu Menu::load(HINSTANCE module, int id) { return Menu(LoadMenuA(module, MAKEINTRESOURCEA(id))); }

HMENU Menu::release() {
  HMENU menu = menu_;
  menu_ = nullptr;
  return menu;
}

void enableItem(HMENU menu, int id, bool enabled) {
  EnableMenuItem(menu, id, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
}

bool itemEnabled(HMENU menu, int id) {
  const UINT state = GetMenuState(menu, id, MF_BYCOMMAND);
  return state != UINT(-1) && !(state & (MF_GRAYED | MF_DISABLED));
}

void checkItem(HMENU menu, int id, bool checked) {
  CheckMenuItem(menu, id, MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
}

bool itemChecked(HMENU menu, int id) {
  const UINT state = GetMenuState(menu, id, MF_BYCOMMAND);
  // A missing item gives UINT(-1), whose bits are all set and would otherwise pass as checked.
  return state != UINT(-1) && (state & MF_CHECKED);
}

int trackPopup(HMENU popup, HWND window, POINT at) {
  if (at.x == -1 && at.y == -1) {
    RECT r = {};
    GetWindowRect(window, &r);
    at = POINT{r.left, r.top};
  }
  // A click outside the menu closes it only when its owner is the foreground window.
  SetForegroundWindow(window);
  return int(TrackPopupMenu(popup, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, at.x, at.y, 0,
                            window, nullptr));
}

bool appendSystemMenuItem(HWND window, int id, const char* text) {
  // FALSE asks for the window's own copy to modify; TRUE would reset it to the default menu.
  HMENU system = GetSystemMenu(window, FALSE);
  if (!system) return false;
  return AppendMenuA(system, MF_SEPARATOR, 0, nullptr) &&
         AppendMenuA(system, MF_STRING, UINT_PTR(id), text);
}

}  // namespace appkit
