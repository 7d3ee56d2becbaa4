// The writer registry and the file-version tables: which writers exist, which version
// texts they accept, and how each file version lays out its binary records.
#pragma once

#include <span>
#include <string_view>

namespace fbxsdk::detail {

enum class FileForm { Binary, Ascii };

// One writer of the registry; its index in Writers() is its writer format.
struct WriterInfo {
  const char* description;
  FileForm form;
  int defaultFileVersion;
};

// One version text accepted by FbxExporter::SetFileExportVersion.
struct VersionText {
  const char* text;
  int fileVersion;
};

// Binary record layout of one file version.
struct RecordLayout {
  int fileVersion;
  int offsetBytes;      // width of end offset, property count and property-list length
  int nullRecordBytes;  // length of the record that ends a list
};

std::span<const WriterInfo> Writers();
std::span<const VersionText> VersionTexts();
std::span<const RecordLayout> RecordLayouts();

int NativeWriterFormat();
// The writer of `format`, or null.
const WriterInfo* FindWriter(int format);
// The file version of a version text, or 0 when the text is not accepted.
int FileVersionOf(std::string_view text);
// The layout of a file version, or null.
const RecordLayout* LayoutOf(int fileVersion);
// The newest file version that the writers produce.
int NewestFileVersion();

}  // namespace fbxsdk::detail
