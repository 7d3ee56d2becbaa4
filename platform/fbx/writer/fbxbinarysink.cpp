#include "platform/fbx/writer/fbxbinarysink.h"

#include <omp.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <future>
#include <limits>
#include <memory>
#include <type_traits>

#include "platform/common/threadteam.h"
#include "platform/fbx/writer/fbxwriteerror.h"

namespace fbxsdk::detail {

static_assert(std::endian::native == std::endian::little, "the binary form is little-endian");

namespace {

constexpr unsigned char kMagic[23] = {'K', 'a', 'y', 'd', 'a', 'r', 'a', ' ', 'F',  'B',  'X', ' ',
                                      'B', 'i', 'n', 'a', 'r', 'y', ' ', ' ', 0x00, 0x1a, 0x00};
constexpr unsigned char kFooterMagic[16] = {0xf8, 0x5a, 0x8c, 0x6a, 0xde, 0xf5, 0xd9, 0x7e,
                                            0xec, 0xe9, 0x0c, 0xe3, 0x75, 0x8f, 0x29, 0x0b};
constexpr std::size_t kChunkItems = 65536;
constexpr std::uint64_t kMaxU32 = std::numeric_limits<std::uint32_t>::max();
// An array of more bytes than this is compressed in parts of this many bytes, side by side: the
// parts still make one zlib stream (each part deflated on its own with the last 32 KiB before it
// as its dictionary and ended by a sync flush, the last one by the stream's end; the Adler-32 of
// the whole combined from the parts'), as parallel gzip tools make theirs. The parts are the same
// whatever the number of threads, and so are the bytes.
constexpr std::uint64_t kPartBytes = std::uint64_t{4} << 20;
constexpr std::size_t kWindowBytes = 32768;
// The zlib header of the parted streams: deflate with a 32 KiB window, the fastest level.
constexpr unsigned char kZlibHeader[2] = {0x78, 0x01};
// Array bytes compressed ahead per thread: bounds the streams held in memory.
constexpr std::uint64_t kAheadBytesPerThread = std::uint64_t{16} << 20;
// Made children are made and planned this many items at a time (an object is one record, the
// connections of one a few), in this many parts side by side while the compressing threads run.
constexpr std::size_t kMadeBatchItems = 2048;
constexpr std::size_t kMadeParts = 4;

template <typename V>
struct IsArrayOf : std::false_type {};
template <typename T>
struct IsArrayOf<ArrayOf<T>> : std::true_type {
  using Item = T;
};

}  // namespace

// One thread's zlib state and chunk buffer, set up once and reset for every array, so that
// compressing many small arrays does not allocate (and fault in) a new deflate state each time.
// A reset stream makes the same bytes as a new one with the same parameters.
class BinarySink::Deflater {
public:
  Deflater() {
    if (deflateInit(&zs_, Z_BEST_SPEED) != Z_OK) throw WriteError("zlib could not be set up");
    if (deflateInit2(&raw_, Z_BEST_SPEED, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
      deflateEnd(&zs_);
      throw WriteError("zlib could not be set up");
    }
  }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
  ~Deflater() {
    deflateEnd(&zs_);
    deflateEnd(&raw_);
  }

  // The zlib stream of `array` at the fastest level (geometry compresses little better at
  // higher levels and far slower), fed in chunks of kChunkItems items, into `stream`, which
  // holds deflateBound bytes.
  template <typename T>
  std::size_t Compress(const ArrayOf<T>& array, unsigned char* stream, std::size_t capacity) {
    if (deflateReset(&zs_) != Z_OK) throw WriteError("zlib could not be set up");
    return Feed(zs_, array, 0, array.count, Z_FINISH, stream, capacity, nullptr);
  }

  // The raw deflate data of items [first, first + count) of a parted array, with the 32 KiB
  // before them as dictionary, ended by a sync flush (the last part: by the final block); the
  // Adler-32 of the part's bytes into `adler`.
  template <typename T>
  std::size_t CompressPart(const ArrayOf<T>& array, std::uint64_t first, std::uint64_t count, unsigned char* stream,
                           std::size_t capacity, uLong& adler) {
    if (deflateReset(&raw_) != Z_OK) throw WriteError("zlib could not be set up");
    if (first > 0) {
      const auto before =
          static_cast<std::size_t>(std::min<std::uint64_t>(first, (kWindowBytes + sizeof(T) - 1) / sizeof(T)));
      Reserve<T>(before);
      array.fill(first - before, before, reinterpret_cast<T*>(items_.data()));
      const std::size_t bytes = before * sizeof(T), window = std::min(bytes, kWindowBytes);
      const auto* dictionary = reinterpret_cast<const Bytef*>(items_.data()) + (bytes - window);
      if (deflateSetDictionary(&raw_, dictionary, static_cast<uInt>(window)) != Z_OK)
        throw WriteError("zlib could not be set up");
    }
    adler = adler32(0L, Z_NULL, 0);
    const int flush = first + count >= array.count ? Z_FINISH : Z_SYNC_FLUSH;
    return Feed(raw_, array, first, count, flush, stream, capacity, &adler);
  }

private:
  template <typename T>
  void Reserve(std::size_t items) {
    const std::size_t words = (items * sizeof(T) + 7) / 8;
    if (items_.size() < words) items_.resize(words);
  }

  // Feeds items [first, first + count) through `zs` in chunks and ends with `flush` (Z_FINISH:
  // the stream's end; Z_SYNC_FLUSH: byte-aligned, the stream left open).
  template <typename T>
  std::size_t Feed(z_stream& zs, const ArrayOf<T>& array, std::uint64_t first, std::uint64_t count, int flush,
                   unsigned char* stream, std::size_t capacity, uLong* adler) {
    const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(count, kChunkItems));
    Reserve<T>(chunk);
    T* items = reinterpret_cast<T*>(items_.data());
    zs.next_out = stream;
    const std::uint64_t end = first + count;
    for (std::uint64_t at = first; at < end || at == first;) {
      const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(end - at, kChunkItems));
      if (n > 0) array.fill(at, n, items);
      at += n;
      const bool last = at >= end;
      zs.next_in = reinterpret_cast<Bytef*>(items);
      zs.avail_in = static_cast<uInt>(n * sizeof(T));
      if (adler != nullptr) *adler = adler32(*adler, zs.next_in, zs.avail_in);
      int result;
      do {
        const std::size_t left = capacity - static_cast<std::size_t>(zs.next_out - stream);
        // check: the capacity holds the whole stream; running out means zlib went wrong
        if (left == 0) throw WriteError("zlib failed while compressing an array");
        zs.avail_out = static_cast<uInt>(std::min<std::size_t>(left, std::numeric_limits<uInt>::max()));
        result = deflate(&zs, last ? flush : Z_NO_FLUSH);
        if (result == Z_STREAM_ERROR || result == Z_BUF_ERROR)
          throw WriteError("zlib failed while compressing an array");
      } while (!last               ? zs.avail_in > 0
               : flush == Z_FINISH ? result != Z_STREAM_END
                                   : zs.avail_in > 0 || zs.avail_out == 0);
      if (last) break;
    }
    return static_cast<std::size_t>(zs.next_out - stream);
  }

