#include "platform/fbx/writer/fbxoutput.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/common/utf8text.h"
#include "platform/fbx/writer/fbxwriteerror.h"

namespace fbxsdk::detail {

void MemoryOutput::Write(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  bytes_.insert(bytes_.end(), bytes, bytes + size);
}

void MemoryOutput::Patch(std::uint64_t at, const void* data, std::size_t size) {
  std::memcpy(bytes_.data() + at, data, size);
}

OutputFile::OutputFile(std::string target) : target_(std::move(target)) {
  // Refuses what is not a regular file under the target's name, and writes a short-named
  // temporary file beside it, created exclusively so that nothing else is overwritten.
  if (!save_.Resolve(target_) || (fd_ = save_.CreateTemporary("fbx")) < 0) throw WriteError(save_.Error());
  // Not zeroed: only the bytes written into them are read.
  buffer_.reset(new unsigned char[kBufferBytes]);
  inFlight_.reset(new unsigned char[kBufferBytes]);
}

OutputFile::~OutputFile() {
  // The helper thread is done with the descriptor before it is closed.
  if (flight_.valid()) flight_.wait();
  if (fd_ >= 0) close(fd_);
}

void OutputFile::Fail(const std::string& what) const {
  throw WriteError(what + " \"" + platform::MakeValidUtf8(target_) + "\": " + std::strerror(errno));
}

void OutputFile::WriteOverflowing(const unsigned char* bytes, std::size_t size) {
  while (size > 0) {
    if (used_ == kBufferBytes) Flush();
    const std::size_t part = std::min(size, kBufferBytes - used_);
    std::memcpy(buffer_.get() + used_, bytes, part);
    used_ += part;
    bytes += part;
    size -= part;
  }
}

void OutputFile::Patch(std::uint64_t at, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  if (at >= flushed_) {
    std::memcpy(buffer_.get() + (at - flushed_), bytes, size);
  } else {
    pending_.push_back({at, std::vector<unsigned char>(bytes, bytes + size)});
  }
}

void OutputFile::WriteAt(std::uint64_t at, const unsigned char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = pwrite(fd_, data, size, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      Fail("cannot write");
    }
    data += n;
    at += static_cast<std::uint64_t>(n);
    size -= static_cast<std::size_t>(n);
  }
}

void OutputFile::FinishFlight() {
  if (flight_.valid()) flight_.get();
}

void OutputFile::Flush() {
  FinishFlight();
  inFlight_.swap(buffer_);
  const std::uint64_t at = flushed_;
  const std::size_t size = used_;
  flushed_ += used_;
  used_ = 0;
  flight_ = std::async(std::launch::async, [this, at, size] {
    WriteAt(at, inFlight_.get(), size);
    // Only a start: the sync of Commit still waits for every byte, and a failure shows there.
    sync_file_range(fd_, static_cast<off_t>(at), static_cast<off_t>(size), SYNC_FILE_RANGE_WRITE);
  });
}

void OutputFile::Commit() {
  FinishFlight();
  WriteAt(flushed_, buffer_.get(), used_);
  flushed_ += used_;
  used_ = 0;
  for (const PendingPatch& patch : pending_) WriteAt(patch.at, patch.bytes.data(), patch.bytes.size());
  pending_.clear();
  if (fsync(fd_) != 0) Fail("cannot write");
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) Fail("cannot write");
  if (!save_.Commit()) throw WriteError(save_.Error());
}

}  // namespace fbxsdk::detail
