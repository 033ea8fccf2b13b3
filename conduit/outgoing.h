// Articles written on the handheld (ZNPosted records) and the article text posted for them.
#pragma once
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

#include "conduit/userconfig/userconfig.h"

namespace zn {

struct OutgoingArticle {
  uint32_t recordId = 0;
  std::string subject;
  std::string body;
  std::string newsgroup;
  std::string replyKey;  // "none", or three numbers each followed by a line feed
};

// The four NUL-terminated texts of a record; texts the record lacks are empty.
OutgoingArticle parseOutgoingRecord(const char* data, size_t size, uint32_t recordId);

// The three numbers of a reply key; none for a new article ("none") or a key without them.
struct ReplyKey {
  long fileNumber = 0;
  long threadId = 0;
  long threadPos = 0;
};
std::optional<ReplyKey> parseReplyKey(const std::string& key);

// The References value for the remembered article the key names: its References as
// extracted (ending in a blank) followed by its Message-ID, or the Message-ID alone.
std::optional<std::string> lookupReferences(const std::string& sortlstPath, const ReplyKey& key);

// Header-line texts from the handheld: a CR or LF would add header lines or end the
// article early, so each becomes a blank.
std::string headerText(const std::string& text);

std::string fromLine(const UserConfig& config);
std::string dateLine(std::time_t utc);
// 1 + the line feeds in the body after its first character.
int countLines(const std::string& body);
// CR LF "." CR LF becomes CR LF "," CR LF, so the body cannot end the article early.
std::string applyDotRule(const std::string& body);

// The whole article as sent after POST's 340, ending with the line ".".
std::string composeArticle(const UserConfig& config, const OutgoingArticle& article,
                           const std::optional<std::string>& references, std::time_t now);

}  // namespace zn
