// The ISO 10303-21 writer: output stream, value formatter, header and data sections.
#include "platform/rose/rosep21writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <mutex>

#include "platform/common/utfcodec.h"
#include "platform/rose/generated/ifcentities.h"
#include "platform/rose/rosedesign.h"
#include "platform/rose/roseheader.h"
#include "platform/rose/roseobject.h"
#include "platform/rose/roseschema.h"

// ---------------------------------------------------------------- output stream

RoseOutputStream::RoseOutputStream(FILE* file) : file_(file), buffer_(new char[kBufferBytes]) {}

// Does not drain: bytes still in the buffer are dropped unless Finish, GetFile or Text was called
// before.
RoseOutputStream::~RoseOutputStream() = default;

// Empties the buffer into the file, or into text_ when the stream was made without one.
void RoseOutputStream::Drain() {
  if (pos_ == 0) return;
  if (file_) {
    // After the first failure nothing more is written to the file, but the buffer is still
    // emptied, so callers can go on without checking each write.
    if (!failed_ && std::fwrite(buffer_.get(), 1, pos_, file_) != pos_) {
      failed_ = true;
      // A short write need not set errno; EIO then keeps the error code from being 0.
      error_ = errno ? errno : EIO;
    }
  } else {
    text_.append(buffer_.get(), pos_);
  }
  // Counts bytes handed on in both modes, and after a failure too.
  drained_ += pos_;
  pos_ = 0;
}

// Copies in pieces, so n may exceed the buffer size. A full buffer is drained only once more bytes
// arrive.
void RoseOutputStream::Write(const char* p, size_t n) {
  while (n) {
    if (pos_ == kBufferBytes) Drain();
    size_t k = std::min(n, kBufferBytes - pos_);
    std::memcpy(buffer_.get() + pos_, p, k);
    pos_ += k;
    p += k;
    n -= k;
  }
}

void RoseOutputStream::Write(const char* p) { Write(p, std::strlen(p)); }

// Drains and flushes first, so that whatever the caller writes straight to the file lands after
// the bytes put here. An earlier error code is kept.
FILE* RoseOutputStream::GetFile() {
  Drain();
  if (file_ && std::fflush(file_) != 0 && !failed_) {
    failed_ = true;
    error_ = errno ? errno : EIO;
  }
  return file_;
}

// The result covers the whole life of the stream, because failed_ is not reset by a later success.
bool RoseOutputStream::Finish() {
  GetFile();
  return !failed_;
}

// Meant for streams without a file; with one, Drain leaves text_ empty.
const std::string& RoseOutputStream::Text() {
  Drain();
  return text_;
}

// ---------------------------------------------------------------- values

