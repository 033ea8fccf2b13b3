// The values of header fields in a header block as HEAD gives it (CRs as blanks).
#pragma once
#include <optional>
#include <string>

namespace zn {

// Header values from a header block of HEAD. The subject comes without the blank
// that replaced its CR, and is none when the block has no Subject field.
std::string headerFrom(const std::string& block);
std::optional<std::string> headerSubject(const std::string& block);
std::optional<std::string> headerReferences(const std::string& block);
std::optional<std::string> headerMessageId(const std::string& block);
std::string headerDate(const std::string& block);
// Any field's value, its folds joined, without its final blank; none when missing.
std::optional<std::string> headerField(const std::string& block, const char* name);

}  // namespace zn
