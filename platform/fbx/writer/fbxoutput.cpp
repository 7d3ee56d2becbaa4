#include "platform/fbx/writer/fbxoutput.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "platform/fbx/writer/fbxwriteerror.h"

namespace fbxsdk::detail {

namespace {
constexpr std::size_t kBufferBytes = std::size_t{4} << 20;
}

void MemoryOutput::Write(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  bytes_.insert(bytes_.end(), bytes, bytes + size);
}

void MemoryOutput::Patch(std::uint64_t at, const void* data, std::size_t size) {
  std::memcpy(bytes_.data() + at, data, size);
}

OutputFile::OutputFile(std::string target) : target_(std::move(target)) {
  std::random_device random;
  // A fresh name beside the target, created exclusively so that nothing else is overwritten.
  for (int attempt = 0; attempt < 16 && fd_ < 0; ++attempt) {
    temp_ = target_ + ".tmp" + std::to_string(random() % 1000000u);
    fd_ = open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0 && errno != EEXIST) break;
  }
  if (fd_ < 0) {
    const std::string why = std::strerror(errno);
    temp_.clear();
    throw WriteError("cannot create a file beside \"" + target_ + "\": " + why);
  }
  buffer_.reserve(kBufferBytes);
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) close(fd_);
  if (!temp_.empty()) unlink(temp_.c_str());
}

void OutputFile::Fail(const std::string& what) const {
  throw WriteError(what + " \"" + target_ + "\": " + std::strerror(errno));
}

void OutputFile::Write(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (size > 0) {
    if (buffer_.size() == kBufferBytes) Flush();
    const std::size_t part = std::min(size, kBufferBytes - buffer_.size());
    buffer_.insert(buffer_.end(), bytes, bytes + part);
    bytes += part;
    size -= part;
  }
}

void OutputFile::Patch(std::uint64_t at, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  if (at >= flushed_) {
    std::memcpy(buffer_.data() + (at - flushed_), bytes, size);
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

void OutputFile::Flush() {
  WriteAt(flushed_, buffer_.data(), buffer_.size());
  flushed_ += buffer_.size();
  buffer_.clear();
}

void OutputFile::Commit() {
  Flush();
  for (const PendingPatch& patch : pending_) WriteAt(patch.at, patch.bytes.data(), patch.bytes.size());
  pending_.clear();
  if (fsync(fd_) != 0) Fail("cannot write");
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) Fail("cannot write");
  if (rename(temp_.c_str(), target_.c_str()) != 0) Fail("cannot replace");
  temp_.clear();
}

}  // namespace fbxsdk::detail