namespace RoseP21Format {

bool Real(RoseOutputStream& out, double value) {
  // Refused before any byte goes out, so the caller can still report the failure or write
  // something else. The format has no text for NaN or infinity.
  if (!std::isfinite(value)) return false;
  char buf[40];
  auto res = std::to_chars(buf, buf + sizeof buf, value);  // shortest text that reads back exactly
  char* end = res.ptr;
  // Without an exponent e equals end, and the whole text counts as the mantissa. 1e20 arrives as
  // "1e+20" and leaves as "1.E+20"; 0.5 passes unchanged.
  char* e = std::find(buf, end, 'e');
  // Room for the full 40 bytes of buf plus the added point. Commit then takes only the n bytes
  // used.
  char* dst = out.Reserve(48);
  size_t n = 0;
  bool point = std::find(buf, e, '.') != e;
  std::memcpy(dst, buf, e - buf);
  n = e - buf;
  if (!point) dst[n++] = '.';  // REAL needs its decimal point: "1." "1.E+20"
  if (e != end) {
    dst[n++] = 'E';
    std::memcpy(dst + n, e + 1, end - e - 1);
    n += end - e - 1;
  }
  out.Commit(n);
  return true;
}

namespace {

// "00" "01" ... "99": two digits at a time.
constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    // The pair of number i starts at index 2 * i: 47 gives '4' at 94 and '7' at 95.
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

template <class Unsigned>
unsigned DigitCount(Unsigned value) {
  unsigned count = 1;
  // Four digits are removed per division. 12345 becomes 1 with count 5 and gets nothing added
  // below; 1234 skips the loop and gets 1 + 3 = 4. Zero counts as one digit.
  for (; value >= 10000; value /= 10000) count += 4;
  return count + (value >= 10) + (value >= 100) + (value >= 1000);
}

// The decimal digits of value at dst (no sign, no leading zero); returns the count. Unsigned
// is uint32_t for instance numbers, which keeps the divisions in 32-bit arithmetic.
template <class Unsigned>
size_t PutDigits(char* dst, Unsigned value) {
  // The length is needed up front because the digits are filled in from the right: 12345 puts
  // "45", then "23", then the single "1".
  const unsigned count = DigitCount(value);
  char* end = dst + count;
  while (value >= 100) {
    const unsigned pair = static_cast<unsigned>(value % 100);
    value /= 100;
    end -= 2;
    std::memcpy(end, &kDigitPairs[2 * pair], 2);
  }
  // Below 100 now: two digits take one more pair, while a single digit, or the value 0, takes one
  // byte so that no leading zero appears.
  if (value >= 10)
    std::memcpy(end - 2, &kDigitPairs[2 * value], 2);
  else
    end[-1] = static_cast<char>('0' + value);
  return count;
}

}  // namespace

void Integer(RoseOutputStream& out, int64_t value) {
  // The longest text is that of the lowest value, 20 bytes with its sign.
  char* dst = out.Reserve(24);
  // Also serves as the offset 0 or 1 below. The minus is stored in either case: for 5 the digit
  // overwrites it and one byte is committed, for -5 the digit follows it and two are.
  const bool negative = value < 0;
  *dst = '-';
  // The magnitude as unsigned, exact for the lowest value too.
  const uint64_t magnitude = negative ? uint64_t{0} - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  out.Commit(negative + PutDigits(dst + negative, magnitude));
}

namespace {

// Decodes one UTF-8 character at s (s < end) and advances s past it. Policy: replace (a maximal
// ill-formed subsequence gives one U+FFFD), so the file stays valid and the loss is visible.
char32_t DecodeUtf8(const unsigned char*& s, const unsigned char* end) {
  const platform::DecodedCharacter c =
      platform::DecodeUtf8(std::string_view(reinterpret_cast<const char*>(s), static_cast<size_t>(end - s)));
  // The loops of the callers end only if each call moves s on by at least one byte.
  s += c.length;
  return c.codePoint;
}

// Writes the low 16 bits, highest digit first and padded with zeros: 0xE9 gives 00E9.
void Hex4(RoseOutputStream& out, unsigned unit) {
  static const char kHex[] = "0123456789ABCDEF";
  char* d = out.Reserve(4);
  d[0] = kHex[(unit >> 12) & 15];
  d[1] = kHex[(unit >> 8) & 15];
  d[2] = kHex[(unit >> 4) & 15];
  d[3] = kHex[unit & 15];
  out.Commit(4);
}

}  // namespace

// Writes the text in quotes, escaped to printable ASCII. The text must not be null; an empty one
// gives two quotes.
void String(RoseOutputStream& out, const char* utf8) {
  out.Put('\'');
  const auto* s = reinterpret_cast<const unsigned char*>(utf8);
  const auto* end = s + std::strlen(utf8);
  while (s < end) {
    // Plain characters are copied as one run, which keeps the common case to a single Write.
    const unsigned char* run = s;
    while (s < end && *s >= 0x20 && *s <= 0x7E && *s != '\'' && *s != '\\') ++s;
    out.Write(reinterpret_cast<const char*>(run), s - run);
    if (s == end) break;
    // Quote and backslash are written twice, since a single one would end the string or start an
    // escape: O'Neil becomes 'O''Neil'.
    if (*s == '\'' || *s == '\\') {
      out.Put(static_cast<char>(*s));
      out.Put(static_cast<char>(*s));
      ++s;
      continue;
    }
    // A run of characters outside printable ASCII: \X2\ blocks of four hex digits per character
    // of the basic plane, \X4\ blocks of eight per character above U+FFFF, each block closed by
    // \X0\ (never UTF-16 surrogate halves, which readers decode into invalid text).
    bool wide = false;
    bool open = false;
    while (s < end && (*s < 0x20 || *s > 0x7E)) {
      const char32_t cp = DecodeUtf8(s, end);
      // Starts a block for the first character and again whenever the needed width changes;
      // neighbours of equal width share one block.
      if (!open || wide != (cp >= 0x10000)) {
        if (open) out.Write("\\X0\\", 4);
        wide = cp >= 0x10000;
        out.Write(wide ? "\\X4\\" : "\\X2\\", 4);
        open = true;
      }
      // The upper half comes first, so U+1F600 gives 0001 and then F600.
      if (wide) Hex4(out, cp >> 16);
      Hex4(out, cp & 0xFFFF);
    }
    // A block is open here in every case: the byte that ended the plain run was no quote or
    // backslash, so the loop ran at least once.
    out.Write("\\X0\\", 4);
  }
  out.Put('\'');
}

// Counts two units for characters above U+FFFF and one for the others; an ill-formed sequence
// counts as the one replacement character it is decoded to.
size_t Utf16Length(const char* utf8) {
  const auto* s = reinterpret_cast<const unsigned char*>(utf8);
  const auto* end = s + std::strlen(utf8);
  size_t units = 0;
  while (s < end) units += DecodeUtf8(s, end) >= 0x10000 ? 2 : 1;
  return units;
}

// Length in bytes of the longest prefix that fits in utf16Units without splitting a character. For
// "a" followed by U+1F600, a limit of 2 gives 1 byte and a limit of 3 gives 5.
size_t PrefixBytes(const char* utf8, size_t utf16Units) {
  const auto* begin = reinterpret_cast<const unsigned char*>(utf8);
  const auto* end = begin + std::strlen(utf8);
  const auto* s = begin;
  size_t units = 0;
  while (s < end) {
    // Decoding moves this copy, so s stays behind the last character that fitted.
    const unsigned char* next = s;
    units += DecodeUtf8(next, end) >= 0x10000 ? 2 : 1;
    if (units > utf16Units) break;
    s = next;
  }
  return static_cast<size_t>(s - begin);
}

// The literal is written as it is, without escaping, so it has to come without dots.
void Enum(RoseOutputStream& out, const char* literal) {
  out.Put('.');
  out.Write(literal);
  out.Put('.');
}

void Boolean(RoseOutputStream& out, bool value) { out.Write(value ? ".T." : ".F.", 3); }

void Reference(RoseOutputStream& out, uint32_t id) {
  // One byte for '#' and ten for the largest 32-bit number, 4294967295.
  char* dst = out.Reserve(11);
  *dst = '#';
  out.Commit(1 + PutDigits(dst + 1, id));
}

std::string RealText(double value) {
  RoseOutputStream out(nullptr);
  // A non-finite value gives an empty string, which no finite value does.
  if (!Real(out, value)) return std::string();
  return out.Text();
}

std::string StringText(const char* utf8) {
  RoseOutputStream out(nullptr);
  String(out, utf8);
  return out.Text();
}

}  // namespace RoseP21Format