  z_stream zs_{};
  z_stream raw_{};                    // raw deflate, for the parts of a parted array
  std::vector<std::uint64_t> items_;  // the chunk buffer, aligned for every item type
};

BinarySink::BinarySink(ByteOutput& out, const RecordLayout& layout, const Id16& footerId)
    : out_(out), layout_(layout), footerId_(footerId) {}

BinarySink::~BinarySink() = default;

BinarySink::Deflater& BinarySink::DeflaterOf(int thread) {
  const std::lock_guard<std::mutex> lock(deflaterMutex_);
  if (deflaters_.size() <= static_cast<std::size_t>(thread)) deflaters_.resize(static_cast<std::size_t>(thread) + 1);
  auto& slot = deflaters_[static_cast<std::size_t>(thread)];
  if (!slot) slot = std::make_unique<Deflater>();
  return *slot;
}

void BinarySink::Write(const std::vector<Record>& top) {
  WriteWithCompressors(HasCompressionWork(top.data(), top.size()), [&] {
    out_.Write(kMagic, sizeof kMagic);
    Put(static_cast<std::uint32_t>(layout_.fileVersion));
    for (const Record& record : top) {
      Plan(record);
      WriteRecordTree(record);
    }
    WriteNullRecord();
    WriteFooter();
  });
}

