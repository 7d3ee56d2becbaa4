/*
 * Writes a tree of records as the text form of an FBX file. Write puts out the header and walks
 * the top records; WriteRecord recurses into children, sending a lone array to WriteArray and
 * other values to AppendValue. All of them append to text_, which FlushIfFull hands to out_ once
 * it is large enough, so text already appended must not be changed later. Records marked
 * binaryOnly are left out at every level.
 */
#include "platform/fbx/writer/fbxasciisink.h"

#include <charconv>
#include <cmath>
#include <memory>

#include "platform/fbx/writer/fbxwriteerror.h"

namespace fbxsdk::detail {

namespace {

// 1 MiB. The size is tested after a record or an array chunk, so text_ can grow past it by what
// was added in between.
constexpr std::size_t kFlushBytes = std::size_t{1} << 20;
constexpr std::size_t kChunkItems = 65536;
constexpr int kValuesPerLine = 64;
constexpr std::size_t kMadeBatchRecords = 256;

// Shortest text that reads back as the same number.
template <typename T>
void AppendNumber(std::string& text, T value) {
  if constexpr (std::is_floating_point_v<T>) {
    // to_chars would otherwise write "inf" or "nan" into the file as if they were numbers.
    if (!std::isfinite(value)) throw WriteError("a value that is not a finite number cannot be written");
  }
  // Room enough for the longest shortest-form double, 24 characters, and for a 64-bit integer, 20.
  char buffer[40];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  text.append(buffer, result.ptr);
}

void AppendBase64(std::string& text, const std::vector<unsigned char>& bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  size_t i = 0;
  // Written as i + 2 < size because size - 2 would wrap around for fewer than two bytes.
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
    text += {kDigits[v >> 18], kDigits[v >> 12 & 63], kDigits[v >> 6 & 63], kDigits[v & 63]};
  }
  // One or two bytes left over are padded to four digits with "=": the single byte 0x4D gives 19
  // and 16, so "TQ==". Empty input adds nothing.
  if (i + 1 == bytes.size()) {
    const unsigned v = bytes[i] << 16;
    text += {kDigits[v >> 18], kDigits[v >> 12 & 63], '=', '='};
  } else if (i + 2 == bytes.size()) {
    const unsigned v = bytes[i] << 16 | bytes[i + 1] << 8;
    text += {kDigits[v >> 18], kDigits[v >> 12 & 63], kDigits[v >> 6 & 63], '='};
  }
}

bool IsText(const RecordValue& value) {
  const char code = value.TypeCode();
  return code == 'S' || code == 'R';
}

}  // namespace

void AsciiSink::FlushIfFull() {
  if (text_.size() < kFlushBytes) return;
  out_.Write(text_.data(), text_.size());
  text_.clear();
}

void AsciiSink::Write(const std::vector<Record>& top) {
  // Version 7400 gives 7 and 4, so the line reads "FBX 7.4.0".
  text_ += "; FBX " + std::to_string(fileVersion_ / 1000) + "." + std::to_string(fileVersion_ / 100 % 10) +
           ".0 project file\n";
  text_ += "; ----------------------------------------------------\n\n";
  for (const Record& record : top) {
    if (record.binaryOnly) continue;
    WriteRecord(record, 0);
    text_ += "\n";
  }
  // Sends whatever is left below the flush limit; without it the end of the file would be lost.
  out_.Write(text_.data(), text_.size());
  text_.clear();
}

void AsciiSink::AppendQuoted(const std::string& text) {
  text_ += '"';
  for (const char c : text) {
    if (c == '"') {
      text_ += "&quot;";
    } else if (c == '\n' || c == '\r') {
      // The form has no escape for a line break, and readers read it a line at a time (three.js
      // refused the whole file): a line break in a name is written as a blank.
      text_ += ' ';
    } else {
      text_ += c;
    }
  }
  text_ += '"';
}

