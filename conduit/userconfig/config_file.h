// Reading, writing and date-stamping zn.dat.
#pragma once
#include <string>

#include "conduit/platform.h"
#include "conduit/userconfig/userconfig.h"

namespace zn {

class HotSyncLog;
class PasswordProtector;

// The stored form of a line's content: every byte complemented (the line end stays plain).
std::string encodeConfigLine(const std::string& text);
std::string decodeConfigLine(const std::string& bytes);

// Password field <-> plain password (protected, as hexadecimal digits).
std::string protectPassword(PasswordProtector& protector, const std::string& plain);
std::string unprotectPassword(PasswordProtector& protector, const std::string& field);

// The desktop program's writer; false when the file cannot be written.
bool writeUserConfig(const std::string& path, const UserConfig& config, PasswordProtector& protector);

// The desktop program's reader: fills what the file holds, leaves the rest of config;
// false when the file cannot be read.
bool readUserConfig(const std::string& path, UserConfig& config, PasswordProtector& protector);

// The conduit's reader: fills config and config.groups, logs a missing or incomplete
// file, and returns the number of newsgroup lines read.
int readUserConfigForSync(const std::string& path, UserConfig& config, PasswordProtector& protector,
                          HotSyncLog& log);

// Writes today's date into every enabled newsgroup line; silent on failure.
void stampLastUpdated(const std::string& path, const LocalDate& today);

}  // namespace zn
