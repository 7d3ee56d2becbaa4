// Byte outputs of the writers: a sequential stream whose earlier bytes can be patched
// (record end offsets and lengths are known only after the record's content).
#pragma once

#include <cstdint>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "platform/common/savetarget.h"

namespace fbxsdk::detail {

class ByteOutput {
public:
  virtual ~ByteOutput() = default;
  virtual void Write(const void* data, std::size_t size) = 0;
  // Bytes written so far.
  virtual std::uint64_t Position() const = 0;
  // Replaces `size` bytes at `at`, which were written already.
  virtual void Patch(std::uint64_t at, const void* data, std::size_t size) = 0;
};

// Bytes kept in memory.
class MemoryOutput : public ByteOutput {
public:
  void Write(const void* data, std::size_t size) override;
  std::uint64_t Position() const override { return bytes_.size(); }
  void Patch(std::uint64_t at, const void* data, std::size_t size) override;
  const std::vector<unsigned char>& Bytes() const { return bytes_; }

private:
  std::vector<unsigned char> bytes_;
};

// A file written under a temporary name beside its target and renamed onto the target by
// Commit(); a target that is not a regular file (or a link to one) is refused (SaveTarget). Writes go through a large
// buffer; patches of bytes still in the buffer are made there, the others after the last write. A full buffer is
// written by a helper thread while the next one fills (its failure is thrown by the next flush or by Commit), and the
// system is asked to start putting it on disk then, so that the sync of Commit has little left
// to wait for. Every failure throws WriteError; a file not committed is removed, so the target
// is never left half written.
class OutputFile : public ByteOutput {
public:
  explicit OutputFile(std::string target);
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile() override;

  void Write(const void* data, std::size_t size) override {
    // Most writes are a few bytes of a record: copied straight into the buffer.
    if (size <= kBufferBytes - used_) {
      std::memcpy(buffer_.get() + used_, data, size);
      used_ += size;
    } else {
      WriteOverflowing(static_cast<const unsigned char*>(data), size);
    }
  }
  std::uint64_t Position() const override { return flushed_ + used_; }
  void Patch(std::uint64_t at, const void* data, std::size_t size) override;
  // Writes what is left, syncs and closes the file and renames it onto the target.
  void Commit();

private:
  struct PendingPatch {
    std::uint64_t at;
    std::vector<unsigned char> bytes;
  };
  static constexpr std::size_t kBufferBytes = std::size_t{4} << 20;

  // Write of bytes that do not fit in what is left of the buffer.
  void WriteOverflowing(const unsigned char* bytes, std::size_t size);
  // Hands the buffer to the helper thread (after the previous one is written).
  void Flush();
  // Waits for the buffer in flight; rethrows its failure.
  void FinishFlight();
  void WriteAt(std::uint64_t at, const unsigned char* data, std::size_t size);
  [[noreturn]] void Fail(const std::string& what) const;

  std::string target_;
  platform::SaveTarget save_;
  int fd_ = -1;
  std::unique_ptr<unsigned char[]> buffer_;  // kBufferBytes, of which used_ are filled
  std::size_t used_ = 0;
  std::unique_ptr<unsigned char[]> inFlight_;  // the buffer the helper thread writes
  std::future<void> flight_;                   // its write; not valid when none is in flight
  std::uint64_t flushed_ = 0;                  // bytes handed over (written or in flight)
  std::vector<PendingPatch> pending_;
};

}  // namespace fbxsdk::detail
