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
#include <string>

namespace platform {

// For tests: false makes every temporary file named from the start, as on a file system that
// refuses nameless files (default true).
void SetNamelessTemporaryFiles(bool allowed);

// Whether a file written in place (a log) may be opened at `path`: nothing there, a regular
// file, or a link to one. Opening anything else could block (a FIFO without a reader) or
// write into a device; false with the reason in `why`.
bool IsFileToWriteInPlace(const std::string& path, std::string& why);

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
  // descriptor, which the caller owns and closes before Commit(); -1 with Error().
  int CreateTemporary(const char* kind);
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

// A text file written in place, each piece flushed to the system at once (a log, whose lines
// stay when a run dies): a write that fails is remembered with the system's reason, so that
// the caller can tell the reason elsewhere.
class InPlaceTextFile {
public:
  InPlaceTextFile() = default;
  InPlaceTextFile(const InPlaceTextFile&) = delete;
  InPlaceTextFile& operator=(const InPlaceTextFile&) = delete;
  ~InPlaceTextFile() { Close(); }

  // Creates or truncates the file (mode 0666 less the umask); false with the reason.
  bool Open(const std::string& path, std::string& why);
  bool IsOpen() const { return file_ != nullptr; }
  // Appends the text and flushes it; false (and every later call false) once a write failed,
  // with the system's reason in Error().
  bool Write(const std::string& text);
  // False when a write failed or the close did.
  bool Close();
  const std::string& Error() const { return error_; }

private:
  std::FILE* file_ = nullptr;
  std::string path_;
  bool failed_ = false;
  std::string error_;
};

// Copies the file at from to to as a save of to (a copy beside the output); false with the reason.
bool CopyFileAsSave(const std::string& from, const std::string& to, const char* kind, std::string& why);

}  // namespace platform
