// Menus: a menu from a module's resources, the state of its items (by command id), a
// context menu that returns the chosen command, an item of a window's system menu.
#pragma once
#include <windows.h>

namespace appkit {

// A menu this program loaded and must destroy; a menu bar given to a window with
// SetMenu belongs to the window, so release() it then.
class Menu {
 public:
  Menu() = default;
  explicit Menu(HMENU menu) : menu_(menu) {}
  ~Menu();
  Menu(Menu&& other) noexcept : menu_(other.release()) {}
  Menu& operator=(Menu&& other) noexcept;
  Menu(const Menu&) = delete;
  Menu& operator=(const Menu&) = delete;

  // The menu resource id of module; an empty Menu when there is none.
  static Menu load(HINSTANCE module, int id);

  HMENU handle() const { return menu_; }
  explicit operator bool() const { return menu_ != nullptr; }
  HMENU release();
  // The drop-down at position (0 first) of a menu bar or a menu holding popups.
  HMENU popup(int position) const { return GetSubMenu(menu_, position); }

 private:
  HMENU menu_ = nullptr;
};

// Item states, by command id (also found in the menu's drop-downs). A disabled item is
// grayed.
void enableItem(HMENU menu, int id, bool enabled);
bool itemEnabled(HMENU menu, int id);
void checkItem(HMENU menu, int id, bool checked);
bool itemChecked(HMENU menu, int id);

// Shows popup at a point in screen coordinates, owned by window, and returns the command
// chosen, 0 when the menu was dismissed. The command is returned, not sent to window.
// A point of (-1, -1) (a context menu asked for from the keyboard) shows it at the
// window's top left corner.
int trackPopup(HMENU popup, HWND window, POINT at);

// Appends a separator and an item to window's system menu. The id must be below 0xF000
// with its four low bits 0: WM_SYSCOMMAND brings it back in its wParam (compare
// wParam & 0xFFF0).
bool appendSystemMenuItem(HWND window, int id, const char* text);

}  // namespace appkit
