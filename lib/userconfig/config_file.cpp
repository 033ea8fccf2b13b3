#include "lib/userconfig/config_file.h"

#include <cstdint>
#include <optional>
#include <string_view>

#include "lib/base/numbers.h"
#include "lib/userconfig/protect.h"

namespace zn {

namespace {

constexpr char kCR = '\r';
constexpr char kLF = '\n';
// Value bytes whose stored forms are CR and LF.
constexpr char kStoredAsCR = static_cast<char>(0xF2);
constexpr char kStoredAsLF = static_cast<char>(0xF5);

constexpr int64_t kMaxCount = 2000000000;
constexpr int64_t kMaxPort = 65535;

// The decimal number (optional sign) at the start of s, no blanks before it; none when s
// does not begin with one. Very long digit runs saturate instead of overflowing.
std::optional<int64_t> leadingNumber(std::string_view s) {
  DecimalNumber n = parseDecimal(s, DecimalRules{"", true, INT64_MIN, INT64_MAX});
  if (!n.found) return std::nullopt;
  return n.value;
}

// A number field: not a number, or outside lo..hi, reads as 0.
int32_t numberField(std::string_view s, int64_t lo, int64_t hi) {
  std::optional<int64_t> v = leadingNumber(s);
  if (!v || *v < lo || *v > hi) return 0;
  return static_cast<int32_t>(*v);
}

bool boolField(std::string_view s) { return leadingNumber(s).value_or(0) != 0; }

// Fields separated by single blanks; the last of at most maxFields takes the rest.
std::vector<std::string_view> splitFields(std::string_view line, size_t maxFields) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  while (fields.size() + 1 < maxFields) {
    size_t blank = line.find(' ', start);
    if (blank == std::string_view::npos) break;
    fields.push_back(line.substr(start, blank - start));
    start = blank + 1;
  }
  fields.push_back(line.substr(start));
  return fields;
}

// The next token after runs of blanks; pos moves past it.
std::string_view nextToken(std::string_view line, size_t& pos) {
  while (pos < line.size() && line[pos] == ' ') ++pos;
  size_t start = pos;
  while (pos < line.size() && line[pos] != ' ') ++pos;
  return line.substr(start, pos - start);
}

void setFlag(uint32_t& flags, uint32_t bit, bool on) {
  if (on)
    flags |= bit;
  else
    flags &= ~bit;
}

// Line 1 as the file holds it: server, then whatever of the rest is there.
struct ServerLine {
  std::string server;
  bool authRequired = false;
  std::optional<std::string> userName;
  std::optional<std::string> passwordField;
};

ServerLine parseServerLine(std::string_view line) {
  std::vector<std::string_view> f = splitFields(line, 4);
  ServerLine s;
  s.server = std::string(f[0]);
  if (f.size() > 1) s.authRequired = boolField(f[1]);
  if (f.size() > 2) s.userName = std::string(f[2]);
  if (f.size() > 3) s.passwordField = std::string(f[3]);
  return s;
}

// Line 2: port, then the quoted name and what follows the closing quote.
struct IdentityLine {
  int32_t port = 0;
  std::optional<std::string> realName;
  std::optional<std::string> afterName;  // none when the name has no closing quote
};

IdentityLine parseIdentityLine(std::string_view line) {
  IdentityLine id;
  id.port = numberField(line, 0, kMaxPort);
  size_t open = line.find(" \"");
  if (open == std::string_view::npos) return id;
  std::string name;
  size_t i = open + 2;
  bool closed = false;
  while (i < line.size()) {
    char c = line[i++];
    if (c == '\\') {
      if (i < line.size()) name += line[i++];
    } else if (c == '"') {
      closed = true;
      break;
    } else {
      name += c;
    }
  }
  id.realName = std::move(name);
  if (closed) id.afterName = std::string(line.substr(i));
  return id;
}

// The writer's form of the full name: '"' and '\' escaped, and an F5 that would follow an
// F2 escaped too, so that the pair is never stored as CR LF.
std::string escapeName(const std::string& name) {
  std::string out;
  for (char c : name) {
    if (c == '"' || c == '\\' || (c == kStoredAsLF && !out.empty() && out.back() == kStoredAsCR))
      out += '\\';
    out += c;
  }
  return out;
}

// An F5 right after an F2 would be stored as a line end; it is written as '?'.
std::string withoutStoredLineEnds(std::string line) {
  for (size_t i = 1; i < line.size(); ++i)
    if (line[i] == kStoredAsLF && line[i - 1] == kStoredAsCR) line[i] = '?';
  return line;
}

std::string flagDigit(uint32_t flags, uint32_t bit) { return (flags & bit) ? "1" : "0"; }

std::string groupLine(const GroupConfig& g, PasswordProtector& protector) {
  std::string line = g.name + " " + std::to_string(g.maxMessages) + " " + std::to_string(g.maxSize) +
                     " " + g.lastUpdated + " " + (g.disabled ? "x" : "o");
  for (uint32_t bit : {GroupConfig::kNewMessagesOnly, GroupConfig::kLeaveOldMessages,
                       GroupConfig::kGroupBySubject, GroupConfig::kOldToNew})
    line += " " + flagDigit(g.flags, bit);
  if (g.flags & GroupConfig::kUseAlternateServer) {
    line += " " + g.altServer + " " + std::to_string(g.altPort) + " " +
            std::to_string(g.altAuthRequired & 1u) + " " + g.altUserName + " " +
            protectPassword(protector, g.altPassword);
  }
  return line;
}

// A newsgroup line as the desktop program reads it: single blanks, remaining fields default.
GroupConfig parseGroupLineDesktop(std::string_view line, PasswordProtector& protector) {
  std::vector<std::string_view> f = splitFields(line, 14);
  GroupConfig g;
  size_t n = f.size();
  g.name = std::string(f[0]);
  if (n > 1) g.maxMessages = numberField(f[1], 0, kMaxCount);
  if (n > 2) g.maxSize = numberField(f[2], 0, kMaxCount);
  if (n > 3) g.lastUpdated = std::string(f[3]);
  if (n > 4) g.disabled = !f[4].empty() && f[4][0] == 'x';
  if (n > 5) setFlag(g.flags, GroupConfig::kNewMessagesOnly, boolField(f[5]));
  if (n > 6) setFlag(g.flags, GroupConfig::kLeaveOldMessages, boolField(f[6]));
  if (n > 7) setFlag(g.flags, GroupConfig::kGroupBySubject, boolField(f[7]));
  if (n > 8) setFlag(g.flags, GroupConfig::kOldToNew, boolField(f[8]));
  if (n > 10 && leadingNumber(f[10])) {
    g.flags |= GroupConfig::kUseAlternateServer;
    g.altServer = std::string(f[9]);
    g.altPort = numberField(f[10], 0, kMaxPort);
    if (n > 11) g.altAuthRequired = boolField(f[11]) ? 1u : 0u;
    if (n > 12) g.altUserName = std::string(f[12]);
    if (n > 13) g.altPassword = unprotectPassword(protector, std::string(f[13]));
  }
  return g;
}

// A newsgroup line as the conduit reads it: fields 1 to 12 are tokens between runs of
// blanks; the alternate user name and password follow field 12 after single blanks, so
// that an empty user name keeps its place.
GroupConfig parseGroupLineSync(std::string_view line, PasswordProtector& protector) {
  std::vector<std::string_view> f;
  size_t pos = 0;
  while (f.size() < 12) {
    std::string_view t = nextToken(line, pos);
    if (t.empty()) break;
    f.push_back(t);
  }
  GroupConfig g;
  size_t n = f.size();
  if (n > 0) g.name = std::string(f[0]);
  if (n > 1) g.maxMessages = numberField(f[1], 0, kMaxCount);
  if (n > 2) g.maxSize = numberField(f[2], 0, kMaxCount);
  if (n > 3) g.lastUpdated = std::string(f[3]);
  if (n > 4) g.disabled = f[4][0] == 'x';
  if (n > 5) setFlag(g.flags, GroupConfig::kNewMessagesOnly, boolField(f[5]));
  if (n > 6) setFlag(g.flags, GroupConfig::kLeaveOldMessages, boolField(f[6]));
  if (n > 7) setFlag(g.flags, GroupConfig::kGroupBySubject, boolField(f[7]));
  if (n > 8) setFlag(g.flags, GroupConfig::kOldToNew, boolField(f[8]));
  if (!g.newMessagesOnly()) g.flags &= ~GroupConfig::kLeaveOldMessages;
  if (n > 10 && leadingNumber(f[10])) {
    g.flags |= GroupConfig::kUseAlternateServer;
    g.altServer = std::string(f[9]);
    g.altPort = numberField(f[10], 0, kMaxPort);
    if (n > 11) g.altAuthRequired = boolField(f[11]) ? 1u : 0u;
    if (g.altAuthRequired && n == 12 && pos < line.size()) {
      std::vector<std::string_view> login = splitFields(line.substr(pos + 1), 2);
      g.altUserName = std::string(login[0]);
      if (login.size() > 1) g.altPassword = unprotectPassword(protector, std::string(login[1]));
    }
  }
  if (g.disabled) g.name.insert(g.name.begin(), kDisabledNameMark);
  return g;
}

// Opens and reads a configuration file (at most kMaxConfigFileBytes + 1 bytes, so that a
// larger file shows); none when it cannot be opened.
std::optional<std::vector<std::string>> readConfigLines(FileSystem& files, const std::string& path,
                                                        bool& readOk, size_t* size = nullptr,
                                                        bool* endsWithLineEnd = nullptr) {
  std::string bytes;
  readOk = readWholeFile(files, path, bytes, kMaxConfigFileBytes + 1);
  if (!readOk && bytes.empty()) return std::nullopt;
  if (size) *size = bytes.size();
  if (bytes.size() > kMaxConfigFileBytes) bytes.resize(kMaxConfigFileBytes);
  return decodeConfigFile(bytes, endsWithLineEnd);
}

std::string dateText(const LocalDate& d) {
  return std::to_string(d.month) + "/" + std::to_string(d.day) + "/" + std::to_string(d.year);
}

// An enabled newsgroup line with today's date in field 4. The 9-, 12- and 14-field forms are
// rebuilt with single blanks (the 12-field form without trailing blanks); any other form
// keeps every field but the date as it was. Fields are taken verbatim, so a stamp never
// changes what a reader makes of the line.
std::optional<std::string> stampedLine(const std::string& line, const std::string& date) {
  std::vector<std::string_view> f = splitFields(line, 14);
  if (f.size() < 5 || (!f[4].empty() && f[4][0] == 'x')) return std::nullopt;
  if (f.size() == 14 && f[12].empty() && f[13].empty()) f.resize(12);
  f[3] = date;
  std::string out;
  for (size_t i = 0; i < f.size(); ++i) {
    if (i) out += ' ';
    out += f[i];
  }
  return out;
}

}  // namespace

