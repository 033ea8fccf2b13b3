/*
 * Reads whole files into a string and replaces files by way of a second one. The overloads without
 * a FileSystem hand systemFiles() to those that do the work. A replacement goes through write,
 * flush, close and rename in that order, and a failure on the way ends in removing the second
 * file.
 */
#include "lib/base/files.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "lib/base/system.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace zn {

namespace {

class SystemFiles : public FileSystem {
 public:
  std::FILE* openForRead(const std::string& path) override { return openFile(path, "rb"); }
  std::FILE* openForWrite(const std::string& path) override { return openFile(path, "wb"); }
  bool write(std::FILE* f, const char* data, size_t size) override {
    return std::fwrite(data, 1, size, f) == size;
  }
  bool flushAndClose(std::FILE* f) override {
    bool ok = std::fflush(f) == 0 && !std::ferror(f);
    // On the disk before the rename, so that a power cut cannot leave an empty new file.
#ifdef _WIN32
    ok = ok && _commit(_fileno(f)) == 0;
#else
    ok = ok && fsync(fileno(f)) == 0;
#endif
    // fclose stands left of the && so that the file is closed even when flushing failed.
    return std::fclose(f) == 0 && ok;
  }
  bool rename(const std::string& from, const std::string& to) override {
    std::error_code ec;
    std::filesystem::rename(hostPath(from), hostPath(to), ec);
    return !ec;
  }
  bool remove(const std::string& path) override { return removeFile(path); }
};

}  // namespace

FileSystem& systemFiles() {
  static SystemFiles files;
  return files;
}

bool readWholeFile(const std::string& path, std::string& content, size_t maxBytes) {
  return readWholeFile(systemFiles(), path, content, maxBytes);
}

bool readWholeFile(FileSystem& files, const std::string& path, std::string& content,
                   size_t maxBytes) {
  // Cleared before the open, so a file that cannot be opened leaves content empty.
  content.clear();
  std::FILE* f = files.openForRead(path);
  if (!f) return false;
  std::error_code ec;
  // Asked of the real disk even when files is another FileSystem, so the result may only steer the
  // reservation, never the reading.
  uintmax_t size = std::filesystem::file_size(hostPath(path), ec);  // only a hint
  if (!ec && size < (uintmax_t(1) << 30)) content.reserve(std::min(size_t(size), maxBytes));
  char buf[65536];
  while (content.size() < maxBytes) {
    // With maxBytes 70000 the first round asks for 65536 bytes and the second for 4464.
    size_t want = std::min(sizeof buf, maxBytes - content.size());
    size_t n = std::fread(buf, 1, want, f);
    content.append(buf, n);
    // A short read means the end of the file or an error; ferror below tells them apart.
    if (n < want) break;
  }
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

bool replaceFile(const std::string& path, const std::string& content, const std::string& aside) {
  return replaceFile(systemFiles(), path, content, aside);
}

bool replaceFile(FileSystem& files, const std::string& path, const std::string& content,
                 const std::string& aside) {
  const std::string temp = aside.empty() ? path + ".new" : aside;
  std::FILE* f = files.openForWrite(temp);
  if (!f) return false;
  bool ok = files.write(f, content.data(), content.size());
  // flushAndClose comes first in the && so that a failed write still closes the file before it is
  // removed.
  ok = files.flushAndClose(f) && ok;
  ok = ok && files.rename(temp, path);
  if (!ok) files.remove(temp);
  return ok;
}

std::string withCrLf(const std::string& text) {
  std::string out;
  // Room for one LF in every 16 characters; text with more of them just makes the string grow.
  out.reserve(text.size() + text.size() / 16 + 2);
  for (char c : text) {
    // A CR already there is not looked at: CR LF in the input comes out as CR CR LF.
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::string asTextFile(const std::string& text) {
#ifdef _WIN32
  return withCrLf(text);
#else
  return text;
#endif
}

}  // namespace zn
