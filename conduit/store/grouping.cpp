/*
 * Decides which articles share a thread and numbers the new ones. assignThreads takes the unplaced
 * articles in order and tries history first: a match joins that thread, otherwise the article
 * opens a new thread and gathers the later articles that match it. Message-IDs and References are
 * compared before subjects.
 */
#include "conduit/store/grouping.h"

#include <algorithm>
#include <climits>
#include <string_view>

#include "lib/base/numbers.h"
#include "sdk/hotsync/services.h"

namespace zn {

namespace {

constexpr std::string_view kReply = "Re: ";

// The subject without its two-character marker.
std::string_view bareSubject(const std::string& subject) {
  std::string_view s(subject);
  return s.size() > 2 ? s.substr(2) : std::string_view();
}

bool isReplyTo(std::string_view reply, std::string_view original) {
  // The prefix test comes first, so the last substr never starts past the end. "Re: lunch" answers
  // "lunch", but "Re: Re: lunch" does not answer "Re: lunch".
  return reply.substr(0, kReply.size()) == kReply &&
         original.substr(0, kReply.size()) != kReply && reply.substr(kReply.size()) == original;
}

std::vector<std::string_view> referenceWords(const std::string& refs) {
  std::vector<std::string_view> words;
  std::string_view s(refs);
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && s[i] == ' ') ++i;
    size_t start = i;
    while (i < s.size() && s[i] != ' ') ++i;
    if (i > start) words.push_back(s.substr(start, i - start));
  }
  return words;
}

// a's side of the comparison, worked out once for the many comparisons of one article.
struct Probe {
  explicit Probe(const Article& article) : a(article) {
    if (a.references) words = referenceWords(*a.references);
  }
  // The words are views into this article's references, so it must outlive the Probe and not be
  // moved from meanwhile.
  const Article& a;
  std::vector<std::string_view> words;
};

bool contains(const std::optional<std::string>& refs, const std::string& id) {
  return refs && refs->find(id) != std::string::npos;
}

bool sameThread(const Probe& p, const Article& b) {
  const Article& a = p.a;
  // An empty ID would be found in any References text and so join unrelated articles.
  if (a.messageId.empty() || b.messageId.empty()) return false;
  if (contains(a.references, b.messageId)) return true;
  if (contains(b.references, a.messageId)) return true;
  if (a.subject == b.subject) return true;
  std::string_view sa = bareSubject(a.subject), sb = bareSubject(b.subject);
  if (isReplyTo(sa, sb)) return true;
  if (isReplyTo(sb, sa)) return true;
  if (a.references && b.references) {
    for (std::string_view w : p.words)
      if (b.references->find(w) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

bool sameThread(const Article& a, const Article& b) { return sameThread(Probe(a), b); }

std::vector<Article> assignThreads(std::vector<Article> articles,
                                   const std::vector<Article>& history, int32_t maxMessages,
                                   SyncManager& sync) {
  int64_t base = 1;
  for (const Article& h : history) base = std::max<int64_t>(base, int64_t(h.threadId) + 1);
  // New threads count down from here. With 7 as the highest thread in history and maxMessages 50,
  // base is 8 and the new threads get 58, 57 and so on.
  int64_t next = base + maxMessages;

  std::vector<Article> result;
  result.reserve(articles.size());
  std::vector<bool> placed(articles.size(), false);
  for (size_t i = 0; i < articles.size(); ++i) {
    if (placed[i]) continue;
    Article& p = articles[i];
    Probe probe(p);
    size_t match = history.size();
    for (size_t k = 0; k < history.size(); ++k) {
      sync.yieldCycles(1);
      if (sameThread(probe, history[k])) {
        match = k;
        break;
      }
    }
    placed[i] = true;
    if (match < history.size()) {
      const Article& h = history[match];
      int32_t lowest = h.threadPos;
      for (size_t k = match + 1; k < history.size(); ++k)
        if (history[k].threadId == h.threadId) lowest = std::min(lowest, history[k].threadPos);
      // Articles placed earlier in this run count too, so two that join a thread whose lowest
      // position is 0 get -1 and then -2.
      for (const Article& r : result)
        if (r.threadId == h.threadId) lowest = std::min(lowest, r.threadPos);
      p.threadId = h.threadId;
      p.threadPos = clampToInt32(int64_t(lowest) - 1);
      result.push_back(std::move(p));
      continue;
    }
    const int32_t thread = clampToInt32(next);
    p.threadId = thread;
    p.threadPos = 0;
    // Copied rather than moved, because probe still reads p in the loop below.
    result.push_back(p);
    int32_t pos = 0;
    for (size_t j = i + 1; j < articles.size(); ++j) {
      // Candidates are compared with the opening article only, not with those that joined it. One
      // taken here is never tested against history.
      if (placed[j] || !sameThread(probe, articles[j])) continue;
      placed[j] = true;
      articles[j].threadId = thread;
      articles[j].threadPos = ++pos;
      result.push_back(std::move(articles[j]));
    }
    next -= 1;
  }
  return result;
}

}  // namespace zn