// ---------------------------------------------------------------- writer settings

namespace {

// Settings shared by all writers of the process. The mutex is taken for the three product strings,
// which WriteHeader copies under it.
struct WriterSettings {
  std::mutex mutex;
  int lineWidth = 70;
  RoseP21Hook hook = nullptr;
  std::string productName = "rose STEP toolkit";
  std::string productRelease;
  std::string productVersion;
};

WriterSettings& Settings() {
  // Built on first use, so it is ready even when called during static initialisation.
  static WriterSettings settings;
  return settings;
}

}  // namespace

// A negative width becomes 0, which turns line breaking off.
void RoseP21Writer::SetLineWidth(int width) { Settings().lineWidth = width < 0 ? 0 : width; }
int RoseP21Writer::GetLineWidth() { return Settings().lineWidth; }
void RoseP21Writer::SetPreBannerHook(RoseP21Hook hook) { Settings().hook = hook; }

void RoseP21Writer::SetProductIdentification(const char* name, const char* release, const char* version) {
  WriterSettings& s = Settings();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Null is stored as an empty text, because a std::string must not be made from a null pointer.
  s.productName = name ? name : "";
  s.productRelease = release ? release : "";
  s.productVersion = version ? version : "";
}

// ---------------------------------------------------------------- the writer

