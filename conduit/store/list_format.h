// The bytes of the conduit's files sortlst.dat, zensetlst.dat and syncf.dat: their line
// formats and reading rules. Every reader and writer of these files goes through here.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "conduit/store/sync_types.h"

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

// The line of content that starts at pos, whole, as splitLines gives lines: a CR LF line end
// as '\n'. next: where the line after it starts.
std::string lineAt(const std::string& content, size_t pos, size_t& next);

// The line that ends section 1 of sortlst.dat, for every reader of the file: an empty line,
// with or without its CR (the line as lineAt and splitLines give it).
bool isEmptyLine(std::string_view line);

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

// A number of a reply key, or of the sortlst.dat article line it names, read as strtol
// reads it (white space first; beyond long's range it reads as long's limit). On success
// s is advanced past it.
bool readKeyNumber(std::string_view& s, long& out);
// sortlst.dat's References for the remembered article with these numbers (the first
// article line, of any length, that has them): its References as kept (ending in a blank)
// followed by its Message-ID, or the Message-ID alone; none when no line has them.
std::optional<std::string> referencesFromSortList(const std::string& content, long fileNumber,
                                                  long threadId, long threadPos);

// zensetlst.dat: one line "newsgroup number" per newsgroup, with CR LF line ends.
// The number on the first line of the group; none without one.
std::optional<std::string> lastArticleFromSetList(const std::string& content,
                                                  const std::string& group);
// The file with every line of the group replaced by "group number", or the line added when
// there is none; every line rewritten with CR LF.
std::string setListWithLastArticle(const std::string& content, const std::string& group,
                                   const std::string& number);

// posted.dat: a line per ZNPosted record, its record ID and the fingerprint of its texts
// (16 hexadecimal digits): "ID PRINT" once the server has the article; "waiting ID PRINT
// <Message-ID>" before that, with the Message-ID chosen for it. The posted.dat of earlier
// versions holds lines of the first kind only, and those versions pass over the second.
struct PostedLine {
  uint32_t recordId = 0;
  unsigned long long print = 0;
  bool accepted = false;
  std::string messageId;  // of a waiting record: "<...>", no blanks or controls, at most 250
};
// None for a line of neither kind (a waiting line's Message-ID must be as above).
std::optional<PostedLine> parsePostedLine(std::string line);
std::string formatPostedLine(const PostedLine& line);  // with its LF

// syncf.dat: the batch number in decimal, then a line end. A file without a number at its
// start (after blanks and line ends) reads as 0; a larger one than 32 bits as the limit.
uint32_t parseBatchFile(const std::string& content);
std::string formatBatchFile(uint32_t batch);

}  // namespace zn
