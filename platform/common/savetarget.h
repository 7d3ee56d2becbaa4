// SaveTarget: the file that a save replaces, and the temporary file beside it that the save
// writes first and renames onto it when complete.
//
// A path is bytes: it reaches the system calls exactly as given, whatever its encoding.
// What may be replaced: nothing at the path, a regular file, or a symbolic link whose final
// target is a regular file (the link stays; its target is replaced). Anything else (a
// directory, a FIFO, a device, a socket, a link to one of them or to nothing) is refused
// and left untouched. The check is made when the target is resolved and again just before
// the rename.
//
// The temporary file has no name while it is written (O_TMPFILE in the target's folder), so a
// run that is killed or stopped by a file-size limit leaves the folder as it was. Commit gives
// it a name beside the target and renames that onto the target. Where the file system refuses
// nameless files, the temporary file is named from the start. Either name is
// ".<kind>-partial-XXXXXX" (six random characters): short, so that a target name of up to 255
// bytes can be written, and saying what the file is should a killed run leave a named one.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// For tests: false makes every temporary file named from the start, as on a file system that
// refuses nameless files (default true).
void SetNamelessTemporaryFiles(bool allowed);

// Whether a log may be written at `path`: nothing there, a regular file, or a link to one.
// Anything else (a FIFO, which would wait for a reader, a device, a directory) is left alone;
// false with the reason in `why`.
bool IsFileToWriteLogAt(const std::string& path, std::string& why);

// Whether a save of `path` would replace the file `other` names: the two name one file (also
// through links, hard links or other spellings of its folder), or, where nothing is at either
// yet, the same name in the same folder. False when either cannot be looked at.
bool SavesOnto(const std::string& path, const std::string& other);

class SaveTarget {
public:
  SaveTarget() = default;
  SaveTarget(const SaveTarget&) = delete;
  SaveTarget& operator=(const SaveTarget&) = delete;
  // Removes the temporary file when it was not committed.
  ~SaveTarget();

  // Decides which file a save of `path` replaces; false, with Error(), when it may not.
  bool Resolve(const std::string& path);
  // The file that Commit() replaces.
  const std::string& Path() const { return path_; }

  // Creates the temporary file (mode 0666 less the umask, close-on-exec) and returns its
  // descriptor, which the caller owns and closes before Commit(); -1 with Error(). The file
  // is made in `folder` (on the target's file system) when given, else in the target's
  // folder, which then need not exist before Commit().
  int CreateTemporary(const char* kind, const std::string& folder = {});
  // The temporary file's name; empty while it has none.
  const std::string& TemporaryPath() const { return temporary_; }

  // Renames the temporary file onto the target once the target may still be replaced;
  // false with Error(), the temporary file then removed and the target as it was.
  bool Commit();
  // Removes the temporary file, if any.
  void Discard();

  const std::string& Error() const { return error_; }

private:
  bool Fail(const std::string& message);
  bool NameTemporary();

  std::string path_;
  std::string temporary_;
  std::string kind_;
  int nameless_ = -1;  // a descriptor of the nameless temporary file, kept until it is named
  std::string error_;
};

// A text file (a log) written as a save: it has no name while it is written, and Close() gives it
// its name, so that a run that dies leaves the file that was there before. Each piece goes to
// the system at once, so that a write that fails (a full disk) is told when it happens: it is
// remembered with the system's reason, and the caller can tell the reason elsewhere. Close()
// names what the file took even after a failed write.
class SavedTextFile {
public:
  SavedTextFile() = default;
  SavedTextFile(const SavedTextFile&) = delete;
  SavedTextFile& operator=(const SavedTextFile&) = delete;
  ~SavedTextFile() { Close(); }

  // Starts the file that replaces whatever regular file is at `path`; false with the reason.
  bool Open(const std::string& path, std::string& why);
  bool IsOpen() const { return file_ != nullptr; }
  // Appends the text and flushes it; false (and every later call false) once a write failed,
  // with the system's reason in Error().
  bool Write(const std::string& text);
  // Names the file; false when a write failed, the close did or the file could not be named.
  bool Close();
  const std::string& Error() const { return error_; }

private:
  bool Failed(const std::string& why);

  std::FILE* file_ = nullptr;
  SaveTarget target_;
  bool failed_ = false;
  std::string error_;
};

// Copies meant for one folder (a media folder beside the output). They are written as files
// without a name beside that folder, and Commit() makes the folder when it is missing and gives
// them their names in it: a run that dies before leaves neither a copy nor the folder.
class StagedCopies {
public:
  // Copies `from` as the file `name` of `folder`; false with the reason.
  bool Add(const std::string& from, const std::string& folder, const std::string& name, std::string& why);
  // Makes the folder when missing and names every copy in it; false with the reason of the first
  // that failed (the others are still named).
  bool Commit(std::string& why);
  // Drops every copy not yet named.
  void Discard() { copies_.clear(); }
  bool Empty() const { return copies_.empty(); }

private:
  std::string folder_;
  std::vector<std::unique_ptr<SaveTarget>> copies_;
};

// Copies the file at from to to as a save of to (a copy beside the output); false with the reason.
bool CopyFileAsSave(const std::string& from, const std::string& to, const char* kind, std::string& why);

}  // namespace platform