void BinarySink::WriteRecord(const Record& record) {
  WriteWithCompressors(HasCompressionWork(&record, 1), [&] {
    Plan(record);
    WriteRecordTree(record);
  });
}

bool BinarySink::HasCompressionWork(const Record* records, std::size_t count) {
  std::vector<Packed> jobs;
  for (std::size_t i = 0; i < count; ++i) {
    if (records[i].made) return true;
    PlanRecord(records[i], jobs);
  }
  return jobs.size() >= 2;
}

void BinarySink::PlanRecord(const Record& record, std::vector<Packed>& jobs) {
  for (const RecordValue& value : record.values) {
    std::visit(
        [&](const auto& v) {
          using V = std::decay_t<decltype(v)>;
          if constexpr (IsArrayOf<V>::value) {
            using T = typename IsArrayOf<V>::Item;
            // Arrays that WriteArray refuses (count over 32 bits) and arrays stored ahead are not planned.
            if (v.stored != nullptr || v.count > kMaxU32 || v.count * sizeof(T) < kCompressFromBytes) return;
            if (v.count * sizeof(T) > kPartBytes) {
              const std::uint64_t partItems = kPartBytes / sizeof(T);
              for (std::uint64_t first = 0; first < v.count; first += partItems)
                jobs.push_back(PartJob(v, first, std::min(partItems, v.count - first)));
              return;
            }
            Packed job;
            job.array = &v;
            job.bytes = v.count * sizeof(T);
            // The job holds its own copy of the array (whose items come from the scene), so
            // that it does not depend on the record once the record is written or dropped.
            job.compress = [array = v](Packed& self, Deflater& deflater) {
              const auto capacity = static_cast<std::size_t>(deflateBound(nullptr, static_cast<uLong>(self.bytes)));
              self.stream.reset(new unsigned char[capacity]);  // not zeroed: zlib writes it
              self.size = deflater.Compress(array, self.stream.get(), capacity);
            };
            jobs.push_back(std::move(job));
          }
        },
        value.Get());
  }
  for (const Record& child : record.children) PlanRecord(child, jobs);
}

template <typename T>
BinarySink::Packed BinarySink::PartJob(const ArrayOf<T>& array, std::uint64_t first, std::uint64_t count) {
  Packed job;
  job.array = &array;
  job.bytes = count * sizeof(T);
  job.compress = [array, first, count](Packed& self, Deflater& deflater) {
    // a sync flush adds an empty stored block to what a finished stream takes at most
    const auto capacity = static_cast<std::size_t>(deflateBound(nullptr, static_cast<uLong>(self.bytes))) + 64;
    self.stream.reset(new unsigned char[capacity]);
    self.size = deflater.CompressPart(array, first, count, self.stream.get(), capacity, self.adler);
  };
  return job;
}

void BinarySink::Plan(const Record& record) {
  std::vector<Packed> jobs;
  PlanRecord(record, jobs);
  Enqueue(jobs);
}

void BinarySink::Plan(const std::vector<Record>& batch) {
  std::vector<Packed> jobs;
  for (const Record& record : batch) PlanRecord(record, jobs);
  Enqueue(jobs);
}

