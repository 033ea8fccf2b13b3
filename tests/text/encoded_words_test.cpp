// The encoder of posted headers against the decoder of fetched ones: what the handheld
// posts reads back as it was written.
#include <gtest/gtest.h>

#include <string>

#include "text/encoded_words.h"
#include "text/mime.h"

namespace {

// The header's value as a reader gets it: "Name: " gone, the folds joined.
std::string unfoldedValue(const std::string& line) {
  std::string value = line.substr(line.find(": ") + 2);
  for (size_t at; (at = value.find("\r\n")) != std::string::npos;) value.erase(at, 2);
  return value;
}

TEST(EncodedWords, RoundTripThroughTheDecoder) {
  std::string longWords;
  for (int i = 0; i < 30; ++i) longWords += (i % 3 ? "word " : "w\xf6rd ");
  const std::string texts[] = {
      "plain ASCII, left as it is",
      "Re: Caf\xe9 au lait",
      "Gr\xfc\xdf" "e aus K\xf6ln \x96 \x80 5",
      std::string(60, '\xe9'),
      longWords + "end",
      "a =?b?= \xe9 c",  // a word that looks encoded goes encoded with its neighbour
      "\xe9\"\\(),.:;<>@[]=?_ !*+-/aZ9",
      "tail blanks \xe4  ",
  };
  for (const std::string& text : texts) {
    for (bool whole : {false, true}) {
      const std::string line = zn::encodedHeader("Subject", text, whole);
      EXPECT_EQ(zn::decodeHeaderText(unfoldedValue(line)), text) << line;
    }
  }
}

}  // namespace
