// ConfigureConduit: HotSync Manager asks the conduit to change its HotSync action.
#include <cstdint>

#include "conduit/action/action.h"
#include "conduit/action/action_dialog_win.h"

// The address of HotSync Manager's sync preference record; 0 after OK, -1 otherwise.
extern "C" int32_t __cdecl ConfigureConduit(void* record) {
  try {
    zn::HotSyncActionDialog dialog;
    return zn::configureConduit(record, dialog);
  } catch (...) {
    return -1;
  }
}