void BinarySink::Enqueue(std::vector<Packed>& jobs) {
  if (jobs.empty()) return;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (Packed& job : jobs) packed_.push_back(std::move(job));
  }
  workChanged_.notify_all();
}

void BinarySink::WriteMadeChildren(const MadeChildren& made) {
  // One batch is planned ahead of the one written, so that the compressing threads have work
  // while this thread writes it. With the compressing threads running, the next batch is made
  // and planned, and the written one dropped, on helper threads meanwhile: its jobs follow those
  // of the batch written, so the plan keeps file order.
  const std::size_t parts = parallel_ ? kMadeParts : 1;
  Batch current(parts), next(parts);
  std::size_t item = MakeItems(made, 0, current);
  for (;;) {
    const bool last = item >= made.items;
    std::size_t after = item;
    std::future<void> making;
    if (!last) {
      const auto makeNext = [&] { after = MakeItems(made, item, next); };
      if (parallel_)
        making = std::async(std::launch::async, makeNext);
      else
        makeNext();
    }
    // On a failure here the future's destructor waits for the helper before the batches go.
    for (const std::vector<Record>& part : current)
      for (const Record& child : part) WriteRecordTree(child);
    if (making.valid()) making.get();
    if (last) return;
    item = after;
    current.swap(next);
  }
}

std::size_t BinarySink::MakeItems(const MadeChildren& made, std::size_t first, Batch& batch) {
  // Making a child reads the scene only, so the parts are made side by side, each in item order.
  const std::size_t count = std::min(kMadeBatchItems, made.items - first), parts = batch.size();
  const auto makePart = [&](std::size_t k) {
    batch[k].clear();
    for (std::size_t i = first + count * k / parts; i < first + count * (k + 1) / parts; ++i) made.make(i, batch[k]);
  };
  {
    // On a failure the futures' destructors wait for the other parts.
    std::vector<std::future<void>> helpers;
    for (std::size_t k = 1; k < parts; ++k) helpers.push_back(std::async(std::launch::async, makePart, k));
    makePart(0);
    for (std::future<void>& helper : helpers) helper.get();
  }
  for (const std::vector<Record>& part : batch) Plan(part);
  return first + count;
}

void BinarySink::Compress(Packed& job, Deflater& deflater) {
  try {
    job.compress(job, deflater);
  } catch (...) {
    job.stream.reset();
    job.error = std::current_exception();
  }
}

void BinarySink::WriteWithCompressors(bool parallel, const std::function<void()>& write) {
  packed_.clear();
  firstPacked_ = nextPacked_ = claimed_ = 0;
  aheadBytes_ = 0;
  stopping_ = false;
  const int threads = omp_get_max_threads();
  parallel_ = threads > 1 && parallel;
  if (!parallel_) {
    write();
    packed_.clear();
    return;
  }
  budget_ = kAheadBytesPerThread * static_cast<std::uint64_t>(threads);
  std::exception_ptr error;
  platform::RunTeam(
      threads,
      [&] {
        try {
          write();
        } catch (...) {
          error = std::current_exception();
        }
        {
          const std::lock_guard<std::mutex> lock(mutex_);
          stopping_ = true;
        }
        workChanged_.notify_all();
      },
      [&](int thread) { CompressAhead(budget_, DeflaterOf(thread)); });
  packed_.clear();
  parallel_ = false;
  if (error) std::rethrow_exception(error);
}

BinarySink::Packed& BinarySink::JobAt(std::size_t index) { return packed_[index - firstPacked_]; }

