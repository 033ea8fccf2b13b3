// Reading, writing and date-stamping zn.dat.
//
// Line ends: a line ends only at the pair CR LF. A lone LF or a lone CR is content, so a
// value byte F5 (stored as LF) or F2 (stored as CR) survives. The one pair that cannot be
// stored is F2 followed by F5, which would be stored as CR LF: the writer escapes it with
// a backslash inside the full name, and elsewhere writes '?' for that F5.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "lib/base/files.h"
#include "lib/base/system.h"
#include "lib/userconfig/userconfig.h"

namespace zn {

class PasswordProtector;

// The conduit reads at most this many newsgroup lines; later lines are ignored (a stamp
// keeps them). The desktop program reads them all.
constexpr int kMaxConfigGroups = 15;
// Readers look at no more than this many bytes; a larger file is never stamped.
constexpr size_t kMaxConfigFileBytes = 1 << 20;
// The conduit marks the name of a disabled newsgroup with this byte in front.
constexpr char kDisabledNameMark = '\n';

// The stored form of a line's content: every byte complemented (the line end stays plain).
std::string encodeConfigLine(const std::string& text);
std::string decodeConfigLine(const std::string& bytes);

// A whole file in this encoding (also the window-state file): its decoded lines, and back.
// endsWithLineEnd tells whether the last line had its CR LF.
std::vector<std::string> decodeConfigFile(const std::string& bytes, bool* endsWithLineEnd = nullptr);
std::string encodeConfigFile(const std::vector<std::string>& lines, bool endWithLineEnd = true);

// Password field <-> plain password (protected, as hexadecimal digits). A field that is not
// protected is the plain password of an older file. A password that cannot be protected
// is written as an empty field, never in plain.
std::string protectPassword(PasswordProtector& protector, const std::string& plain);
std::string unprotectPassword(PasswordProtector& protector, const std::string& field);

// The desktop program's writer; false when the file cannot be written (the old file is then
// left as it was).
bool writeUserConfig(const std::string& path, const UserConfig& config, PasswordProtector& protector,
                     FileSystem& files = systemFiles());

// The desktop program's reader: a missing file is created empty. config.groups becomes
// every newsgroup of the file; every other member the file holds no value for keeps its value.
// False when the file cannot be opened or read (what was read before a read error is kept).
bool readUserConfig(const std::string& path, UserConfig& config, PasswordProtector& protector);

// The conduit's reader: fills config and config.groups (a disabled newsgroup's name starts
// with kDisabledNameMark) and gives the number of newsgroup lines read; none when the file
// is missing or lacks its two header lines (config is then empty).
std::optional<int> readUserConfigForSync(const std::string& path, UserConfig& config,
                                         PasswordProtector& protector);

// Writes today's date into every enabled newsgroup line; silent on failure, which leaves the
// file as it was.
void stampLastUpdated(const std::string& path, const LocalDate& today,
                      FileSystem& files = systemFiles());

}  // namespace zn
