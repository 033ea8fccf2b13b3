/*
 * Turns the program's arguments into a HotSyncCommand, checking that the options fit the mode, and
 * builds the path of the conduit's folder. Nothing here touches the disk; whether the folder or
 * the user exists is left to the caller.
 */
#include "platform/hotsync/command_line.h"

#include <climits>

#include "lib/base/numbers.h"

namespace zn {

bool parseHotSyncCommand(const std::vector<std::string>& args, HotSyncCommand& command,
                         std::string& error) {
  // Options are collected in a local command and copied out only at the end, so the caller's
  // command is unchanged after an error.
  HotSyncCommand c;
  if (args.empty()) {
    command = c;
    return true;
  }
  if (args[0] != "sync" && args[0] != "configure") {
    error = "unknown command " + args[0];
    return false;
  }
  c.mode = args[0] == "sync" ? HotSyncCommand::Mode::sync : HotSyncCommand::Mode::configure;
  // Options come in pairs, name then value, hence the step of two. An option given twice keeps its
  // last value.
  for (size_t i = 1; i < args.size(); i += 2) {
    const std::string& option = args[i];
    if (i + 1 >= args.size()) {
      error = option + " needs a value";
      return false;
    }
    const std::string& value = args[i + 1];
    if (option == "--user-folder") {
      c.userFolder = value;
    } else if (option == "--user") {
      c.user = value;
    } else if (option == "--handheld") {
      c.handheld = value;
    } else if (option == "--log") {
      c.logFile = value;
    } else if (option == "--conduit") {
      c.conduit = value;
    } else if (option == "--sync-type") {
      // As strtol reads it: the whole value (up to a NUL), within 32 bits.
      DecimalNumber d =
          parseDecimal(value, DecimalRules{" \t\n\v\f\r", true, LONG_MIN, LONG_MAX});
      // Held in 64 bits so that the range test comes before the narrowing to int32_t.
      const int64_t n = d.value;
      if (value.empty() || (d.end < value.size() && value[d.end] != '\0') || n < INT32_MIN ||
          n > INT32_MAX) {
        error = "--sync-type needs a number";
        return false;
      }
      c.syncType = int32_t(n);
    } else {
      error = "unknown option " + option;
      return false;
    }
  }
  // The user is named, or given by folder; the stand-in Install Aide finds a named one.
  if (!c.user.empty() && !c.userFolder.empty()) {
    error = "--user and --user-folder exclude each other";
    return false;
  }
  if (c.user.empty() && c.userFolder.empty()) {
    error = "--user-folder or --user is missing";
    return false;
  }
  // Without --conduit, the conduits registered with the Conduit Manager run.
  for (auto [name, value] : {std::pair<const char*, const std::string*>{"--handheld", &c.handheld},
                             {"--log", &c.logFile}}) {
    // An empty value counts as missing. Configure passes without these two because it neither logs
    // nor reaches a handheld.
    if (c.mode == HotSyncCommand::Mode::sync && value->empty()) {
      error = std::string(name) + " is missing";
      return false;
    }
  }
  command = c;
  return true;
}

// "C:\U" and "C:\U\" both give "C:\U\Zennet"; an empty folder gives "\Zennet".
std::string conduitFolderPath(const std::string& userFolder) {
  std::string p = userFolder;
  if (p.empty() || (p.back() != '\\' && p.back() != '/')) p += '\\';
  return p + "Zennet";
}

}  // namespace zn