void AsciiSink::AppendValue(const RecordValue& value, const std::string& indent) {
  std::visit(
      [&](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, std::string>) {
          AppendQuoted(v);
        } else if constexpr (std::is_same_v<V, ObjectName>) {
          // Class first, then name, as in "Model::Cube".
          AppendQuoted(v.className + "::" + v.name);
        } else if constexpr (std::is_same_v<V, RawBytes>) {
          // base64 on a line of its own after the separator
          text_ += ",\n" + indent + "\t\"";
          AppendBase64(text_, v.load());
          text_ += '"';
        } else if constexpr (std::is_same_v<V, bool>) {
          // bool is tested before the arithmetic types because it is one of them and to_chars
          // takes no bool. Single flags are T or F, while arrays use 1 and 0.
          text_ += v ? 'T' : 'F';
        } else if constexpr (std::is_arithmetic_v<V>) {
          AppendNumber(text_, v);
        }
      },
      value.Get());
}

template <typename T>
void AsciiSink::WriteArray(const std::string& name, const ArrayOf<T>& array, const std::string& indent) {
  text_ += indent + name + ": *" + std::to_string(array.count) + " {\n" + indent + "\ta: ";
  // A plain array rather than a std::vector, since a std::vector<bool> has no bool pointer to give
  // to fill. At most 65536 items are held at a time, however long the array is.
  const auto items = std::make_unique<T[]>(static_cast<std::size_t>(std::min<std::uint64_t>(array.count, kChunkItems)));
  for (std::uint64_t first = 0; first < array.count;) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(array.count - first, kChunkItems));
    array.fill(first, n, items.get());
    for (std::size_t i = 0; i < n; ++i) {
      // The position in the whole array decides the separator, so chunk borders do not show: item
      // 64 starts a new line, item 65 follows a bare comma.
      const std::uint64_t at = first + i;
      // Continuation lines start at column 0, as the vendor SDK writes them (and as three.js reads them).
      if (at > 0) text_ += (at % kValuesPerLine == 0) ? ",\n" : ",";
      if constexpr (std::is_same_v<T, bool>) {
        text_ += items[i] ? '1' : '0';
      } else {
        AppendNumber(text_, items[i]);
      }
    }
    first += n;
    FlushIfFull();
  }
  text_ += "\n" + indent + "} \n";
}

void AsciiSink::WriteRecord(const Record& record, int depth) {
  const std::string indent(static_cast<std::size_t>(depth), '\t');
  if (record.values.size() == 1 && record.values.front().IsArray() && record.children.empty()) {
    std::visit(
        [&](const auto& v) {
          using V = std::decay_t<decltype(v)>;
          // The visitor is compiled for every value type; the fill member tells the arrays from
          // the rest.
          if constexpr (requires { v.fill; }) WriteArray(record.name, v, indent);
          (void)sizeof(V);
        },
        record.values.front().Get());
    return;
  }
  text_ += indent + record.name + ":";
  for (size_t k = 0; k < record.values.size(); ++k) {
    const RecordValue& value = record.values[k];
    // AppendValue writes nothing for an array, so one mixed with other values would vanish without
    // this error.
    if (value.IsArray()) throw WriteError("record " + record.name + ": an array must be the record's only value");
    if (value.TypeCode() == 'R') {
      // AppendValue puts the comma and line break before raw bytes itself, so only the blank after
      // the colon is added here, even when they are the first value.
      if (k == 0) text_ += " ";
    } else {
      // Text gets a blank after the comma and numbers do not: 1, 2 and "a" are written as 1,2,
      // "a".
      text_ += k == 0 ? " " : (IsText(value) ? ", " : ",");
    }
    AppendValue(value, indent);
  }
  if (record.HasBlock()) {
    text_ += record.values.empty() ? "  {\n" : " {\n";
    for (const Record& child : record.children) {
      if (!child.binaryOnly) WriteRecord(child, depth + 1);
    }
    // Made children follow the stored ones and come in batches, so they need not all be in memory
    // together.
    ForMadeChildren(record, kMadeBatchRecords, [&](const std::vector<Record>& batch) {
      for (const Record& child : batch) {
        if (!child.binaryOnly) WriteRecord(child, depth + 1);
      }
    });
    text_ += indent + "}\n";
  } else {
    text_ += "\n";
  }
  // Nested records flush too, so a large block goes out in pieces before its closing brace is
  // written.
  FlushIfFull();
}

}  // namespace fbxsdk::detail
