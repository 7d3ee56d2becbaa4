// The ISO 10303-21 writer: a buffered output stream, the one formatter of every value, and the
// writer settings (line width, the hook before the banner comment, product identification).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

class RoseDesign;
class RoseObject;
struct RoseType;

// Buffered output into a C file (or into memory when made without one). Nothing is flushed per
// line; a failed write is remembered and reported by Failed and Finish.
class RoseOutputStream {
public:
  static constexpr size_t kBufferBytes = size_t{256} << 10;

  explicit RoseOutputStream(FILE* file);  // null: collect the text in memory (Text())
  ~RoseOutputStream();
  RoseOutputStream(const RoseOutputStream&) = delete;
  RoseOutputStream& operator=(const RoseOutputStream&) = delete;

  // The C file, after the stream's own buffer was written into it and the file flushed.
  FILE* GetFile();
  void Put(char c) {
    if (pos_ == kBufferBytes) Drain();
    buffer_[pos_++] = c;
  }
  void Write(const char* p, size_t n);
  void Write(const char* p);
  // Room for n <= 64 bytes at the end of the buffer; Commit(k) keeps k of them.
  char* Reserve(size_t n) {
    if (kBufferBytes - pos_ < n) Drain();
    return buffer_.get() + pos_;
  }
  void Commit(size_t k) { pos_ += k; }
  bool Failed() const { return failed_; }
  // errno of the first failed write, 0 when none failed.
  int Error() const { return error_; }
  // Bytes written so far.
  size_t Position() const { return drained_ + pos_; }
  // Writes the rest of the buffer and flushes the file; false when any write failed.
  bool Finish();
  // The text collected by a memory stream.
  const std::string& Text();

private:
  void Drain();
  FILE* file_;
  std::unique_ptr<char[]> buffer_;
  size_t pos_ = 0;
  size_t drained_ = 0;  // bytes already handed to the file or the text
  bool failed_ = false;
  int error_ = 0;
  std::string text_;
};

// The one formatter of values in ISO 10303-21 form.
namespace RoseP21Format {
// Real in the shortest text that reads back to the same double, always with a decimal point
// and an upper-case exponent: 0.0 "0.", -0.0 "-0.", 1e-5 "1.E-05", 1e20 "1.E+20", 0.5 "0.5".
// Returns false (and writes nothing) for NaN and infinities, which the format cannot hold.
bool Real(RoseOutputStream& out, double value);
void Integer(RoseOutputStream& out, int64_t value);
// UTF-8 text as a quoted string: printable ASCII as is, ' and \ doubled, a run of other
// characters of the basic plane as \X2\ + four upper-case hex digits each + \X0\, a run of
// characters above U+FFFF as \X4\ + eight hex digits each + \X0\. Invalid UTF-8 becomes
// U+FFFD, one per bad byte.
void String(RoseOutputStream& out, const char* utf8);
// The length of the text in UTF-16 code units, the measure readers apply to a STRING width:
// one per character of the basic plane, two per character above U+FFFF, one per bad byte
// (written as U+FFFD).
size_t Utf16Length(const char* utf8);
// The byte length of the longest run of whole characters from the start of the text that takes
// at most `utf16Units` UTF-16 code units (the whole length when the text is shorter): a cut
// there never falls inside a character.
size_t PrefixBytes(const char* utf8, size_t utf16Units);
void Enum(RoseOutputStream& out, const char* literal);  // .LITERAL.
void Boolean(RoseOutputStream& out, bool value);        // .T. / .F.
void Reference(RoseOutputStream& out, uint32_t id);     // #id
// Convenience for tests and messages: the formatted text of one value.
std::string RealText(double value);
std::string StringText(const char* utf8);
}  // namespace RoseP21Format

// Hook the writer calls with its stream just before the banner comment of the header; its
// return value is ignored.
using RoseP21Hook = int (*)(RoseOutputStream* out);

class RoseP21Writer {
public:
  // Bytes from the hook's position (a line break, then the banner comment) up to the banner's
  // last line break. A caller may overwrite exactly these bytes with a comment of its own.
  static constexpr size_t kBannerRegionBytes = 97;

  // Longest line before the writer breaks it after a comma; 0 never breaks. Default 70.
  static void SetLineWidth(int width);
  static int GetLineWidth();
  // Installs (or with null removes) the hook before the banner comment.
  static void SetPreBannerHook(RoseP21Hook hook);
  // Product identification: the name and release lines of the banner comment and the version
  // text written as FILE_NAME's preprocessor version when that is unset.
  static void SetProductIdentification(const char* name, const char* release, const char* version);

  // Writes the whole exchange structure of the design in its schema version. False with a
  // reason in *error when a value cannot be written or the stream failed.
  static bool Write(RoseDesign& design, RoseOutputStream& out, const std::string& fileName, std::string* error);

  // The same text written in steps: Begin (header and the start of the data section), then
  // every instance in order, then End. Each step is false, with the reason in Error(), when
  // it cannot be written; nothing is written after a failed step.
  class Session {
  public:
    Session(RoseDesign& design, RoseOutputStream& out);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    bool Begin(const std::string& fileName);
    bool Instance(const RoseObject* instance);
    // The line of an instance into another stream (whose text the caller puts into this
    // session's stream in its place); a failed stream there stops the writing as one here.
    bool Instance(const RoseObject* instance, RoseOutputStream& out);
    bool End();
    bool Failed() const { return failed_; }
    const std::string& Error() const { return error_; }
    // Stops the writing: every later step is false, with this reason.
    bool Fail(const std::string& message);

  private:
    class Writer;
    RoseDesign& design_;
    RoseOutputStream& out_;
    std::unique_ptr<Writer> data_;
    bool failed_ = false;
    std::string error_;
  };
};