namespace {

using RoseP21Format::Real;

// One banner line of exactly width bytes: printable ASCII only, no comment end inside.
std::string BannerLine(const std::string& lead, const std::string& text, size_t width) {
  std::string line = lead;
  for (char c : text) {
    // Text beyond the width is cut off, and the resize below pads shorter text. With the
    // three-byte lead and width 45, 42 bytes of text fit.
    if (line.size() == width) break;
    // Tested byte by byte, so a two-byte UTF-8 character becomes two question marks.
    bool printable = c >= 0x20 && c <= 0x7E;
    char put = printable ? c : '?';
    if (put == '/' && !line.empty() && line.back() == '*') put = '|';
    line += put;
  }
  line.resize(width, ' ');
  return line;
}

std::string TimeStamp() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  // Local time, written without a zone. The _r form fills tm here and not a buffer shared between
  // threads.
  localtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  return buf;
}

// Turns one instance at a time into a record. Values go to the stream as they are visited, so when
// a call returns false, the start of the record may already be written.
class DataWriter {
public:
  DataWriter(RoseOutputStream& out, int schema, int lineWidth)
      : out_(&out), schema_(schema), width_(static_cast<size_t>(lineWidth)) {}

  // The stream the next instance lines go to.
  void SetStream(RoseOutputStream& out) { out_ = &out; }

  // Writes one instance line; false with error_ set when a value cannot be written.
  bool Instance(const RoseObject* obj) {
    const RoseType* type = obj->GetType();
    // The plan lists the columns in the order of the target schema. Each is an index into the IFC4
    // slots or a mark for a column without a stored value.
    const RoseWritePlan* plan = RoseGetWritePlan(schema_, type);
    if (!plan || !plan->present) return Fail(std::string(type->name) + " does not exist in " + RoseSchemaName(schema_));
    // Each record starts a fresh line, and the stream may have changed since the last one.
    lineStart_ = out_->Position();
    RoseP21Format::Reference(*out_, obj->GetId());
    out_->Put('=');
    out_->Write(type->upperName);
    out_->Put('(');
    bool first = true;
    for (int16_t column : plan->columns) {
      // The separator is written ahead of the next value, so none follows the last.
      if (!first) Separator();
      first = false;
      if (column == RoseWritePlan::kUnset)
        out_->Put('$');
      else if (column == RoseWritePlan::kDerived)
        out_->Put('*');
      else if (!Attribute(obj, type, static_cast<unsigned>(column)))
        return false;
    }
    out_->Write(");\n", 3);
    return true;
  }

