// The conduit's HotSync action: the choice made in the action dialog and what
// ConfigureConduit writes back into HotSync Manager's sync preference record.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace zn {

// The two fields of the sync preference record the conduit touches (32-bit each).
constexpr std::size_t kPrefKindOffset = 516;
constexpr std::size_t kPrefSyncTypeOffset = 520;
constexpr std::size_t kPrefRecordMinSize = 524;

// Preference kinds: how long the choice holds.
constexpr int32_t kPrefKindNone = 0;
constexpr int32_t kPrefKindDefault = 1;
constexpr int32_t kPrefKindNextSync = 2;

// Sync types written on OK; 6 is also what OpenConduit takes as "do nothing".
constexpr int32_t kPrefSyncTypeSynchronize = 0;
constexpr int32_t kPrefSyncTypeDoNothing = 6;

// Choices of the dialog and the chosen-action numbers built from them.
constexpr int kChoiceSynchronize = 1;
constexpr int kChoiceDoNothing = 2;
constexpr int kChosenDefaultBonus = 10;  // added when "Set as default" is ticked
constexpr int kChosenCancelled = -1;

// What the action dialog holds and how its controls change it.
class HotSyncActionChoice {
 public:
  explicit HotSyncActionChoice(int preselected = kChoiceSynchronize);

  int preselected() const { return preselected_; }
  int chosenAction() const { return chosen_; }
  bool setAsDefault() const { return setAsDefault_; }

  // A click on one of the two radio buttons.
  void select(int choice);
  // OK with the state of "Set as default".
  void accept(bool setAsDefault);
  // Cancel, Esc or the close box.
  void cancel();

 private:
  int preselected_;
  int chosen_;
  bool setAsDefault_ = false;
};

// Runs the dialog modally on the calling thread; true when it ended with OK.
class ActionDialogRunner {
 public:
  virtual ~ActionDialogRunner() = default;
  virtual bool choose(HotSyncActionChoice& choice) = 0;
};

// ConfigureConduit on a sync preference record: 0 after OK, -1 otherwise. The record
// must hold at least kPrefRecordMinSize bytes; a missing record gives -1 and no dialog.
int32_t configureConduit(void* record, ActionDialogRunner& dialog);

// The 32-bit fields of the record, in the machine's byte order (the record is
// HotSync Manager's own memory).
int32_t readRecordInt(const void* record, std::size_t offset);
void writeRecordInt(void* record, std::size_t offset, int32_t value);

// "Options...": the desktop program's file, the registry folder followed by
// "\zenset.exe". The whole name, with its NUL, is held in kZensetCommandSize bytes; a
// folder too long for that gives false and nothing to start.
constexpr std::size_t kZensetCommandSize = 512;
bool zensetCommand(const std::string& folder, std::string& command);

}  // namespace zn
