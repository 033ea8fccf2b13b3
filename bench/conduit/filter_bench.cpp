// The walk's work on a header after HEAD (Subject and From taken and decoded) with the
// filter check of 50 rules, against the same work without rules.
// usage: filter_bench [ARTICLES]   (default 20000)
// Prints nanoseconds per article for both, and what the 50 rules add. The ratio is of this
// header work alone; a walk's article also costs a HEAD and a BODY on the network.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "lib/userconfig/filters.h"
#include "text/header_fields.h"
#include "text/mime.h"

namespace {

// Header blocks as HEAD gives them (CRs as blanks), some subjects encoded.
std::vector<std::string> headerBlocks(int count) {
  std::vector<std::string> blocks;
  for (int i = 0; i < count; ++i) {
    std::string subject = i % 3 == 0 ? "=?UTF-8?Q?Gr=C3=BC=C3=9Fe_aus_K=C3=B6ln_" + std::to_string(i) + "?="
                          : i % 3 == 1 ? "Re: Re: A question about thread number " + std::to_string(i)
                                       : "Announcing release " + std::to_string(i) + " of the tools";
    blocks.push_back("Path: news.example!not-for-mail \nFrom: Poster " + std::to_string(i % 97) +
                     " <poster" + std::to_string(i % 97) + "@example.org> \nNewsgroups: de.test \n"
                     "Subject: " + subject + " \nDate: Mon, 13 Dec 1999 10:22:33 +0100 \n"
                     "Message-ID: <" + std::to_string(i) + "@example.org> \n"
                     "References: <1@example.org> <2@example.org> \nLines: 12 \n"
                     "Content-Type: text/plain; charset=utf-8 \nUser-Agent: Bench/1.0 \n");
  }
  return blocks;
}

// 50 rules of every kind, none of which matches the blocks above (every article is walked
// in full either way).
std::vector<zn::FilterRule> fiftyRules() {
  std::vector<zn::FilterRule> rules;
  for (int i = 0; i < 50; ++i) {
    zn::FilterRule r;
    r.header = zn::FilterHeader(i % 3);
    r.kind = i % 5 == 0 ? zn::FilterKind::Thread : zn::FilterKind::Contains;
    if (r.kind == zn::FilterKind::Thread) r.header = zn::FilterHeader::Subject;
    r.newsgroup = i % 4 == 0 ? "de.test" : "";
    r.text = "unwanted text " + std::to_string(i) + " \xC4rger";
    rules.push_back(r);
  }
  return rules;
}

double nsPerArticle(const std::vector<std::string>& blocks, const zn::FilterSet& filters,
                    int* matched) {
  const auto start = std::chrono::steady_clock::now();
  int hits = 0;
  for (const std::string& block : blocks) {
    const std::string from = zn::decodeHeaderText(zn::headerFrom(block));
    std::optional<std::string> subject = zn::headerSubject(block);
    if (subject) subject = zn::decodeHeaderText(*subject);
    if (!filters.empty() && filters.matches("de.test", subject.value_or(""), from)) ++hits;
  }
  const auto ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start);
  *matched = hits;
  return ns.count() / double(blocks.size());
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 20000;
  const std::vector<std::string> blocks = headerBlocks(count);
  const zn::FilterSet none, fifty(fiftyRules());
  double best0 = 1e30, best50 = 1e30;
  int matched = 0;
  for (int round = 0; round < 7; ++round) {  // alternating, the best of each
    int m0 = 0;
    best0 = std::min(best0, nsPerArticle(blocks, none, &m0));
    best50 = std::min(best50, nsPerArticle(blocks, fifty, &matched));
  }
  std::printf("articles %d: header work without rules %.0f ns/article, with 50 rules %.0f"
              " ns/article (+%.0f ns, ratio %.2f of the header work alone; %d matched)\n",
              count, best0, best50, best50 - best0, best50 / best0, matched);
  return matched == 0 ? 0 : 1;
}