  bool Attribute(const RoseObject* obj, const RoseType* type, unsigned i) {
    // Has to come first, since an unset slot may hold leftovers. An aggregate that was accessed
    // but is empty counts as set and gives "()" and not '$'.
    if (!obj->IsSetSlot(i)) {
      out_->Put('$');
      return true;
    }
    const RoseAttrDesc& a = type->attrs[i];
    const RoseSlot& v = obj->Slot(i);
    switch (a.kind) {
      case RoseKind::Enum:
        // The cast turns negative values into very large ones, so one comparison covers both ends
        // of the range.
        if (static_cast<uint64_t>(v.integer) >= a.enumeration->count) return Fail("enumeration out of range");
        RoseP21Format::Enum(*out_, a.enumeration->literals[v.integer]);
        return true;
      case RoseKind::Select: return Union(static_cast<const RoseUnion*>(v.object));
      case RoseKind::ListOfDouble: {
        auto* list = static_cast<const ListOfDouble*>(v.aggregate);
        out_->Put('(');
        for (size_t k = 0; k < list->Size(); ++k) {
          if (k) Separator();
          if (!Real(*out_, list->Get(k))) return NonFinite(type, a);
        }
        out_->Put(')');
        return true;
      }
      case RoseKind::ListOfString: {
        auto* list = static_cast<const ListOfString*>(v.aggregate);
        out_->Put('(');
        for (size_t k = 0; k < list->Size(); ++k) {
          if (k) Separator();
          RoseP21Format::String(*out_, list->Get(k));
        }
        out_->Put(')');
        return true;
      }
      case RoseKind::PtrList: {
        auto* list = static_cast<const RosePtrList*>(v.aggregate);
        return Elements(list->Size(), [list](size_t k) { return list->Get(k); });
      }
      case RoseKind::PtrSet: {
        auto* set = static_cast<const RosePtrSet*>(v.aggregate);
        return Elements(set->Size(), [set](size_t k) { return set->Get(k); });
      }
      // Entity references and simple values. Of these only a real can fail, hence the fixed
      // message.
      default:
        if (!Simple(a.kind, v)) return NonFinite(type, a);
        return true;
    }
  }

  // A value of a simple kind (or an entity reference); false only for a non-finite real.
  bool Simple(RoseKind kind, const RoseSlot& v) {
    switch (kind) {
      case RoseKind::String: RoseP21Format::String(*out_, v.text); return true;
      case RoseKind::Real: return Real(*out_, v.real);
      case RoseKind::Integer: RoseP21Format::Integer(*out_, v.integer); return true;
      case RoseKind::Boolean: RoseP21Format::Boolean(*out_, v.integer != 0); return true;
      // The stored number decides: 0 is false, 1 is true and anything else is unknown.
      case RoseKind::Logical: out_->Write(v.integer == 0 ? ".F." : v.integer == 1 ? ".T." : ".U.", 3); return true;
      case RoseKind::Entity: RoseP21Format::Reference(*out_, v.object->GetId()); return true;
      default: out_->Put('$'); return true;
    }
  }

  template <class Get>
  bool Elements(size_t n, Get get) {
    out_->Put('(');
    for (size_t k = 0; k < n; ++k) {
      if (k) Separator();
      const RoseObject* e = get(k);
      // Decided by the element's own type: a select value has no number of its own, so its content
      // is written in place.
      if (e->GetType()->isSelect) {
        if (!Union(static_cast<const RoseUnion*>(e))) return false;
      } else {
        RoseP21Format::Reference(*out_, e->GetId());
      }
    }
    out_->Put(')');
    return true;
  }

  // A select value: the instance it holds, the nested select's value, or TYPENAME(value).
  bool Union(const RoseUnion* u) {
    // A member may be chosen and still have no value; that is written as unset.
    if (!u->HasValue()) {
      out_->Put('$');
      return true;
    }
    const RoseMemberDesc& m = u->GetType()->members[u->SelectedIndex()];
    // Nested selects add nothing to the text; the recursion goes down to the member that holds the
    // actual value.
    if (m.kind == RoseKind::Select) return Union(static_cast<const RoseUnion*>(u->Value().object));
    if (m.kind == RoseKind::Entity) {
      RoseP21Format::Reference(*out_, u->Value().object->GetId());
      return true;
    }
    // Reached by simple members only. An entity that is absent from the target schema is refused
    // when its own record is written.
    if (schema_ == kRoseSchemaIfc2x3 && !m.inIfc2x3)
      return Fail(std::string(m.typedName) + " does not exist in IFC2X3");
    // The type name tells a reader which member the value belongs to, so 1.5 is written as
    // TYPENAME(1.5).
    out_->Write(m.typedName);
    out_->Put('(');
    if (!Simple(m.kind, u->Value())) return Fail(std::string("non-finite real in ") + m.typedName);
    out_->Put(')');
    return true;
  }

