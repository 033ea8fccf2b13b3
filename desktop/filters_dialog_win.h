// The filters window (template 140): the rules of one handheld user, with Add, Edit and
// Remove, and the rule dialog (template 141) they open. Each works on its own copy and
// writes back only on OK; Cancel and Esc change nothing.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "lib/appkit/dialog.h"
#include "lib/appkit/list_view.h"
#include "lib/userconfig/filters.h"

namespace zn {

class FilterRuleDialog : public appkit::Dialog {
 public:
  // "Add Filter" (add) or "Edit Filter" on rule; userGroups are the user's newsgroups.
  FilterRuleDialog(FilterRule& rule, std::vector<std::string> userGroups, bool add);

 protected:
  bool onInitDialog() override;
  void onOk() override;
  bool onCommand(int id, int notifyCode, HWND control) override;

 private:
  // A thread is a Subject's only: another header gives "contains", grayed.
  void applyHeaderRule();
  int choice(int id) const;

  FilterRule& rule_;
  std::vector<std::string> groups_;  // after "All newsgroups", as the drop-down lists them
  bool add_;
};

class FiltersDialog : public appkit::Dialog {
 public:
  FiltersDialog(std::vector<FilterRule>& rules, std::vector<std::string> userGroups);

 protected:
  bool onInitDialog() override;
  void onOk() override;
  bool onCommand(int id, int notifyCode, HWND control) override;
  bool onNotify(int id, NMHDR* header, INT_PTR& result) override;

 private:
  void showRules(int selected);
  void updateButtons();
  int selectedRule() const;
  void add();
  void edit();
  void remove();

  std::vector<FilterRule>& target_;
  std::vector<FilterRule> rules_;
  std::vector<std::string> userGroups_;
  appkit::ListView list_;
};

}  // namespace zn