std::string encodeConfigLine(const std::string& text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(~static_cast<unsigned char>(c));
  return out;
}

std::string decodeConfigLine(const std::string& bytes) { return encodeConfigLine(bytes); }

// Lines end only at CR LF: a lone LF (a stored F5) or a lone CR (a stored F2) is content.
// This reads every file written by this or an earlier writer; in an earlier file the value
// pair F2 F5 was stored as CR LF and cannot be told from a line end.
std::vector<std::string> decodeConfigFile(const std::string& bytes, bool* endsWithLineEnd) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i + 1 < bytes.size(); ++i) {
    if (bytes[i] == kCR && bytes[i + 1] == kLF) {
      lines.push_back(decodeConfigLine(bytes.substr(start, i - start)));
      start = i + 2;
      ++i;
    }
  }
  bool ended = true;
  if (start < bytes.size()) {
    lines.push_back(decodeConfigLine(bytes.substr(start)));
    ended = false;
  }
  if (endsWithLineEnd) *endsWithLineEnd = ended;
  return lines;
}

std::string encodeConfigFile(const std::vector<std::string>& lines, bool endWithLineEnd) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    out += encodeConfigLine(lines[i]);
    if (endWithLineEnd || i + 1 < lines.size()) out += "\r\n";
  }
  return out;
}

