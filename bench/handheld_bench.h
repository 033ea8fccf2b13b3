// The handheld benchmark's run, shared by the direct and the sync20.dll programs.
#pragma once
#include <functional>
#include <string>

#include "sdk/hotsync/services.h"

namespace znbench {

// Writes count records of recordSize bytes to a new database, closes it, opens it again
// and reads every record back through sm (already bound to the empty folder). Prints one
// line of figures; returns false when an operation failed or a record came back wrong.
bool runHandheldBench(zn::SyncManager& sm, const std::string& label, int count, int recordSize);

// A fresh empty folder under the system's temporary folder, with a trailing separator.
std::string freshFolder();
void removeFolder(const std::string& folder);

}  // namespace znbench
