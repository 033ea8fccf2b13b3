/*
 * Runs two modal dialogs: the list of filter rules and the editor for one rule. FiltersDialog
 * works on its own copy of the rules and writes the caller's vector only in onOk, so leaving it
 * any other way changes nothing there. Buttons, a double click and the Delete key lead to add,
 * edit and remove, which change the copy and refill the list through showRules. FilterRuleDialog
 * likewise writes its rule back only after checkFilterRule accepts the entries.
 */
#include "desktop/filters_dialog_win.h"

#include <commctrl.h>

#include <algorithm>
#include <utility>

#include "desktop/dialog_rules.h"
#include "desktop/settings_dialog_win.h"
#include "resources/desktop/filters_ids.h"

namespace zn {
namespace {

constexpr char kAddTitle[] = "Add Filter";
constexpr char kEditTitle[] = "Edit Filter";

struct ColumnSpec {
  const char* title;
  int width;
};
// The order must match the texts filterRowTexts returns.
constexpr ColumnSpec kColumns[kFilterColumnCount] = {
    {"Header", 95}, {"Match", 75}, {"Newsgroup", 100}, {"Text", 110}};

// Positions here are positions in the combo boxes, so the boxes must not sort their items.
// onInitDialog selects a header by its enumerator's value, which must therefore equal its place in
// this array.
constexpr FilterHeader kHeaders[] = {FilterHeader::Subject, FilterHeader::From, FilterHeader::Either};
constexpr FilterKind kKinds[] = {FilterKind::Contains, FilterKind::Thread};

void addChoice(HWND combo, const std::string& text) {
  SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

}  // namespace

// The rule must outlive the dialog, which writes the result back into it. Its own newsgroup joins
// the choices, so editing a rule does not lose a newsgroup the user has since dropped.
FilterRuleDialog::FilterRuleDialog(FilterRule& rule, std::vector<std::string> userGroups, bool add)
    : appkit::Dialog(GetModuleHandleA(nullptr), IDD_FILTER_RULE),
      rule_(rule),
      groups_(filterGroupChoices(userGroups, rule.newsgroup)),
      add_(add) {}

// No selection counts as the first item, so the result can index kHeaders directly.
int FilterRuleDialog::choice(int id) const {
  const LRESULT i = SendMessageA(item(id), CB_GETCURSEL, 0, 0);
  return i == CB_ERR ? 0 : int(i);
}

bool FilterRuleDialog::onInitDialog() {
  SetWindowTextA(hwnd(), add_ ? kAddTitle : kEditTitle);
  for (FilterHeader h : kHeaders) {
    addChoice(item(IDC_RULE_HEADER), filterHeaderText(h));
    if (h == rule_.header) SendMessageA(item(IDC_RULE_HEADER), CB_SETCURSEL, WPARAM(int(h)), 0);
  }
  for (FilterKind k : kKinds) addChoice(item(IDC_RULE_KIND), filterKindText(k));
  SendMessageA(item(IDC_RULE_KIND), CB_SETCURSEL, rule_.kind == FilterKind::Thread ? 1 : 0, 0);
  HWND text = item(IDC_RULE_TEXT);
  SendMessageA(text, EM_LIMITTEXT, kMaxFilterTextBytes, 0);
  SetWindowTextA(text, rule_.text.c_str());
  HWND group = item(IDC_RULE_GROUP);
  addChoice(group, kAllNewsgroups);
  int selected = 0;
  for (size_t i = 0; i < groups_.size(); ++i) {
    addChoice(group, groups_[i]);
    // Item 0 is "All newsgroups", so groups_[2] is item 3. A rule without a newsgroup matches
    // nothing here and keeps item 0.
    if (groups_[i] == rule_.newsgroup) selected = int(i) + 1;
  }
  SendMessageA(group, CB_SETCURSEL, WPARAM(selected), 0);
  // Needs the header and match boxes filled and selected, since it reads the one and may reset the
  // other.
  applyHeaderRule();
  if (add_) {
    SetFocus(text);
    // False keeps the focus just set on the text field.
    return false;
  }
  return true;  // the first control in tab order
}

// A thread match goes with the Subject header only. For other headers the match returns to
// "contains" before its box is grayed, so the box shows what checkFilterRule would store.
void FilterRuleDialog::applyHeaderRule() {
  const bool subject = kHeaders[choice(IDC_RULE_HEADER)] == FilterHeader::Subject;
  if (!subject) SendMessageA(item(IDC_RULE_KIND), CB_SETCURSEL, 0, 0);
  EnableWindow(item(IDC_RULE_KIND), subject);
}

bool FilterRuleDialog::onCommand(int id, int notifyCode, HWND) {
  if (id != IDC_RULE_HEADER || notifyCode != CBN_SELCHANGE) return false;
  applyHeaderRule();
  return true;
}

// Collects the entries in a separate rule, so that after a failed check the dialog stays open and
// rule_ is unchanged.
void FilterRuleDialog::onOk() {
  FilterRule entered;
  entered.header = kHeaders[choice(IDC_RULE_HEADER)];
  entered.kind = kKinds[choice(IDC_RULE_KIND) == 1 ? 1 : 0];
  entered.text = dialogItemText(hwnd(), IDC_RULE_TEXT);
  const int group = choice(IDC_RULE_GROUP);
  // Undoes the shift by one made in onInitDialog; item 0 leaves the newsgroup empty, meaning all
  // of them.
  if (group > 0 && size_t(group) <= groups_.size()) entered.newsgroup = groups_[size_t(group) - 1];
  if (const auto error = checkFilterRule(entered)) {
    showDialogError(hwnd(), *error);
    SetFocus(item(IDC_RULE_TEXT));
    return;
  }
  rule_ = std::move(entered);
  end(IDOK);
}

FiltersDialog::FiltersDialog(std::vector<FilterRule>& rules, std::vector<std::string> userGroups)
    : appkit::Dialog(GetModuleHandleA(nullptr), IDD_FILTERS),
      target_(rules),
      rules_(rules),
      userGroups_(std::move(userGroups)) {}

bool FiltersDialog::onInitDialog() {
  list_ = appkit::ListView(item(IDC_FILT_LIST));
  list_.setFullRowSelect();
  for (const ColumnSpec& c : kColumns) list_.addColumn(c.title, c.width);
  showRules(rules_.empty() ? -1 : 0);
  return true;  // the list, first in tab order
}

// Refills the whole list so that row numbers equal indexes in rules_, which edit and remove rely
// on. A selected of -1 stands for no row.
void FiltersDialog::showRules(int selected) {
  list_.clear();
  for (size_t i = 0; i < rules_.size(); ++i)
    list_.insertRow(int(i), filterRowTexts(rules_[i]), LPARAM(i));
  list_.select(selected);
  updateButtons();
}

int FiltersDialog::selectedRule() const {
  const std::vector<int> rows = list_.selectedRows();
  return rows.empty() ? -1 : rows.front();
}

void FiltersDialog::updateButtons() {
  const bool one = selectedRule() >= 0;
  // Taken before the buttons change, so the test below looks at the control that had the focus.
  HWND focus = GetFocus();
  EnableWindow(item(IDC_FILT_ADD), rules_.size() < kMaxFilterRules);
  EnableWindow(item(IDC_FILT_EDIT), one);
  EnableWindow(item(IDC_FILT_REMOVE), one);
  // A button grayed under the focus leaves the keyboard nowhere: the list takes it.
  if (focus && !IsWindowEnabled(focus)) SendMessageA(hwnd(), WM_NEXTDLGCTL, WPARAM(list_.hwnd()), TRUE);
}

// The dialog fills the local rule only on OK, so a canceled add leaves rules_ alone. The new rule
// goes last and is selected.
void FiltersDialog::add() {
  if (rules_.size() >= kMaxFilterRules) return;
  FilterRule rule;
  FilterRuleDialog dialog(rule, userGroups_, true);
  if (dialog.runModal(hwnd()) != IDOK) return;
  rules_.push_back(rule);
  showRules(int(rules_.size()) - 1);
}

void FiltersDialog::edit() {
  const int row = selectedRule();
  // A double click can arrive with no row selected, whatever the state of the Edit button.
  if (row < 0) return;
  FilterRule rule = rules_[size_t(row)];
  FilterRuleDialog dialog(rule, userGroups_, false);
  if (dialog.runModal(hwnd()) != IDOK) return;
  rules_[size_t(row)] = rule;
  showRules(row);
}

// Also called for the Delete key, hence its own test for a selection. Removing the last of three
// rules selects row 1; removing the sole rule gives -1.
void FiltersDialog::remove() {
  const int row = selectedRule();
  if (row < 0) return;
  rules_.erase(rules_.begin() + row);
  // The rule that took its place, or the one before it at the end.
  showRules(std::min(row, int(rules_.size()) - 1));
}

bool FiltersDialog::onCommand(int id, int notifyCode, HWND) {
  if (notifyCode != BN_CLICKED) return false;
  switch (id) {
    case IDC_FILT_ADD:
      add();
      return true;
    case IDC_FILT_EDIT:
      edit();
      return true;
    case IDC_FILT_REMOVE:
      remove();
      return true;
    default:
      return false;
  }
}

bool FiltersDialog::onNotify(int id, NMHDR* header, INT_PTR& result) {
  if (id != IDC_FILT_LIST) return false;
  switch (header->code) {
    case LVN_ITEMCHANGED:
      updateButtons();
      break;
    case NM_DBLCLK:
      edit();
      break;
    case LVN_KEYDOWN:
      if (reinterpret_cast<NMLVKEYDOWN*>(header)->wVKey == VK_DELETE) remove();
      break;
    default:
      return false;
  }
  result = 0;
  return true;
}

void FiltersDialog::onOk() {
  // The one place where the caller's rules change, all at once.
  target_ = rules_;
  end(IDOK);
}

}  // namespace zn
