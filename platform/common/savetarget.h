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
// The temporary file is ".<kind>-partial-XXXXXX" (six random characters) in the target's
// folder: short, so that a target name of up to 255 bytes can be written, and named so that
// a file left by a killed run says what it is. Nothing removes such leftovers automatically.
#pragma once

#include <string>

namespace platform {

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
  const std::string& TemporaryPath() const { return temporary_; }

  // Renames the temporary file onto the target once the target may still be replaced;
  // false with Error(), the temporary file then removed and the target as it was.
  bool Commit();
  // Removes the temporary file, if any.
  void Discard();

  const std::string& Error() const { return error_; }

 private:
  bool Fail(const std::string& message);

  std::string path_;
  std::string temporary_;
  std::string error_;
};

}  // namespace platform
