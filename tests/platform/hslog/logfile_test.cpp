// The HotSync log file: one entry per line, exact texts, parsed back.
#include <gtest/gtest.h>

#include <cstdarg>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/hslog/logfile.h"
#include "tests/support/temp_dir.h"

using zn::LogEntry;
using zntest::TempDir;

namespace {

// Reaches the va_list form of the call, which takes C arguments of mixed types such as int and
// char. The test below calls addFormattedEntry directly for plain text arguments.
void formatted(zn::LogFile& log, int32_t activity, int32_t flag, const char* format, ...) {
  va_list args;
  va_start(args, format);
  log.addFormattedEntryV(activity, flag, format, args);
  va_end(args);
}

}  // namespace

TEST(LogFile, EntriesAreOneLineEachAndParseBackExactly) {
  TempDir dir;
  const std::string path = dir.file("HotSync.log");
  zn::LogFile conduit(path);
  // Both logs write to the same path and differ in the source they put in the first field. The
  // first one, given no source, writes "conduit".
  zn::LogFile hotsync(path, "hotsync");
  const std::vector<LogEntry> entries = {
      {"hotsync", -1, 0, "HotSync started"},
      {"conduit", 22, 1, "Zennet - Could not open newsgroup a\tb."},
      {"conduit", 19, 0, ""},
      {"conduit", 20, 0, "Zennet"},
      {"conduit", -1, 1, "line\nbreak\r\nand \\ backslash \\n not an escape"},
      {"conduit", 21, 0, std::string("\x95 subject \x01\x1F\x7F\xFF", 14)},
  };
  // The source picks the log object, so the two writers take turns on one file and the order of
  // the lines must be the order of the calls.
  for (const LogEntry& e : entries)
    (e.source == "hotsync" ? hotsync : conduit).addEntry(e.text, e.activity, e.flag);

  EXPECT_EQ(zn::parseLogFile(path), entries);
  const std::string raw = zntest::readFileBytes(path);
  // The inner find gives the end of line one and the outer find the end of line two; adding 1
  // keeps that newline, so exactly two whole lines are compared.
  EXPECT_EQ(raw.substr(0, raw.find('\n', raw.find('\n') + 1) + 1),
            "hotsync\t-1\t0\tHotSync started\n"
            "conduit\t22\t1\tZennet - Could not open newsgroup a\\tb.\n");
  EXPECT_NE(raw.find("conduit\t-1\t1\tline\\nbreak\\r\\nand \\\\ backslash \\\\n not an escape\n"),
            std::string::npos);
  // Control bytes and 0x7F are written as \x and two hex digits, while 0xFF stays a raw byte.
  EXPECT_NE(raw.find("\\x01\\x1F\\x7F\xFF\n"), std::string::npos);
  size_t lines = 0;
  for (char c : raw) lines += c == '\n';
  // Line breaks inside a text must be escaped, or the entry with "\n" and "\r\n" would raise the
  // count above six.
  EXPECT_EQ(lines, entries.size());
}

TEST(LogFile, FormattedEntries) {
  TempDir dir;
  zn::LogFile log(dir.file("log.txt"));
  log.addFormattedEntry(22, 1, "Zennet - Could not open newsgroup %s.", "comp.lang.c");
  formatted(log, 22, 0, "Zennet - %s: %d of %u, %c%%", "alt.test", -3, 7u, 'x');
  // Long enough to show that formatting does not cut at a small fixed buffer: the entry must come
  // back with all 5001 characters, "!" included.
  std::string longText(5000, 'y');
  formatted(log, -1, 0, "%s!", longText.c_str());
  // An empty format with an argument left over still makes an entry, with empty text.
  log.addFormattedEntry(19, 0, "", "ignored");
  std::vector<LogEntry> got = zn::parseLogFile(dir.file("log.txt"));
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0], (LogEntry{"conduit", 22, 1, "Zennet - Could not open newsgroup comp.lang.c."}));
  EXPECT_EQ(got[1].text, "Zennet - alt.test: -3 of 7, x%");
  EXPECT_EQ(got[2].text, longText + "!");
  EXPECT_EQ(got[3], (LogEntry{"conduit", 19, 0, ""}));
}

TEST(LogFile, MalformedLinesAreRejected) {
  const char* bad[] = {
      "",
      "conduit\t22\t1",            // no text field
      "somebody\t22\t1\ttext",     // unknown source
      "conduit\tx\t1\ttext",
      "conduit\t22\t\ttext",
      "conduit\t99999999999\t1\ttext",
      "conduit\t22\t1\ttab\there",
      "conduit\t22\t1\tdangling \\",
      "conduit\t22\t1\tbad \\q escape",
      "conduit\t22\t1\tshort \\x4",
      "conduit\t22\t1\tnot hex \\xZZ",
  };
  // Each line breaks one rule. A raw tab in the text is refused too, because tabs separate the
  // fields and a real one is written as \t.
  for (const char* line : bad) {
    LogEntry e;
    EXPECT_FALSE(zn::parseLogLine(line, e)) << line;
  }
  LogEntry e;
  // The lowest 32-bit activity is still in range, and hex digits are accepted in lower case: \x4a
  // is "J".
  ASSERT_TRUE(zn::parseLogLine("conduit\t-2147483648\t1\t\\x41\\x4a", e));
  EXPECT_EQ(e.activity, INT32_MIN);
  EXPECT_EQ(e.text, "AJ");

  TempDir dir;
  // A missing file reads as an empty log, but one bad line makes the whole file fail, even after a
  // good entry.
  EXPECT_TRUE(zn::parseLogFile(dir.file("missing.log")).empty());
  zntest::writeFileBytes(dir.file("bad.log"), "conduit\t20\t0\tZennet\nnot an entry\n");
  EXPECT_THROW(zn::parseLogFile(dir.file("bad.log")), std::runtime_error);
}

TEST(LogFile, EntriesFromTwoThreadsStayWhole) {
  TempDir dir;
  zn::LogFile log(dir.file("log.txt"));
  // The id goes into the text, the filler letter and the flag, so a line mixed from both threads
  // would not match what the flag predicts.
  auto writer = [&log](int id) {
    for (int i = 0; i < 200; ++i)
      log.addEntry("thread " + std::to_string(id) + " entry " + std::to_string(i) +
                       std::string(100, char('a' + id)),
                   -1, id);
  };
  std::thread a(writer, 0), b(writer, 1);
  a.join();
  b.join();
  std::vector<LogEntry> got = zn::parseLogFile(dir.file("log.txt"));
  ASSERT_EQ(got.size(), 400u);
  // The next entry number expected from each thread. The threads may interleave freely, but each
  // one's own entries must stay in order: the first line with flag 1 has to be "thread 1 entry 0",
  // wherever it stands in the file.
  int next[2] = {0, 0};
  for (const LogEntry& e : got) {
    int id = e.flag;
    EXPECT_EQ(e.text, "thread " + std::to_string(id) + " entry " + std::to_string(next[id]++) +
                          std::string(100, char('a' + id)));
  }
}
