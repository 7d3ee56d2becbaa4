// BinarySink: the binary form. Header "Kaydara FBX Binary  \0\x1a\0" + u32 version; each
// record: end offset, value count, value-list length (widths from the version's layout),
// u8 name length, name, values, children, and a null record where the record has a block;
// arrays above a size threshold stored zlib-compressed; then the footer. Each compressed
// array is its own zlib stream, so the arrays of a stretch of the file are compressed ahead
// on threads started for the write (as many as OpenMP's thread count) and written in file order (a large one in parts
// compressed side by side, still one stream): the bytes do not depend on the thread count.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/fbx/writer/fbxfileid.h"
#include "platform/fbx/writer/fbxfileversions.h"
#include "platform/fbx/writer/fbxoutput.h"
#include "platform/fbx/writer/fbxrecordsink.h"

namespace fbxsdk::detail {

class BinarySink : public RecordSink {
public:
  // Arrays of at least this many bytes are stored compressed.
  static constexpr std::uint64_t kCompressFromBytes = 128;

  BinarySink(ByteOutput& out, const RecordLayout& layout, const Id16& footerId);
  ~BinarySink() override;
  void Write(const std::vector<Record>& top) override;
  // One record with its children (used by Write).
  void WriteRecord(const Record& record);
  // Appends to `out` what the binary form stores of `array` after its type code and count (the
  // encoding, the stored length and the raw or compressed items): the bytes WriteArray writes.
  // False, with `out` as it was, for an array that is compressed in parts (over 4 MiB) or that
  // cannot be stored. Safe to call from several threads.
  template <typename T>
  static bool StoreArray(const ArrayOf<T>& array, std::vector<unsigned char>& out);

private:
  class Deflater;
  // The zlib stream of one array that is stored compressed, made before it is written.
  struct Packed {
    const void* array = nullptr;  // the ArrayOf<T> it is made from
    std::uint64_t bytes = 0;      // the array's own size
    std::function<void(Packed&, Deflater&)> compress;
    std::unique_ptr<unsigned char[]> stream;
    std::size_t size = 0;     // bytes of the stream
    unsigned long adler = 0;  // a part of a parted array: the Adler-32 of its bytes
    std::exception_ptr error;
    bool ready = false;
  };
  // Whether the records give the other threads arrays to compress (made children or two arrays).
  static bool HasCompressionWork(const Record* records, std::size_t count);
  // Appends the arrays of `record` and its own children that will be stored compressed, in file
  // order (made children are planned a batch at a time as they are made).
  static void PlanRecord(const Record& record, std::vector<Packed>& jobs);
  // The job of items [first, first + count) of an array compressed in parts.
  template <typename T>
  static Packed PartJob(const ArrayOf<T>& array, std::uint64_t first, std::uint64_t count);
  void Plan(const Record& record);
  void Plan(const std::vector<Record>& batch);
  void Enqueue(std::vector<Packed>& jobs);
  // The made children of one batch, in parts made side by side (one part with one thread).
  using Batch = std::vector<std::vector<Record>>;
  void WriteMadeChildren(const MadeChildren& made);
  // Makes the children of a batch of items from `first` on into `batch` (dropping what it held)
  // and plans them; returns the item after the batch.
  std::size_t MakeItems(const MadeChildren& made, std::size_t first, Batch& batch);
  // Runs `write` on this thread while (with `parallel`) the other OpenMP threads compress the
  // planned arrays ahead of it, at most a byte budget ahead.
  void WriteWithCompressors(bool parallel, const std::function<void()>& write);
  void CompressAhead(std::uint64_t budget, Deflater& deflater);
  static void Compress(Packed& job, Deflater& deflater);
  // The zlib state of OpenMP thread `thread` (0: the writer), made on first use.
  Deflater& DeflaterOf(int thread);
  // The stream of `array` when it is the next planned one (compressed here when no thread
  // has taken it yet), else null; Release frees it once written.
  Packed* NextPacked(const void* array);
  void Release(Packed& job);
  Packed& JobAt(std::size_t index);  // the job of plan position `index`; mutex_ held
  void WriteRecordTree(const Record& record);
  void WriteValue(const RecordValue& value);
  template <typename T>
  void WriteArray(char code, const ArrayOf<T>& array);
  template <typename T>
  void WriteCompressed(const ArrayOf<T>& array);
  // A large array as one zlib stream of parts compressed side by side; its length patched after.
  template <typename T>
  void WriteParted(const ArrayOf<T>& array);
  void WriteString(char code, const void* data, std::uint64_t size);
  void WriteField(std::uint64_t value);  // an offset-width field
  void WriteNullRecord();
  void WriteFooter();
  template <typename T>
  void Put(T value) {
    out_.Write(&value, sizeof value);
  }

  ByteOutput& out_;
  const RecordLayout& layout_;
  Id16 footerId_;
  std::vector<unsigned char> scratch_;
  std::mutex deflaterMutex_;  // guards deflaters_
  std::vector<std::unique_ptr<Deflater>> deflaters_;
  std::mutex mutex_;                      // guards the members below and Packed::ready
  std::condition_variable workChanged_;   // the compressing threads wait here for jobs or budget
  std::condition_variable readyChanged_;  // the writer waits here for the job waitingFor_
  const Packed* waitingFor_ = nullptr;
  std::deque<Packed> packed_;     // planned jobs from plan position firstPacked_ on (references stay valid)
  std::size_t firstPacked_ = 0;   // plan position of packed_.front()
  std::size_t nextPacked_ = 0;    // the next planned array to be written
  std::size_t claimed_ = 0;       // planned arrays before this one are taken by a thread
  std::uint64_t aheadBytes_ = 0;  // bytes of the arrays taken and not yet written
  std::uint64_t budget_ = 0;      // at most this many of them (WriteWithCompressors)
  bool stopping_ = false;
  bool parallel_ = false;  // the compressing threads are running (WriteWithCompressors)
};

}  // namespace fbxsdk::detail
