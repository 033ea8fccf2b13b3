// Whole files: reading one, and replacing one through a file beside it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "lib/base/files.h"
#include "tests/support/failing_files.h"
#include "tests/support/temp_dir.h"

using namespace zn;
using zntest::FailingFiles;
using zntest::readFileBytes;
using zntest::TempDir;
using zntest::writeFileBytes;

namespace {

using Fault = FailingFiles::Fault;

bool exists(const std::string& path) { return std::filesystem::exists(path); }

// Bytes a text mode would change: CR LF, a lone LF, Ctrl-Z, NUL, high bytes.
const std::string kOdd = std::string("a\r\nb\nc\x1A\0d\xF5\xF2\r", 13);

// More than one read buffer of 64 KB, with no repeating period that hides a lost chunk.
std::string bigContent() {
  // The numbers from 0 up, each followed by a blank, or by CR LF when it divides by 7. The loop
  // ends once the text has 200000 bytes or more, which is past three buffers of 65536 (196608), so
  // a reader has to go round at least four times.
  std::string s;
  for (int i = 0; s.size() < 200000; ++i) s += std::to_string(i) + (i % 7 ? " " : "\r\n");
  return s;
}

TEST(ReadWholeFile, ReadsEveryByteOrUpToTheLimit) {
  struct Case {
    const char* what;
    std::string bytes;
    // SIZE_MAX puts no limit on a row. A limit cuts the content and is no failure: 4 on kOdd gives
    // a, CR, LF, b, and 70000 on the large text ends 4464 bytes into the second buffer.
    size_t maxBytes;
    std::string want;
  };
  const std::string big = bigContent();
  const Case cases[] = {
      {"empty file", "", SIZE_MAX, ""},
      {"bytes a text mode would change", kOdd, SIZE_MAX, kOdd},
      {"larger than the read buffer", big, SIZE_MAX, big},
      {"limit inside the file", kOdd, 4, kOdd.substr(0, 4)},
      {"limit beyond one buffer", big, 70000, big.substr(0, 70000)},
      {"limit at the size", kOdd, kOdd.size(), kOdd},
      {"limit zero", kOdd, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    writeFileBytes(dir.file("f"), c.bytes);
    // Filled beforehand, so that the rows expecting an empty result show that the reader replaces
    // the string and does not append to it.
    std::string content = "left from before";
    EXPECT_TRUE(readWholeFile(dir.file("f"), content, c.maxBytes));
    EXPECT_EQ(content, c.want);
  }
}

TEST(ReadWholeFile, AMissingFileIsFalseAndEmpty) {
  TempDir dir;
  std::string content = "left from before";
  EXPECT_FALSE(readWholeFile(dir.file("none"), content));
  EXPECT_EQ(content, "");
  FailingFiles files;
  EXPECT_FALSE(readWholeFile(files, dir.file("none"), content));
}

TEST(ReplaceFile, PutsTheNewContentInPlaceAndLeavesNothingBeside) {
  struct Case {
    const char* what;
    bool oldFile;
    std::string content;
    const char* aside;  // empty: the default, the path + ".new"
  };
  const Case cases[] = {
      {"new file", false, "one\r\n", ""},
      {"over an old file", true, "two\r\n", ""},
      {"emptied", true, "", ""},
      {"bytes a text mode would change", true, kOdd, ""},
      {"large", true, bigContent(), ""},
      {"aside named by the caller", true, "three\r\n", "scratch.dat"},
      {"aside named by the caller, new file", false, "four\r\n", "scratch.dat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir.file("target.dat");
    // The expected place of the aside file. A row without a name passes no aside argument below,
    // so that replaceFile has to arrive at path + ".new" by itself.
    const std::string aside = *c.aside ? dir.file(c.aside) : path + ".new";
    if (c.oldFile) writeFileBytes(path, "old content, longer than the new one\r\n");
    FailingFiles files;
    EXPECT_TRUE(*c.aside ? replaceFile(files, path, c.content, aside)
                         : replaceFile(files, path, c.content));
    EXPECT_EQ(readFileBytes(path), c.content);
    EXPECT_FALSE(exists(aside));
    // One rename and no remove on success: the aside file goes away by becoming the target, and
    // the old target is not deleted first, which would leave a moment with no file at all.
    EXPECT_EQ(files.renames, 1);
    EXPECT_EQ(files.removes, 0);
  }
}

TEST(ReplaceFile, ALeftOverAsideFileIsWrittenAnew) {
  TempDir dir;
  const std::string path = dir.file("target.dat");
  // Longer than the new content, so that appending to it or writing over its start would show in
  // the target.
  writeFileBytes(path + ".new", "a longer left-over from a HotSync that died");
  EXPECT_TRUE(replaceFile(path, "new"));
  EXPECT_EQ(readFileBytes(path), "new");
  EXPECT_FALSE(exists(path + ".new"));
}

// Each failing step leaves the old file whole (or no file where there was none) and no
// aside file.
TEST(ReplaceFile, AFailingStepLeavesTheOldFileAndNoAsideFile) {
  struct Case {
    const char* what;
    Fault fault;
    int nth;
    // The failing call counts as reached, hence 1 for a failed write and 0 when the open fails
    // before it. It stays 1 for flush and rename although the content is over 200000 bytes: it
    // goes out in a single write.
    int writes;   // calls reached
    int renames;
  };
  const Case cases[] = {
      {"open", Fault::kOpen, 1, 0, 0},
      {"first write, half written", Fault::kWrite, 1, 1, 0},
      {"flush", Fault::kFlush, 1, 1, 0},
      {"rename", Fault::kRename, 1, 1, 1},
  };
  const std::string old = "old content\r\n" + bigContent();
  for (const Case& c : cases) {
    for (bool oldFile : {true, false}) {
      for (const char* asideName : {"", "templst.dat"}) {
        SCOPED_TRACE(std::string(c.what) + (oldFile ? ", old file" : ", no old file") +
                     (*asideName ? ", aside given" : ", default aside"));
        TempDir dir;
        const std::string path = dir.file("target.dat");
        const std::string aside = *asideName ? dir.file(asideName) : path + ".new";
        if (oldFile) writeFileBytes(path, old);
        FailingFiles files(c.fault, c.nth);
        EXPECT_FALSE(replaceFile(files, path, "new content\r\n" + bigContent(), aside));
        EXPECT_EQ(files.writes, c.writes);
        EXPECT_EQ(files.renames, c.renames);
        EXPECT_EQ(exists(path), oldFile);
        if (oldFile) {
          EXPECT_EQ(readFileBytes(path), old);
        }
        EXPECT_FALSE(exists(aside));
        // The next replacement, with nothing failing, goes through.
        EXPECT_TRUE(replaceFile(path, "after", aside));
        EXPECT_EQ(readFileBytes(path), "after");
      }
    }
  }
}

TEST(ReplaceFile, RealFailuresLeaveTheOldFile) {
  {
    SCOPED_TRACE("the aside file cannot be made: a folder stands in its place");
    TempDir dir;
    const std::string path = dir.file("target.dat");
    writeFileBytes(path, "old");
    // The file put inside keeps the folder from being removed as an empty one, and a clean-up that
    // went too far would show in it.
    std::filesystem::create_directory(path + ".new");
    writeFileBytes(path + ".new/keep", "x");
    EXPECT_FALSE(replaceFile(path, "new"));
    EXPECT_EQ(readFileBytes(path), "old");
    EXPECT_EQ(readFileBytes(path + ".new/keep"), "x");
  }
  {
    SCOPED_TRACE("the target is a folder: the rename fails");
    TempDir dir;
    const std::string path = dir.file("target.dat");
    std::filesystem::create_directory(path);
    writeFileBytes(path + "/keep", "x");
    EXPECT_FALSE(replaceFile(path, "new"));
    EXPECT_EQ(readFileBytes(path + "/keep"), "x");
    // The aside file is written before the rename is tried, so this failure has to take it away
    // again.
    EXPECT_FALSE(exists(path + ".new"));
  }
}

TEST(TextLineEnds, EveryLfGetsItsCr) {
  struct Case {
    std::string text, crlf;
  };
  const Case cases[] = {
      {"", ""},
      {"a\n", "a\r\n"},
      {"a\nb", "a\r\nb"},
      {"\n\n", "\r\n\r\n"},
      {"a\r\nb\n", "a\r\r\nb\r\n"},  // as a text mode writes it
      {"no line end", "no line end"},
  };
  for (const Case& c : cases) {
    // withCrLf looks at the LF alone: a CR already standing before it stays, and CR LF comes out
    // as CR CR LF. Applying it twice therefore doubles the CRs.
    EXPECT_EQ(withCrLf(c.text), c.crlf) << c.text;
#ifdef _WIN32
    EXPECT_EQ(asTextFile(c.text), c.crlf) << c.text;
#else
    // Away from Windows the same table checks that the text comes back unchanged.
    EXPECT_EQ(asTextFile(c.text), c.text) << c.text;
#endif
  }
}

}  // namespace
