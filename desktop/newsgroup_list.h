// The main window's newsgroup list and window state, portable: what a row shows, how rows
// compare when sorted, which commands are available, the context menu's items, the
// resize step of the right-hand buttons and the one-line window-state record.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lib/userconfig/userconfig.h"

namespace zn {

// The list offers Add only while it holds fewer rows than this.
constexpr int kMostListedGroups = 15;

enum GroupColumn : int { kColName = 0, kColDisabled, kColLastUpdated, kColMaxMessages, kColMaxSize };
constexpr int kGroupColumnCount = 5;

// A row's "Disabled" texts.
constexpr char kDisabledMark[] = "!";
constexpr char kEnabledMark[] = " ";
constexpr char kNeverUpdated[] = "Never";

// The texts of a newsgroup's row, one per column.
std::vector<std::string> groupRowTexts(const GroupConfig& group);
// The newsgroup of a row back from its texts, with the options of its own GroupConfig.
GroupConfig groupFromRow(const std::vector<std::string>& texts, const GroupConfig& options);
// A "Disabled" text counts as disabled when it starts with the mark.
bool rowTextDisabled(const std::string& disabledText);

// The sort key of a "Last Updated" text: "Never" 0, a month/day/year date its calendar order.
int64_t lastUpdatedKey(const std::string& text);
// Two texts of a column in ascending order: negative, 0 or positive.
int compareColumnTexts(int column, const std::string& a, const std::string& b);
// The direction after a click on a column header: descending only when the same column
// was sorted ascending.
bool sortDescendingAfterClick(int clickedColumn, int sortColumn, bool sortDescending);

struct CommandStates {
  bool add = false;
  bool remove = false;
  bool properties = false;
};
CommandStates commandStates(int rowCount, int selectedCount);

// The context menu's command ids from top to bottom, for the selected rows' "Disabled"
// texts (none selected: no menu).
constexpr int kCmdEnable = 32783;
constexpr int kCmdDisable = 32784;
constexpr int kCmdContextRemove = 32780;
constexpr int kCmdContextProperties = 32781;
std::vector<int> contextMenuCommands(const std::vector<std::string>& selectedDisabledTexts);

// One resize step of the right-hand buttons: they go down by half the height change, the
// odd pixel carried over to the next step.
struct HalfStep {
  int down = 0;
  int carry = 0;  // -1, 0 or 1
};
HalfStep halfStep(int heightChange, int carry);

// The window-state record: window placement, column widths and the selected user.
struct WindowState {
  int32_t normal[4] = {};  // left, top, right, bottom
  int32_t columnWidths[kGroupColumnCount] = {};
  uint32_t length = 0;
  uint32_t flags = 0;
  uint32_t showCommand = 0;
  int32_t minPosition[2] = {};
  int32_t maxPosition[2] = {};
  int32_t userIndex = -1;
};
// The line without its line end, and back; a line without all 17 numbers gives none.
std::string formatWindowState(const WindowState& state);
std::optional<WindowState> parseWindowState(const std::string& line);
// The file's bytes (the line complemented, CR LF), and the record from them.
std::string windowStateFileBytes(const WindowState& state);
std::optional<WindowState> windowStateFromFile(const std::string& bytes);
// A minimised show state becomes "restore": the window never starts minimised.
uint32_t startShowCommand(uint32_t saved);
// A column width as saved holds its width in its low 16 bits.
int savedColumnWidth(int32_t saved);
// The user chosen at start: the saved index, or 0 when it lies outside the users.
int initialUserIndex(int32_t saved, int userCount);

// The file next to a program with the program's name: its extension replaced by ".dat".
std::string windowStatePathFor(const std::string& programPath);
// Where a user's configuration lives in the user's folder (no separator at the end).
std::string userConfigFolder(const std::string& userFolder);
std::string userConfigPath(const std::string& userFolder);
// The user's filter rules, beside zn.dat.
std::string userFiltersPath(const std::string& userFolder);
// The file of the earlier layout, directly in the user's folder.
std::string earlierUserConfigPath(const std::string& userFolder);

}  // namespace zn