void BinarySink::CompressAhead(std::uint64_t budget, Deflater& deflater) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // More jobs may be planned while the file is written: only the end of the writing stops this thread.
    const auto claimable = [&] {
      return claimed_ < firstPacked_ + packed_.size() &&
             (aheadBytes_ == 0 || aheadBytes_ + JobAt(claimed_).bytes <= budget);
    };
    workChanged_.wait(lock, [&] { return stopping_ || claimable(); });
    if (stopping_) return;
    Packed& job = JobAt(claimed_++);
    aheadBytes_ += job.bytes;
    // Threads are woken one at a time (a wake-up of all on every written array costs more than
    // the compression of a small one); the next one is woken while there is more to take.
    if (claimable()) workChanged_.notify_one();
    lock.unlock();
    Compress(job, deflater);
    lock.lock();
    job.ready = true;
    if (waitingFor_ == &job) readyChanged_.notify_one();
  }
}

BinarySink::Packed* BinarySink::NextPacked(const void* array) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (nextPacked_ >= firstPacked_ + packed_.size() || JobAt(nextPacked_).array != array) return nullptr;
  Packed& job = JobAt(nextPacked_);
  if (claimed_ == nextPacked_) {
    ++claimed_;
    aheadBytes_ += job.bytes;
    lock.unlock();
    Compress(job, DeflaterOf(0));
    lock.lock();
    job.ready = true;
  } else {
    // While another thread compresses it, this one compresses the arrays after it that no thread
    // has taken (within the budget) rather than wait idle.
    while (!job.ready && claimed_ < firstPacked_ + packed_.size() && aheadBytes_ + JobAt(claimed_).bytes <= budget_) {
      Packed& other = JobAt(claimed_++);
      aheadBytes_ += other.bytes;
      lock.unlock();
      Compress(other, DeflaterOf(0));
      lock.lock();
      other.ready = true;
    }
    waitingFor_ = &job;
    readyChanged_.wait(lock, [&] { return job.ready; });
    waitingFor_ = nullptr;
  }
  return &job;
}

void BinarySink::Release(Packed& job) {
  job.stream.reset();
  bool more = false;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    aheadBytes_ -= job.bytes;
    ++nextPacked_;
    // Written jobs are dropped; the threads hold only jobs from nextPacked_ on.
    while (firstPacked_ < nextPacked_) {
      packed_.pop_front();
      ++firstPacked_;
    }
    more = claimed_ < firstPacked_ + packed_.size();
  }
  if (more) workChanged_.notify_one();
}

void BinarySink::WriteField(std::uint64_t value) {
  if (layout_.offsetBytes == 8) {
    Put(value);
  } else {
    if (value > kMaxU32)
      throw WriteError("the file is too large for FBX version " + std::to_string(layout_.fileVersion));
    Put(static_cast<std::uint32_t>(value));
  }
}

void BinarySink::WriteNullRecord() {
  static constexpr unsigned char kZeros[32] = {};
  out_.Write(kZeros, static_cast<std::size_t>(layout_.nullRecordBytes));
}

void BinarySink::WriteRecordTree(const Record& record) {
  // check: the name length is one byte; refuse rather than cut a longer name
  if (record.name.size() > 255)
    throw WriteError("record name \"" + record.name.substr(0, 40) + "...\" is longer than 255 bytes");
  const std::uint64_t start = out_.Position();
  WriteField(0);  // end offset, patched below
  WriteField(record.values.size());
  WriteField(0);  // value-list length, patched below
  Put(static_cast<std::uint8_t>(record.name.size()));
  out_.Write(record.name.data(), record.name.size());
  const std::uint64_t valuesStart = out_.Position();
  for (const RecordValue& value : record.values) WriteValue(value);
  const std::uint64_t valuesLength = out_.Position() - valuesStart;
  for (const Record& child : record.children) WriteRecordTree(child);
  if (record.made) WriteMadeChildren(*record.made);
  if (record.HasBlock()) WriteNullRecord();
  const std::uint64_t end = out_.Position();
  const auto width = static_cast<std::size_t>(layout_.offsetBytes);
  if (width == 8) {
    out_.Patch(start, &end, 8);
    out_.Patch(start + 16, &valuesLength, 8);
  } else {
    const auto end32 = static_cast<std::uint32_t>(end), length32 = static_cast<std::uint32_t>(valuesLength);
    if (end > kMaxU32) throw WriteError("the file is too large for FBX version " + std::to_string(layout_.fileVersion));
    out_.Patch(start, &end32, 4);
    out_.Patch(start + 8, &length32, 4);
  }
}