bool writeUserConfig(const std::string& path, const UserConfig& config, PasswordProtector& protector,
                     FileSystem& files) {
  std::vector<std::string> lines;
  lines.push_back(config.server + " " + (config.authRequired ? "1" : "0") + " " + config.userName +
                  " " + protectPassword(protector, config.password));
  lines.push_back(std::to_string(config.port) + " \"" + escapeName(config.realName) + "\" " +
                  config.email);
  for (const GroupConfig& g : config.groups) lines.push_back(groupLine(g, protector));
  for (std::string& line : lines) line = withoutStoredLineEnds(std::move(line));
  return replaceFile(files, path, encodeConfigFile(lines));
}

bool readUserConfig(const std::string& path, UserConfig& config, PasswordProtector& protector) {
  if (!fileExists(path)) {
    std::FILE* created = openFile(path, "ab");
    if (!created) return false;
    std::fclose(created);
  }
  bool readOk = true;
  std::optional<std::vector<std::string>> lines = readConfigLines(systemFiles(), path, readOk);
  if (!lines) return false;
  config.groups.clear();
  if (lines->size() > 0) {
    ServerLine s = parseServerLine((*lines)[0]);
    config.server = s.server;
    config.authRequired = s.authRequired;
    if (s.userName) config.userName = *s.userName;
    if (s.passwordField) config.password = unprotectPassword(protector, *s.passwordField);
  }
  if (lines->size() > 1) {
    IdentityLine id = parseIdentityLine((*lines)[1]);
    config.port = id.port;
    if (id.realName) config.realName = *id.realName;
    if (id.afterName) {
      std::string_view rest = *id.afterName;
      if (!rest.empty() && rest[0] == ' ') rest.remove_prefix(1);
      config.email = std::string(rest);
    }
  }
  // Every newsgroup line, however many: what is loaded is what the window saves.
  for (size_t i = 2; i < lines->size(); ++i)
    config.groups.push_back(parseGroupLineDesktop((*lines)[i], protector));
  return readOk;
}

