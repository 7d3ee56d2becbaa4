#include "platform/common/savetarget.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/common/utf8text.h"

namespace platform {

namespace {

const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

std::string Quoted(const std::string& path) { return "\"" + MakeValidUtf8(path) + "\""; }

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "./";
  return path.substr(0, slash + 1);
}

}  // namespace

SaveTarget::~SaveTarget() { Discard(); }

bool IsFileToWriteInPlace(const std::string& path, std::string& why) {
  struct stat info{};
  if (stat(path.c_str(), &info) != 0) return true;  // nothing there yet: opening reports its own errors
  if (S_ISREG(info.st_mode)) return true;
  why = Quoted(path) + " exists and is " + KindOf(info.st_mode) + ", not a regular file";
  return false;
}

bool SaveTarget::Fail(const std::string& message) {
  error_ = message;
  return false;
}

bool SaveTarget::Resolve(const std::string& path) {
  path_.clear();
  error_.clear();
  if (path.empty()) return Fail("no file name given");
  struct stat info{};
  if (lstat(path.c_str(), &info) != 0) {
    if (errno != ENOENT) return Fail("cannot look at " + Quoted(path) + ": " + std::strerror(errno));
    path_ = path;  // nothing there yet
    return true;
  }
  if (S_ISREG(info.st_mode)) {
    path_ = path;
    return true;
  }
  // safety: only a regular file is replaced; a link is followed to the file it names.
  if (!S_ISLNK(info.st_mode))
    return Fail(Quoted(path) + " exists and is " + KindOf(info.st_mode) + ", not a regular file; it was left untouched");
  if (stat(path.c_str(), &info) != 0)
    return Fail(Quoted(path) + " is a symbolic link to nothing (" + std::strerror(errno) + "); it was left untouched");
  if (!S_ISREG(info.st_mode))
    return Fail(Quoted(path) + " is a symbolic link to " + KindOf(info.st_mode) + ", not to a regular file; it was left untouched");
  const std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
  if (!real) return Fail("cannot follow the link " + Quoted(path) + ": " + std::strerror(errno));
  path_ = real.get();
  return true;
}

int SaveTarget::CreateTemporary(const char* kind) {
  Discard();
  if (path_.empty()) {
    Fail("no target resolved");
    return -1;
  }
  std::string name = FolderOf(path_) + "." + kind + "-partial-XXXXXX";
  const int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    Fail("cannot create a file in " + Quoted(FolderOf(path_)) + ": " + std::strerror(errno));
    return -1;
  }
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);  // as a newly created file would have
  temporary_ = name;
  return fd;
}

bool SaveTarget::Commit() {
  if (temporary_.empty()) return Fail("nothing written to commit");
  // The target may have changed since it was resolved: look again right before replacing it.
  const std::string resolved = path_;
  if (!Resolve(resolved) || path_ != resolved) {
    if (error_.empty()) error_ = Quoted(resolved) + " changed while it was written; it was left untouched";
    path_ = resolved;
    Discard();
    return false;
  }
  if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
    Fail("cannot replace " + Quoted(path_) + ": " + std::strerror(errno));
    Discard();
    return false;
  }
  temporary_.clear();
  return true;
}

void SaveTarget::Discard() {
  if (temporary_.empty()) return;
  unlink(temporary_.c_str());
  temporary_.clear();
}

}  // namespace platform