void BinarySink::WriteString(char code, const void* data, std::uint64_t size) {
  if (size > kMaxU32) throw WriteError("a string or embedded file of more than 4 GiB cannot be stored");
  Put(code);
  Put(static_cast<std::uint32_t>(size));
  out_.Write(data, static_cast<std::size_t>(size));
}

void BinarySink::WriteValue(const RecordValue& value) {
  const char code = value.TypeCode();
  std::visit(
      [&](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, std::string>) {
          WriteString(code, v.data(), v.size());
        } else if constexpr (std::is_same_v<V, ObjectName>) {
          std::string text = v.name;
          text.append("\x00\x01", 2);
          text += v.className;
          WriteString(code, text.data(), text.size());
        } else if constexpr (std::is_same_v<V, RawBytes>) {
          const std::vector<unsigned char> bytes = v.load();
          WriteString(code, bytes.data(), bytes.size());
        } else if constexpr (std::is_same_v<V, bool>) {
          Put(code);
          Put(static_cast<std::uint8_t>(v ? 1 : 0));
        } else if constexpr (std::is_arithmetic_v<V>) {
          Put(code);
          Put(v);
        } else {
          WriteArray(code, v);
        }
      },
      value.Get());
}

template <typename T>
void BinarySink::WriteArray(char code, const ArrayOf<T>& array) {
  static_assert(sizeof(T) <= 8);
  // check: count and stored length are u32 fields
  if (array.count > kMaxU32) throw WriteError("an array of more than 4294967295 items cannot be stored");
  const std::uint64_t bytes = array.count * sizeof(T);
  Put(code);
  Put(static_cast<std::uint32_t>(array.count));
  if (array.stored != nullptr) {
    out_.Write(array.stored, array.storedSize);
    return;
  }
  if (bytes >= kCompressFromBytes) {
    WriteCompressed(array);
    return;
  }
  Put(std::uint32_t{0});
  Put(static_cast<std::uint32_t>(bytes));
  scratch_.resize(static_cast<std::size_t>(bytes));
  if (array.count > 0) array.fill(0, static_cast<std::size_t>(array.count), reinterpret_cast<T*>(scratch_.data()));
  out_.Write(scratch_.data(), scratch_.size());
}

template <typename T>
bool BinarySink::StoreArray(const ArrayOf<T>& array, std::vector<unsigned char>& out) {
  const std::uint64_t bytes = array.count * sizeof(T);
  if (array.count > kMaxU32 || bytes > kPartBytes) return false;
  const std::size_t at = out.size();
  const auto put = [&out](std::size_t offset, std::uint32_t value) { std::memcpy(out.data() + offset, &value, 4); };
  if (bytes < kCompressFromBytes) {
    out.resize(at + 8 + bytes);
    put(at, 0);
    put(at + 4, static_cast<std::uint32_t>(bytes));
    if (array.count > 0) {
      // Filled where the items are aligned, then copied: the stored arrays follow one another.
      T items[kCompressFromBytes / sizeof(T)];
      array.fill(0, static_cast<std::size_t>(array.count), items);
      std::memcpy(out.data() + at + 8, items, static_cast<std::size_t>(bytes));
    }
    return true;
  }
  // Each thread keeps one zlib state, as the compressing threads of a sink do.
  thread_local std::unique_ptr<Deflater> deflater;
  if (!deflater) deflater = std::make_unique<Deflater>();
  const auto capacity = static_cast<std::size_t>(deflateBound(nullptr, static_cast<uLong>(bytes)));
  out.resize(at + 8 + capacity);
  std::size_t size = 0;
  try {
    size = deflater->Compress(array, out.data() + at + 8, capacity);
  } catch (...) {
    out.resize(at);
    throw;
  }
  put(at, 1);
  put(at + 4, static_cast<std::uint32_t>(size));
  out.resize(at + 8 + size);
  return true;
}