std::optional<int> readUserConfigForSync(const std::string& path, UserConfig& config,
                                         PasswordProtector& protector) {
  config = UserConfig{};
  bool readOk = true;
  std::optional<std::vector<std::string>> lines = readConfigLines(systemFiles(), path, readOk);
  if (!lines || lines->size() < 2) return std::nullopt;
  ServerLine s = parseServerLine((*lines)[0]);
  config.server = s.server;
  config.authRequired = s.authRequired;
  config.userName = s.userName.value_or("");
  config.password = unprotectPassword(protector, s.passwordField.value_or(""));

  IdentityLine id = parseIdentityLine((*lines)[1]);
  config.port = id.port;
  config.realName = id.realName.value_or("");
  if (id.afterName) {
    size_t pos = 0;
    config.email = std::string(nextToken(*id.afterName, pos));
  }

  for (size_t i = 2; i < lines->size() && config.groups.size() < kMaxConfigGroups; ++i) {
    const std::string& line = (*lines)[i];
    if (line.size() < 4) break;
    config.groups.push_back(parseGroupLineSync(line, protector));
  }
  return static_cast<int>(config.groups.size());
}

void stampLastUpdated(const std::string& path, const LocalDate& today, FileSystem& files) {
  bool readOk = true;
  size_t size = 0;
  bool endsWithLineEnd = true;
  std::optional<std::vector<std::string>> lines = readConfigLines(files, path, readOk, &size, &endsWithLineEnd);
  if (!lines || !readOk || size > kMaxConfigFileBytes || lines->size() < 2) return;
  std::string date = dateText(today);
  bool changed = false;
  for (size_t i = 2; i < lines->size(); ++i) {
    std::optional<std::string> stamped = stampedLine((*lines)[i], date);
    if (stamped && *stamped != (*lines)[i]) {
      (*lines)[i] = std::move(*stamped);
      changed = true;
    }
  }
  // Through a file beside it: a HotSync that dies meanwhile leaves the old zn.dat whole.
  if (changed) replaceFile(files, path, encodeConfigFile(*lines, endsWithLineEnd));
}

}  // namespace zn
