// Whole files: reading one into memory, and replacing one so that a crash or a full disk
// leaves either the old file or the new one in its place, never a part of one.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace zn {

// The few file operations the helpers below are made of. systemFiles() is the real one
// (on top of lib/base/system.h); tests put in one that fails where they want.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Binary mode; null when the file cannot be opened.
  virtual std::FILE* openForRead(const std::string& path) = 0;
  // Created or emptied, binary mode; null when the file cannot be opened.
  virtual std::FILE* openForWrite(const std::string& path) = 0;
  virtual bool write(std::FILE* f, const char* data, size_t size) = 0;
  // Puts what was written on the disk and closes the file (also when that fails).
  virtual bool flushAndClose(std::FILE* f) = 0;
  // Renames from to to, replacing to when it exists.
  virtual bool rename(const std::string& from, const std::string& to) = 0;
  virtual bool remove(const std::string& path) = 0;
};

FileSystem& systemFiles();

// The file's bytes, at most maxBytes of them, into content. False when the file cannot be
// opened or read; after a read error content holds what was read before it.
bool readWholeFile(const std::string& path, std::string& content, size_t maxBytes = SIZE_MAX);
bool readWholeFile(FileSystem& files, const std::string& path, std::string& content,
                   size_t maxBytes = SIZE_MAX);

// Writes content to the aside file (path + ".new" when aside is empty), puts it on the
// disk, closes it and renames it over path. False when any of that fails: the aside file
// is then removed and path is untouched.
bool replaceFile(const std::string& path, const std::string& content,
                 const std::string& aside = std::string());
bool replaceFile(FileSystem& files, const std::string& path, const std::string& content,
                 const std::string& aside = std::string());

// Text with every LF written as CR LF.
std::string withCrLf(const std::string& text);
// Text as this system's text files hold it: CR LF on Windows, as it is elsewhere.
std::string asTextFile(const std::string& text);

}  // namespace zn
