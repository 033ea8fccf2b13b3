// Articles written on the handheld (ZNPosted records) and the article text posted for them.
#pragma once
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

#include "lib/userconfig/userconfig.h"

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

// The From line; a real name with bytes above 127 is sent as encoded words, not quoted.
std::string fromLine(const UserConfig& config);
std::string dateLine(std::time_t utc);
// 1 + the line feeds in the body after its first character.
int countLines(const std::string& body);
// Makes the body safe to send: a line is the text up to a line feed (or the end of the
// body) and its content leaves out a CR before that line feed. A line whose content is "."
// becomes ","; one that begins with "." and holds more gets a second dot, which the server
// removes again. Line ends stay as written.
std::string applyDotRule(const std::string& body);

// The domain of the Message-IDs this user's articles carry: that of the e-mail address
// (after its last "@") when it is a valid domain name of two labels or more, else
// "zennet.invalid".
std::string messageIdDomain(const std::string& email);
// "<zn.TIME.COUNTER.RANDOM@domain>" (RFC 5536 section 3.1.3): the time, the counter and
// the 64 random bits in lower-case hexadecimal.
std::string formatMessageId(std::time_t now, uint32_t counter, uint64_t random,
                            const std::string& domain);
// A new Message-ID for an article of this user: the time, a counter of the process and 64
// bits from the system's random source. None when that source failed.
std::optional<std::string> newMessageId(const UserConfig& config, std::time_t now);

// The whole article as sent after POST's 340, ending with the line ".". A body with bytes
// above 127 is declared as windows-1252 text sent as 8-bit. messageId, when not empty, is
// the article's Message-ID.
std::string composeArticle(const UserConfig& config, const OutgoingArticle& article,
                           const std::optional<std::string>& references, std::time_t now,
                           const std::string& messageId = std::string());

}  // namespace zn
