// Zenset's main window (template 102, menu 130): the current handheld user's newsgroup
// list and settings. It holds the whole configuration of the user while the program runs:
// the server and identity values as members, the newsgroups as the rows of the list, each
// row owning its GroupConfig, the filter rules as a member. The configuration is read at
// start and on a user switch and written on a switch and when the window is destroyed,
// followed then by the window-state file (placement, column widths, selected user); the
// filter rules (a user's filters.dat) are written with it when they were changed.
#pragma once
#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/install_offer.h"
#include "desktop/newsgroup_list.h"
#include "desktop/newsgroup_properties_dialog_win.h"
#include "lib/appkit/list_view.h"
#include "lib/appkit/main_window.h"
#include "lib/appkit/menu.h"
#include "lib/userconfig/filters.h"
#include "lib/userconfig/userconfig.h"

namespace zn {

class MainWindow : public appkit::MainWindow, public NewsgroupListHost {
 public:
  // windowStatePath empty: the running program's path with ".dat" for its extension.
  MainWindow(const InstallPlace& place, InstallAide& aide, std::string windowStatePath = {});
  ~MainWindow() override;

  // Sorts the rows by the sort column and direction.
  void sortRows() override;
  // What the newsgroup properties dialog uses of the window.
  HWND groupListControl() override { return item(kListId); }
  ServerLogin userServer() override;
  GroupConfig* keepGroup(std::unique_ptr<GroupConfig> group) override;
  // Add, Remove and Properties, buttons and menu items, from the rows and the selection.
  void updateCommandStates();
  // The context menu's popup for the selection as it is now; empty when none is selected.
  appkit::Menu contextMenu() const;

  appkit::ListView groupList() const { return appkit::ListView(item(kListId)); }
  // The server, login and identity values (its groups are unused: the rows hold them).
  UserConfig& settings() { return settings_; }
  const std::string& currentUser() const { return currentUser_; }
  const std::string& configPath() const { return configPath_; }
  // The current user's filter rules as edited, and their file (empty without users).
  const std::vector<FilterRule>& filters() const { return filters_; }
  const std::string& filtersPath() const { return filtersPath_; }
  const std::string& windowStatePath() const { return windowStatePath_; }
  int sortColumn() const { return sortColumn_; }
  bool sortDescending() const { return sortDescending_; }
  int oddPixelCarry() const { return carry_; }
  // Rows whose GroupConfig is alive (each row owns one).
  size_t groupsOwned() const { return groups_.size(); }
  // Inserts a row at the end for group, owning a copy of its options.
  int addGroupRow(const GroupConfig& group);

 protected:
  bool onInitDialog() override;
  bool onCommand(int id, int notifyCode, HWND control) override;
  bool onNotify(int id, NMHDR* header, INT_PTR& result) override;
  void onSize(UINT type, int width, int height) override;
  bool onSysCommand(WPARAM command) override;
  bool onMessage(UINT msg, WPARAM wp, LPARAM lp, INT_PTR& result) override;
  void onDestroy() override;
  bool preTranslate(MSG& msg) override;

  // The newsgroup properties dialog for a row (-1: a new newsgroup) and the settings
  // dialog on the server and identity values; their results are not used.
  virtual void openGroupProperties(int row);
  virtual void openSettings();

 private:
  static constexpr int kListId = 1000;

  void remove();
  void properties();
  void setDisabledText(const char* text);
  void showContextMenu();
  void headerClicked(int column);
  void about();
  void readme();
  void addUser();
  void focusClose();
  void openFilters();
  static LRESULT CALLBACK afterDefault(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id,
                                       DWORD_PTR self);
  void switchUser();

  // Reading and writing the configuration, with the boxes of their errors.
  void chooseInitialUser(int savedIndex);
  std::string userConfigPathFor(const std::string& user, bool moveEarlier);
  void loadConfig(const std::string& caption);
  bool saveConfig(const std::string& path);
  void loadFilters();
  void saveFilters();
  std::vector<std::string> groupNames() const;
  std::optional<WindowState> readWindowState();
  bool saveWindowState();
  void clearRows();
  void removeRow(int row);
  std::string selectedUserText() const;
  void warn(const std::string& text, const std::string& caption);
  void moveBy(int id, int dx, int dy);

  InstallPlace place_;
  InstallAide& aide_;
  std::string windowStatePath_;
  HICON icon_ = nullptr;
  UserConfig settings_;
  std::string currentUser_;
  std::string configPath_;
  std::vector<std::unique_ptr<GroupConfig>> groups_;
  std::vector<FilterRule> filters_;
  std::string filtersPath_;
  FiltersRead filtersRead_ = FiltersRead::Missing;
  // The rules differ from the file's: only then is the file written.
  bool filtersChanged_ = false;
  int sortColumn_ = 0;
  bool sortDescending_ = false;
  bool laidOut_ = false;
  int listBottom_ = 0, listRight_ = 0;
  int lastWidth_ = 0, lastHeight_ = 0;
  int carry_ = 0;
  POINT rightClick_{0, 0};
  // Add User ended with OK: the window's next activation ends with the focus on "&Close".
  bool closeOnActivation_ = false;
};

}  // namespace zn