  const std::string& Error() const { return error_; }

private:
  void Separator() {
    out_->Put(',');
    // Breaks come only after a comma, so no value is split and a line may run past the width. At
    // width 70 the break follows the first separator that ends beyond byte 70.
    if (width_ && out_->Position() - lineStart_ > width_) {
      out_->Put('\n');
      lineStart_ = out_->Position();
    }
  }
  bool NonFinite(const RoseType* type, const RoseAttrDesc& a) {
    return Fail(std::string("non-finite real in ") + type->name + "." + a.name);
  }
  // Returns false so that callers can report and leave in one statement.
  bool Fail(const std::string& message) {
    error_ = message;
    return false;
  }

  // A pointer because SetStream exchanges it between instances.
  RoseOutputStream* out_;
  int schema_;
  size_t width_;
  // Position in the current stream where the line being written began; Separator measures from it.
  size_t lineStart_ = 0;
  std::string error_;
};

void WriteTextList(RoseOutputStream& out, ListOfString* list, bool atLeastOne) {
  out.Put('(');
  size_t n = list ? list->Size() : 0;
  for (size_t k = 0; k < n; ++k) {
    if (k) out.Put(',');
    RoseP21Format::String(out, list->Get(k));
  }
  // A null or empty list gives (''), a list with one empty string.
  if (n == 0 && atLeastOne) RoseP21Format::String(out, "");
  out.Put(')');
}

// Replaces null only; an empty text that was set on purpose stays.
const char* Or(const char* value, const char* fallback) { return value ? value : fallback; }

void WriteHeader(RoseDesign& design, RoseOutputStream& out, const std::string& fileName) {
  WriterSettings& s = Settings();
  std::string name, release, version;
  {
    // The copies let the lock go before the hook and the writing run, so a hook may change the
    // product identification without a deadlock.
    std::lock_guard<std::mutex> lock(s.mutex);
    name = s.productName;
    release = s.productRelease;
    version = s.productVersion;
  }
  out.Write("ISO-10303-21;\nHEADER;\n");
  // Runs between the HEADER keyword and the banner, and what it writes becomes part of the file.
  if (s.hook) s.hook(&out);
  // Banner: a line break and three comment lines, kBannerRegionBytes in all, then its last line
  // break and an empty line before the header entities.
  std::string banner = "\n" + BannerLine("/* ", name, 45) + "\n" + BannerLine(" * ", release, 46) + "\n */";
  // The sum is 97 bytes. Changing a lead, a width or a line break of the banner has to be matched
  // in the constant.
  static_assert(1 + 45 + 1 + 46 + 1 + 3 == RoseP21Writer::kBannerRegionBytes);
  out.Write(banner.data(), banner.size());
  out.Write("\n\n");

  file_description* d = design.GetHeaderDescription();
  out.Write("FILE_DESCRIPTION(");
  // IsSet is asked first because accessing an aggregate creates it, which would alter the design
  // while it is being written.
  WriteTextList(out, d->IsSet("description") ? d->description() : nullptr, true);
  out.Put(',');
  RoseP21Format::String(out, Or(d->implementation_level(), "2;1"));
  out.Write(");\n");

  file_name* f = design.GetHeaderName();
  out.Write("FILE_NAME(");
  RoseP21Format::String(out, Or(f->name(), fileName.c_str()));
  out.Put(',');
  // The temporary made by TimeStamp lives to the end of this statement, long enough for String to
  // read it.
  RoseP21Format::String(out, f->time_stamp() ? f->time_stamp() : TimeStamp().c_str());
  out.Put(',');
  WriteTextList(out, f->IsSet("author") ? f->author() : nullptr, true);
  out.Put(',');
  WriteTextList(out, f->IsSet("organization") ? f->organization() : nullptr, true);
  out.Put(',');
  RoseP21Format::String(out, Or(f->preprocessor_version(), version.c_str()));
  out.Put(',');
  RoseP21Format::String(out, Or(f->originating_system(), ""));
  out.Put(',');
  RoseP21Format::String(out, Or(f->authorization(), ""));
  out.Write(");\n");

  out.Write("FILE_SCHEMA(('");
  out.Write(RoseSchemaName(design.GetSchemaVersion()));
  out.Write("'));\nENDSEC;\n");
}

}  // namespace

