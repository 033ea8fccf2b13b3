// Line formats of the list files sortlst.dat and zensetlst.dat, and their reading rules.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "conduit/sync_context.h"

namespace zn {

// Line buffers: a group's history is read with the larger one, everything else with 2048.
constexpr size_t kHistoryLineBuffer = 5000;
constexpr size_t kListLineBuffer = 2048;

// What a text field reads as when its line lacks it.
extern const char* const kMissingText;

// The lines of a file as a C line reader with a buffer of bufferSize bytes sees them: each
// at most bufferSize - 1 characters, ending after its '\n' when it has one (a longer line
// comes as several). CR LF is taken as '\n'.
std::vector<std::string> splitLines(const std::string& content, size_t bufferSize);

// The line that ends section 1 of sortlst.dat.
bool isEmptyLine(const std::string& line);

// The first blank-separated token of a line, empty when there is none.
std::string firstToken(const std::string& line);

// A section-1 line of sortlst.dat: "%s %d %d".
struct GroupLine {
  std::string name = kMissingText;
  std::optional<int32_t> fileNumber;
  std::optional<int32_t> count;
};
GroupLine parseGroupLine(const std::string& line);
std::string formatGroupLine(const std::string& name, int32_t fileNumber, int32_t count);

// A section-2 line of sortlst.dat: file number, threadId, threadPos, sequence, Message-ID,
// the references in quotes ("(null)" for none) and the subject in doubled quotes.
struct ArticleLine {
  std::optional<int32_t> fileNumber;
  Article article;  // subject, references, messageId, threadId, threadPos, sequence
};
ArticleLine parseArticleLine(const std::string& line);
std::string formatArticleLine(int32_t fileNumber, const Article& article);

// The first "%d" field of a line, none when it does not read as a number.
std::optional<int32_t> firstNumber(const std::string& line);

// Appends a line that this program makes; a copied line that lacked its line end gets one
// first, so the new line never runs into it.
void appendMadeLine(std::string& out, const std::string& line);

// The rewrites of the list files, on their contents (a missing file is empty).
// zensetlst.dat: the lines whose first token names a handheld group.
std::string pruneSetList(const std::string& content, const std::vector<HandheldGroup>& handheld);
// sortlst.dat: the group and article lines whose file number is a handheld group's.
std::string pruneSortList(const std::string& content, const std::vector<HandheldGroup>& handheld);
// sortlst.dat with the group's count 0 and its article lines gone.
std::string resetSortList(const std::string& content, const std::string& groupName);
// The group's remembered articles.
std::vector<Article> historyFromSortList(const std::string& content, const std::string& groupName);
// sortlst.dat extended by the articles (those with a Message-ID) of the group.
std::string appendToSortList(const std::string& content, const std::string& groupName,
                             int32_t groupNumber, const std::vector<Article>& articles);

// Leading decimal digits as a non-negative number (0 when there are none), saturated.
int32_t leadingNumber(const char* text, size_t length);

}  // namespace zn
