/*
 * Saves files by writing a temporary file and renaming it over the target, so a failed write
 * leaves the earlier content in place. A SaveTarget goes through Resolve, CreateTemporary, writing
 * to the returned descriptor, and Commit; Discard, also run by the destructor, drops what was not
 * committed. Where the system allows it the temporary file has no name until Commit, so it
 * disappears with the process. The text file class and the copy functions are built on these
 * steps, and the staged copies hold several targets open until one common Commit.
 */
#include "platform/common/savetarget.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>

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

// The result keeps its slash so that a name can be appended directly: "a/b.txt" gives "a/",
// "b.txt" gives "./".
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "./";
  return path.substr(0, slash + 1);
}

// One switch for the whole process, read at each CreateTemporary; when false, the temporary file
// gets a name from the start.
bool g_namelessAllowed = true;

// Six random letters and digits.
std::string RandomSuffix() {
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device source;
  std::string suffix(6, 'x');
  for (char& c : suffix) c = kChars[source() % (sizeof kChars - 1)];
  return suffix;
}

}  // namespace

void SetNamelessTemporaryFiles(bool allowed) { g_namelessAllowed = allowed; }

bool SavesOnto(const std::string& path, const std::string& other) {
  SaveTarget a, b;
  if (!a.Resolve(path) || !b.Resolve(other)) return false;
  struct stat x {
  }, y{};
  const bool xThere = stat(a.Path().c_str(), &x) == 0, yThere = stat(b.Path().c_str(), &y) == 0;
  // Device and inode identify a file however its path is spelled. If just one of the two exists,
  // they cannot be the same file.
  if (xThere || yThere) return xThere && yThere && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
  // nothing at either yet: the same final name in one folder
  const size_t slashA = a.Path().rfind('/'), slashB = b.Path().rfind('/');
  const std::string nameA = a.Path().substr(slashA == std::string::npos ? 0 : slashA + 1);
  const std::string nameB = b.Path().substr(slashB == std::string::npos ? 0 : slashB + 1);
  // The folders are compared by identity too, so "out/x" and "./out/x" match before either file
  // exists. x and y now hold the folders.
  return nameA == nameB && stat(FolderOf(a.Path()).c_str(), &x) == 0 && stat(FolderOf(b.Path()).c_str(), &y) == 0 &&
         x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

SaveTarget::~SaveTarget() { Discard(); }

bool IsFileToWriteLogAt(const std::string& path, std::string& why) {
  struct stat info {};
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
  // Clearing first means that a failed Resolve leaves no path, and CreateTemporary then refuses to
  // run.
  path_.clear();
  error_.clear();
  if (path.empty()) return Fail("no file name given");
  struct stat info {};
  // lstat looks at the link itself, so that links can be told from files. A missing parent folder
  // also reports ENOENT and counts as a new file, which StagedCopies::Add needs, as its folder may
  // not exist yet.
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
    return Fail(Quoted(path) + " exists and is " + KindOf(info.st_mode) +
                ", not a regular file; it was left untouched");
  if (stat(path.c_str(), &info) != 0)
    return Fail(Quoted(path) + " is a symbolic link to nothing (" + std::strerror(errno) + "); it was left untouched");
  if (!S_ISREG(info.st_mode))
    return Fail(Quoted(path) + " is a symbolic link to " + KindOf(info.st_mode) +
                ", not to a regular file; it was left untouched");
  const std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
  if (!real) return Fail("cannot follow the link " + Quoted(path) + ": " + std::strerror(errno));
  // The target becomes the file behind the link; renaming onto the link's own path would replace
  // the link.
  path_ = real.get();
  return true;
}

int SaveTarget::CreateTemporary(const char* kind, const std::string& folder) {
  // A target has at most one temporary file, so an earlier one is dropped. The returned descriptor
  // belongs to the caller, who must close it.
  Discard();
  if (path_.empty()) {
    Fail("no target resolved");
    return -1;
  }
  kind_ = kind;
  // The default is the target's own folder because rename and linkat work only within one file
  // system; a folder passed in has to be on the same one.
  const std::string where = folder.empty() ? FolderOf(path_) : folder + "/";
  if (g_namelessAllowed) {
    // A kernel that does not know O_TMPFILE sees a directory opened for writing and answers
    // EISDIR, hence that code in the fallback test below.
    const int fd = open(where.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd >= 0) {
      nameless_ = fcntl(fd, F_DUPFD_CLOEXEC, 0);  // keeps the file alive once the caller closes fd
      if (nameless_ >= 0) return fd;
      Fail("cannot create a file in " + Quoted(where) + ": " + std::strerror(errno));
      close(fd);
      return -1;
    }
    // Only a file system (or kernel) without nameless files falls back to a named one.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      Fail("cannot create a file in " + Quoted(where) + ": " + std::strerror(errno));
      return -1;
    }
  }
  std::string name = where + "." + kind + "-partial-XXXXXX";
  const int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    Fail("cannot create a file in " + Quoted(where) + ": " + std::strerror(errno));
    return -1;
  }
  // The mask can be read only by setting it, so it is put back at once. mkostemp creates the file
  // with mode 0600; with a mask of 022 the next call makes it 0644.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);  // as a newly created file would have
  temporary_ = name;
  return fd;
}