template bool BinarySink::StoreArray(const ArrayOf<double>&, std::vector<unsigned char>&);
template bool BinarySink::StoreArray(const ArrayOf<std::int32_t>&, std::vector<unsigned char>&);

template <typename T>
void BinarySink::WriteCompressed(const ArrayOf<T>& array) {
  if (array.count * sizeof(T) > kPartBytes) {
    WriteParted(array);
    return;
  }
  Packed* packed = NextPacked(&array);
  Packed own;
  if (packed == nullptr) {  // not planned: compressed here
    own.array = &array;
    own.bytes = array.count * sizeof(T);
    const auto capacity = static_cast<std::size_t>(deflateBound(nullptr, static_cast<uLong>(own.bytes)));
    own.stream.reset(new unsigned char[capacity]);
    own.size = DeflaterOf(0).Compress(array, own.stream.get(), capacity);
  } else if (packed->error) {
    std::rethrow_exception(packed->error);
  }
  const Packed& job = packed ? *packed : own;
  // check: the stored length is a u32 field
  if (job.size > kMaxU32) throw WriteError("a compressed array of more than 4 GiB cannot be stored");
  Put(std::uint32_t{1});
  Put(static_cast<std::uint32_t>(job.size));
  out_.Write(job.stream.get(), job.size);
  if (packed) Release(*packed);
}

template <typename T>
void BinarySink::WriteParted(const ArrayOf<T>& array) {
  Put(std::uint32_t{1});
  const std::uint64_t lengthAt = out_.Position();
  Put(std::uint32_t{0});  // the stream's length, patched below
  out_.Write(kZlibHeader, sizeof kZlibHeader);
  std::uint64_t length = sizeof kZlibHeader + 4;
  uLong adler = adler32(0L, Z_NULL, 0);
  const std::uint64_t partItems = kPartBytes / sizeof(T);
  for (std::uint64_t first = 0; first < array.count; first += partItems) {
    Packed* packed = NextPacked(&array);
    Packed own;
    if (packed == nullptr) {  // not planned: compressed here
      own = PartJob(array, first, std::min(partItems, array.count - first));
      Compress(own, DeflaterOf(0));
    }
    const Packed& job = packed ? *packed : own;
    if (job.error) std::rethrow_exception(job.error);
    out_.Write(job.stream.get(), job.size);
    length += job.size;
    adler = adler32_combine(adler, job.adler, static_cast<z_off_t>(job.bytes));
    if (packed) Release(*packed);
  }
  const unsigned char trailer[4] = {static_cast<unsigned char>(adler >> 24), static_cast<unsigned char>(adler >> 16),
                                    static_cast<unsigned char>(adler >> 8), static_cast<unsigned char>(adler)};
  out_.Write(trailer, sizeof trailer);
  // check: the stored length is a u32 field
  if (length > kMaxU32) throw WriteError("a compressed array of more than 4 GiB cannot be stored");
  const auto length32 = static_cast<std::uint32_t>(length);
  out_.Patch(lengthAt, &length32, 4);
}

void BinarySink::WriteFooter() {
  out_.Write(footerId_.data(), footerId_.size());
  static constexpr unsigned char kZeros[128] = {};
  const auto pad = static_cast<std::size_t>((16 - out_.Position() % 16) % 16);
  out_.Write(kZeros, pad + 4);
  Put(static_cast<std::uint32_t>(layout_.fileVersion));
  out_.Write(kZeros, 120);
  out_.Write(kFooterMagic, sizeof kFooterMagic);
}

}  // namespace fbxsdk::detail
