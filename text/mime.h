// MIME for the handheld: encoded words in header values, transfer encodings, charsets,
// format=flowed, multipart and HTML bodies, all made Windows-1252 text.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace zn {

// CR LF, the notice, CR LF: what replaces an attachment that was left out.
extern const char kAttachmentNotice[];

// A Subject or From value as the handheld shows it: encoded words and raw UTF-8 decoded;
// what does not decode stays as it arrived.
std::string decodeHeaderText(const std::string& raw);

// A body as fetchBody gives it (CRs as blanks; cutOff: the body did not arrive whole)
// decoded according to its header block. Never longer than body.
std::string decodeBody(const std::string& headerBlock, const std::string& body, bool cutOff);

// The header block's Content-Type is multipart with a boundary: such a body is received
// as BodyKind::Multipart, its parts telling decodeBody what is a file.
bool multipartBody(const std::string& headerBlock);

// The single decoders, on text with LF line ends (the fuzz target calls them directly).
// whole: false when the text was cut off anywhere.
std::optional<std::string> decodeBase64Text(std::string_view text, bool whole);
std::string decodeQuotedPrintable(std::string_view text, bool whole);
std::string joinFlowed(std::string_view text, bool delSp);
std::string htmlToText(std::string_view html);

}  // namespace zn
