/*
 * Turns the user's dialog choice into two fields of the sync preference record. configureConduit
 * seeds a HotSyncActionChoice from the record, lets the dialog runner change it, then splits the
 * resulting number into sync type and kind. zensetCommand separately builds the program path for
 * the dialog's button.
 */
#include "conduit/action/action.h"

#include <cstring>

namespace zn {

HotSyncActionChoice::HotSyncActionChoice(int preselected)
    : preselected_(preselected == kChoiceDoNothing ? kChoiceDoNothing : kChoiceSynchronize),
      chosen_(preselected_) {}

void HotSyncActionChoice::select(int choice) {
  if (choice == kChoiceSynchronize || choice == kChoiceDoNothing) chosen_ = choice;
}

// Folds the tick into the number: 1 becomes 11, 2 becomes 12. A second call would add the bonus
// again.
void HotSyncActionChoice::accept(bool setAsDefault) {
  setAsDefault_ = setAsDefault;
  if (setAsDefault) chosen_ += kChosenDefaultBonus;
}

void HotSyncActionChoice::cancel() { chosen_ = kChosenCancelled; }

// Copied bytewise, so the record needs no particular alignment.
int32_t readRecordInt(const void* record, std::size_t offset) {
  int32_t value;
  std::memcpy(&value, static_cast<const unsigned char*>(record) + offset, sizeof value);
  return value;
}

void writeRecordInt(void* record, std::size_t offset, int32_t value) {
  std::memcpy(static_cast<unsigned char*>(record) + offset, &value, sizeof value);
}

int32_t configureConduit(void* record, ActionDialogRunner& dialog) {
  if (record == nullptr) return -1;
  // Written before the dialog, so cancelling leaves kind none and the sync type untouched.
  writeRecordInt(record, kPrefKindOffset, kPrefKindNone);

  const int preselected = readRecordInt(record, kPrefSyncTypeOffset) == kPrefSyncTypeDoNothing
                              ? kChoiceDoNothing
                              : kChoiceSynchronize;
  HotSyncActionChoice choice(preselected);
  if (!dialog.choose(choice)) return -1;

  int chosen = choice.chosenAction();
  // Plain choices are 1 and 2, defaults 11 and 12, so 5 separates them.
  const bool asDefault = chosen > 5;
  if (asDefault) chosen -= kChosenDefaultBonus;
  if (chosen == kChoiceSynchronize) {
    writeRecordInt(record, kPrefSyncTypeOffset, kPrefSyncTypeSynchronize);
  } else if (chosen == kChoiceDoNothing) {
    writeRecordInt(record, kPrefSyncTypeOffset, kPrefSyncTypeDoNothing);
  }
  writeRecordInt(record, kPrefKindOffset, asDefault ? kPrefKindDefault : kPrefKindNextSync);
  return 0;
}

bool zensetCommand(const std::string& folder, std::string& command) {
  static const char kProgram[] = "\\zenset.exe";
  command.clear();
  // A folder cut at an embedded NUL, as the C string it is read into.
  const std::string cut = folder.substr(0, folder.find('\0'));
  // The program part has 11 characters: a 500-character folder just fits (500 + 11 + 1 = 512), 501
  // fails.
  if (cut.size() + (sizeof kProgram - 1) + 1 > kZensetCommandSize) return false;
  command = cut + kProgram;
  return true;
}

}  // namespace zn