bool RoseP21Writer::Write(RoseDesign& design, RoseOutputStream& out, const std::string& fileName, std::string* error) {
  Session session(design, out);
  bool ok = session.Begin(fileName);
  // Goes through the instances in their stored order and stops at the first one that cannot be
  // written.
  for (size_t i = 0, n = design.InstanceCount(); ok && i < n; ++i) ok = session.Instance(design.Instance(i));
  ok = ok && session.End();
  // On success the caller's text is left as it was.
  if (!ok && error) *error = session.Error();
  return ok;
}

// The data section's writer of a session.
class RoseP21Writer::Session::Writer : public DataWriter {
public:
  using DataWriter::DataWriter;
};

RoseP21Writer::Session::Session(RoseDesign& design, RoseOutputStream& out) : design_(design), out_(out) {}

// Defined here, where Writer is a complete type and data_ can be destroyed.
RoseP21Writer::Session::~Session() = default;

bool RoseP21Writer::Session::Fail(const std::string& message) {
  // Stays set, so later calls of Instance and End return false and the first message is kept.
  failed_ = true;
  error_ = message;
  return false;
}

bool RoseP21Writer::Session::Begin(const std::string& fileName) {
  const int schema = design_.GetSchemaVersion();
  // Tested before the first byte is written. The plan of the first type stands for all: without it
  // the tables were not loaded.
  if (!RoseSchemaName(schema) || !RoseGetWritePlan(schema, rose_ifc_types[0]))
    return Fail("unknown schema version or IfclibInitialize not called");
  WriteHeader(design_, out_, fileName);
  out_.Write("\nDATA;\n");
  // Set last; Instance and End take an empty data_ as a sign that Begin has not succeeded.
  data_ = std::make_unique<Writer>(out_, schema, GetLineWidth());
  return true;
}

bool RoseP21Writer::Session::Instance(const RoseObject* instance) { return Instance(instance, out_); }

bool RoseP21Writer::Session::Instance(const RoseObject* instance, RoseOutputStream& out) {
  if (failed_ || !data_) return false;
  // A failed stream stops the writing; End reports it.
  if (out_.Failed() || out.Failed()) return true;
  // Another stream is used for this one record only. It is put back before the result is examined,
  // so a failed record does not leave the writer on it.
  data_->SetStream(out);
  const bool written = data_->Instance(instance);
  data_->SetStream(out_);
  if (!written) return Fail("cannot write #" + std::to_string(instance->GetId()) + ": " + data_->Error());
  return true;
}

bool RoseP21Writer::Session::End() {
  // After a failure the closing lines are left out, so an incomplete file does not look finished.
  if (failed_ || !data_) return false;
  out_.Write("ENDSEC;\nEND-ISO-10303-21;\n");
  // Looks at the session's own stream only; one passed to Instance has to be checked by its owner.
  // The closing lines are not drained here, so Finish is needed to learn whether they were
  // written.
  if (out_.Failed()) return Fail(std::string("write failed: ") + std::strerror(out_.Error()));
  return true;
}