bool SaveTarget::NameTemporary() {
  const std::string self = "/proc/self/fd/" + std::to_string(nameless_);
  for (int attempt = 0; attempt < 100; ++attempt) {
    // The name is made in the target's folder, not in the one given to CreateTemporary, so that
    // folder must exist by now. linkat does not overwrite, so a taken name costs one attempt and a
    // new suffix is drawn; other errors end the loop.
    const std::string name = FolderOf(path_) + "." + kind_ + "-partial-" + RandomSuffix();
    int linked = linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
    if (linked != 0 && errno == ENOENT)
      linked = linkat(nameless_, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH);  // no /proc
    if (linked == 0) {
      temporary_ = name;
      // The file has a name now and survives the closing; from here on temporary_ stands for it
      // and Discard would unlink it.
      close(nameless_);
      nameless_ = -1;
      return true;
    }
    if (errno != EEXIST) break;
  }
  return Fail("cannot name the file written in " + Quoted(FolderOf(path_)) + ": " + std::strerror(errno));
}

bool SaveTarget::Commit() {
  if (temporary_.empty() && nameless_ < 0) return Fail("nothing written to commit");
  // The target may have changed since it was resolved: look again right before replacing it.
  const std::string resolved = path_;
  if (!Resolve(resolved) || path_ != resolved) {
    if (error_.empty()) error_ = Quoted(resolved) + " changed while it was written; it was left untouched";
    path_ = resolved;
    Discard();
    return false;
  }
  if (nameless_ >= 0 && !NameTemporary()) {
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
  if (nameless_ >= 0) close(nameless_);  // a nameless file vanishes with its last descriptor
  nameless_ = -1;
  if (temporary_.empty()) return;
  unlink(temporary_.c_str());
  temporary_.clear();
}

bool SavedTextFile::Failed(const std::string& why) {
  // The first reason is kept, since later failures are often just its consequences.
  if (!failed_) error_ = why;
  failed_ = true;
  return false;
}

bool SavedTextFile::Open(const std::string& path, std::string& why) {
  // A file still open is finished and committed before the new one starts.
  Close();
  failed_ = false;
  error_.clear();
  const int fd = target_.Resolve(path) ? target_.CreateTemporary("log") : -1;
  if (fd >= 0) file_ = fdopen(fd, "w");
  if (file_ == nullptr) {
    why = fd >= 0 ? "cannot write " + Quoted(path) + ": " + std::strerror(errno) : target_.Error();
    // Once fdopen succeeds the stream owns the descriptor; it is closed by hand only when there is
    // no stream.
    if (fd >= 0) close(fd);
    target_.Discard();
    return false;
  }
  return true;
}

bool SavedTextFile::Write(const std::string& text) {
  if (file_ == nullptr || failed_) return false;
  // Flushing after each text makes a full disk show up in the call that caused it.
  if (std::fwrite(text.data(), 1, text.size(), file_) != text.size() || std::fflush(file_) != 0)
    return Failed("cannot write " + Quoted(target_.Path()) + ": " + std::strerror(errno));
  return true;
}

bool SavedTextFile::Close() {
  if (file_ == nullptr) return !failed_;
  if (std::fclose(file_) != 0) Failed("cannot write " + Quoted(target_.Path()) + ": " + std::strerror(errno));
  file_ = nullptr;
  // The commit also follows a failed write, so the text that did reach the file is kept, and the
  // return value reports the failure. The stream is closed first so that its buffer is in the
  // file; the target's own descriptor keeps a nameless file alive in between.
  if (!target_.Commit()) Failed(target_.Error());
  return !failed_;
}

namespace {

// Copies the file at `from` into the target's temporary file (made in `folder`, see
// SaveTarget::CreateTemporary), not yet committed; false with the reason.
bool CopyToTemporary(const std::string& from, SaveTarget& target, const char* kind, const std::string& folder,
                     std::string& why) {
  const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    why = "cannot read " + Quoted(from) + ": " + std::strerror(errno);
    return false;
  }
  const int out = target.CreateTemporary(kind, folder);
  bool ok = out >= 0;
  if (!ok) why = target.Error();
  char buffer[65536];
  while (ok) {
    const ssize_t n = read(in, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      why = "cannot read " + Quoted(from) + ": " + std::strerror(errno);
      ok = false;
      break;
    }
    // write may take less than it was given: if 4096 of 65536 bytes go out, the next round
    // continues at offset 4096.
    for (ssize_t done = 0; ok && done < n;) {
      const ssize_t w = write(out, buffer + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      // A result of 0 sets no errno and would repeat forever, so it is reported as a full disk.
      if (w <= 0) {
        why = "cannot write " + Quoted(target.Path()) + ": " + std::strerror(w < 0 ? errno : ENOSPC);
        ok = false;
      } else {
        done += w;
      }
    }
  }
  close(in);
  // Closing can still report a write error. The descriptor is closed in either case, but an
  // earlier reason is not overwritten.
  if (out >= 0 && close(out) != 0 && ok) {
    why = "cannot write " + Quoted(target.Path()) + ": " + std::strerror(errno);
    ok = false;
  }
  if (!ok) target.Discard();
  return ok;
}

// Lets the process hold as many descriptors as it may: each staged copy keeps one open.
void RaiseDescriptorLimit() {
  // The static initializer runs once per process and lifts the soft limit to the hard one; if that
  // fails, the old limit stays.
  static const bool raised = [] {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return false;
    limit.rlim_cur = limit.rlim_max;
    return setrlimit(RLIMIT_NOFILE, &limit) == 0;
  }();
  (void)raised;
}

}  // namespace

bool StagedCopies::Add(const std::string& from, const std::string& folder, const std::string& name, std::string& why) {
  RaiseDescriptorLimit();
  std::string parent = folder;
  while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
  // Commit creates this one folder for all copies, so each Add of a batch has to name the same
  // folder.
  folder_ = parent;
  const size_t slash = parent.rfind('/');
  // The temporary files go into the parent, as the folder itself may not exist before Commit:
  // "out/set/" gives "out", "set" gives "." and "/set" gives "/".
  parent = slash == std::string::npos ? "." : slash == 0 ? "/" : parent.substr(0, slash);
  auto copy = std::make_unique<SaveTarget>();
  if (!copy->Resolve(folder_ + "/" + name)) {
    why = copy->Error();
    return false;
  }
  if (!CopyToTemporary(from, *copy, "copy", parent, why)) return false;
  copies_.push_back(std::move(copy));
  return true;
}

bool StagedCopies::Commit(std::string& why) {
  if (copies_.empty()) return true;
  // create_directories also returns false when the folder already exists, so only the error code
  // tells a failure.
  if (std::error_code error; !std::filesystem::create_directories(folder_, error) && error) {
    why = "cannot make the folder " + Quoted(folder_) + ": " + error.message();
    copies_.clear();
    return false;
  }
  bool ok = true;
  for (const std::unique_ptr<SaveTarget>& copy : copies_) {
    // Commit stands first in the condition so that it runs for each copy even after one has
    // failed; `why` keeps the first reason.
    if (copy->Commit() || !ok) continue;
    why = copy->Error();
    ok = false;
  }
  copies_.clear();
  return ok;
}

bool CopyFileAsSave(const std::string& from, const std::string& to, const char* kind, std::string& why) {
  SaveTarget target;
  if (!target.Resolve(to)) {
    why = target.Error();
    return false;
  }
  // The empty folder puts the temporary file next to the target.
  if (!CopyToTemporary(from, target, kind, {}, why)) return false;
  if (target.Commit()) return true;
  why = target.Error();
  return false;
}

}  // namespace platform
