// PackSpool: a nameless file that holds the stored arrays of packed meshes until they are
// written, so that a scene of millions of meshes does not hold even their compressed arrays in
// memory (the system keeps what it can of the file in its page cache, which it writes back and
// drops under memory pressure). The file is made in a given folder (beside the output, where
// the file written is about as large) with O_TMPFILE, or, where the file system has no nameless
// files, under a name that is removed at once; it goes with the last descriptor. Safe to use
// from several threads.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace fbxsdk::detail {

class PackSpool {
public:
  // A new empty spool file in `folder`; throws WriteError naming the folder and the reason.
  explicit PackSpool(const std::string& folder);
  PackSpool(const PackSpool&) = delete;
  PackSpool& operator=(const PackSpool&) = delete;
  ~PackSpool();

  // Appends `size` bytes and returns their offset; throws WriteError when they cannot all be
  // written (a full disk, a file size limit).
  std::uint64_t Append(const unsigned char* data, std::size_t size);
  // Reads `size` bytes from `offset`; throws WriteError when they cannot all be read.
  void Read(std::uint64_t offset, unsigned char* out, std::size_t size) const;

private:
  std::string folder_;
  int fd_ = -1;
  std::atomic<std::uint64_t> end_{0};
};

}  // namespace fbxsdk::detail
