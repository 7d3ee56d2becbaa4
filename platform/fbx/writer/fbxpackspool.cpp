/*
 * Creates a file without a lasting name in a folder and serves positioned appends and reads on its
 * one descriptor. Append hands back the offset at which Read later finds the bytes, and pwrite and
 * pread carry their own position, so threads share no file cursor.
 */
#include "platform/fbx/writer/fbxpackspool.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/common/utf8text.h"
#include "platform/fbx/writer/fbxwriteerror.h"

namespace fbxsdk::detail {

namespace {

std::string Reason(const std::string& what, const std::string& folder, int error) {
  return what + " \"" + platform::MakeValidUtf8(folder) + "\": " + std::strerror(error);
}

}  // namespace

PackSpool::PackSpool(const std::string& folder) : folder_(folder) {
  fd_ = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd_ >= 0) return;
  // Only a file system (or kernel) without nameless files falls back to a named one.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
    throw WriteError(Reason("cannot make the spool file of the meshes in", folder, errno));
  std::string name = folder + "/.fbx-spool-XXXXXX";
  // mkostemp replaces the Xs in name itself, so the unlink below gets the real path.
  fd_ = mkostemp(name.data(), O_CLOEXEC);
  if (fd_ < 0) throw WriteError(Reason("cannot make the spool file of the meshes in", folder, errno));
  unlink(name.c_str());
}

PackSpool::~PackSpool() {
  if (fd_ >= 0) close(fd_);
}

std::uint64_t PackSpool::Append(const unsigned char* data, std::size_t size) {
  // Reserves the range before writing, so that concurrent appends get ranges that do not overlap;
  // a failed write leaves its range reserved.
  const std::uint64_t offset = end_.fetch_add(size);
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = pwrite(fd_, data + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    // check: a short write with no error is a full disk too
    if (n <= 0)
      throw WriteError(Reason("cannot write the spool file of the meshes in", folder_, n < 0 ? errno : ENOSPC));
    done += static_cast<std::size_t>(n);
  }
  return offset;
}

void PackSpool::Read(std::uint64_t offset, unsigned char* out, std::size_t size) const {
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = pread(fd_, out + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    // Zero means the file ended before size bytes; it sets no errno, so EIO is reported.
    if (n <= 0) throw WriteError(Reason("cannot read the spool file of the meshes in", folder_, n < 0 ? errno : EIO));
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace fbxsdk::detail
