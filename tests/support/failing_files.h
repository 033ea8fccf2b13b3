// The real files, failing where a test says: the n-th open for writing, the n-th write
// (after writing half of its bytes, as a full disk does), the n-th flush, or the n-th rename.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>

#include "lib/base/files.h"

namespace zntest {

class FailingFiles : public zn::FileSystem {
 public:
  enum class Fault { kNone, kOpen, kWrite, kFlush, kRename };

  explicit FailingFiles(Fault fault = Fault::kNone, int nth = 1) : fault_(fault), nth_(nth) {}

  std::FILE* openForRead(const std::string& path) override { return real_.openForRead(path); }
  std::FILE* openForWrite(const std::string& path) override {
    if (fails(Fault::kOpen, opens)) return nullptr;
    return real_.openForWrite(path);
  }
  bool write(std::FILE* f, const char* data, size_t size) override {
    if (fails(Fault::kWrite, writes)) {
      real_.write(f, data, size / 2);
      return false;
    }
    return real_.write(f, data, size);
  }
  bool flushAndClose(std::FILE* f) override {
    if (fails(Fault::kFlush, flushes)) {
      real_.flushAndClose(f);
      return false;
    }
    return real_.flushAndClose(f);
  }
  bool rename(const std::string& from, const std::string& to) override {
    if (fails(Fault::kRename, renames)) return false;
    return real_.rename(from, to);
  }
  bool remove(const std::string& path) override {
    ++removes;
    return real_.remove(path);
  }

  // Calls so far, the failed one included.
  int opens = 0, writes = 0, flushes = 0, renames = 0, removes = 0;

 private:
  bool fails(Fault which, int& count) {
    ++count;
    return fault_ == which && count == nth_;
  }

  Fault fault_;
  int nth_;
  zn::FileSystem& real_ = zn::systemFiles();
};

}  // namespace zntest
