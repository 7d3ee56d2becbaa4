// The design: instance allocation, name table, header entities and saving.
#include "platform/rose/rosedesign.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/common/savetarget.h"
#include "platform/common/serialworker.h"
#include "platform/common/utf8text.h"
#include "platform/rose/roseheader.h"
#include "platform/rose/roselib.h"
#include "platform/rose/roseobject.h"
#include "platform/rose/rosep21writer.h"

namespace {

// The part of a path after its last separator ("/" or "\").
size_t NameStart(const std::string& path) {
  size_t p = path.find_last_of("/\\");
  return p == std::string::npos ? 0 : p + 1;
}

std::string SystemError(const std::string& what, const std::string& path) {
  return what + " '" + platform::MakeValidUtf8(path) + "': " + std::strerror(errno);
}

}  // namespace

// The file being written while the design is built (BeginSave to Save). The instances that
// Settle hands over are written on the worker's thread, batch after batch in the order they
// were handed over, while the design goes on being built: the file's bytes are those of
// writing them on the caller's thread.
//
// An instance held open when it is handed over waits (parked) for its Close; the lines of the
// instances after it go meanwhile to a spool, a nameless file beside the output, and follow the
// parked line into the file once it is written. Everything below `out` is the worker's.
struct RoseDesign::Stream {
  platform::SaveTarget target;  // removes the temporary file unless it was committed
  std::string savePath;
  FILE* file = nullptr;
  std::unique_ptr<RoseOutputStream> out;
  std::unique_ptr<RoseP21Writer::Session> session;
  platform::SerialWorker writer;

  struct Parked {
    const RoseObject* instance;
    uint64_t at;  // the spool's length when it was parked: the lines before it precede it
  };
  std::deque<Parked> parked;
  platform::SaveTarget spoolTarget;
  FILE* spoolFile = nullptr;
  std::unique_ptr<RoseOutputStream> spool;
  uint64_t spoolRead = 0;  // the spool's bytes up to here are in the file

  ~Stream() {
    writer.Finish();
    session.reset();
    out.reset();
    if (file) std::fclose(file);
    CloseSpool();
  }

  // One step of a batch: an instance to write, one to park, or the first parked one released.
  void Write(const RoseObject* instance) { session->Instance(instance, parked.empty() ? *out : Spool()); }
  void Park(const RoseObject* instance) { parked.push_back({instance, parked.empty() ? 0 : Spool().Position()}); }
  void Release() {
    const RoseObject* instance = parked.front().instance;
    parked.pop_front();
    session->Instance(instance);
    if (!spool) return;
    const uint64_t end = parked.empty() ? spool->Position() : parked.front().at;
    CopySpool(end);
    if (parked.empty()) CloseSpool();  // everything in it is in the file
  }

private:
  RoseOutputStream& Spool() {
    if (!spool) {
      if (spoolTarget.Path().empty() && !spoolTarget.Resolve(savePath)) return Failed(spoolTarget.Error());
      const int fd = spoolTarget.CreateTemporary("ifc-spool");
      if (fd < 0) return Failed(spoolTarget.Error());
      spoolFile = fdopen(fd, "w+b");
      if (!spoolFile) {
        close(fd);
        return Failed(SystemError("cannot open the spool beside", savePath));
      }
      setvbuf(spoolFile, nullptr, _IONBF, 0);
      spool = std::make_unique<RoseOutputStream>(spoolFile);
      spoolRead = 0;
    }
    return *spool;
  }
  // The file stays without the lines: the session stops with the reason, and the lines go to
  // a stream that keeps nothing.
  RoseOutputStream& Failed(const std::string& why) {
    session->Fail(why);
    spool = std::make_unique<RoseOutputStream>(nullptr);
    return *spool;
  }
  void CopySpool(uint64_t end) {
    if (session->Failed()) return;  // nothing is written after a failed step
    if (spoolFile && spool->GetFile() && !spool->Failed()) {
      static constexpr size_t kPiece = size_t{1} << 20;
      std::unique_ptr<char[]> piece(new char[kPiece]);
      while (spoolRead < end) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(kPiece, end - spoolRead));
        const ssize_t got = pread(fileno(spoolFile), piece.get(), want, static_cast<off_t>(spoolRead));
        if (got <= 0) {
          if (got < 0 && errno == EINTR) continue;
          if (got == 0) errno = EIO;
          session->Fail(SystemError("cannot read back the spool beside", savePath));
          return;
        }
        out->Write(piece.get(), static_cast<size_t>(got));
        spoolRead += static_cast<uint64_t>(got);
      }
    } else if (spoolFile) {
      errno = spool->Error();
      session->Fail(SystemError("cannot write the spool beside", savePath));
    }
  }
  void CloseSpool() {
    spool.reset();
    if (spoolFile) std::fclose(spoolFile);
    spoolFile = nullptr;
    spoolTarget.Discard();
  }
};

RoseDesign::RoseDesign(const char* name) : name_(name ? name : ""), arena_(this) {}

RoseDesign::~RoseDesign() = default;  // instances and their values live in the arena

RoseObject* RoseDesign::Allocate(const RoseType* type) {
  unsigned slots = type->isSelect ? 1 : type->attrCount;
  void* mem = arena_.Allocate(sizeof(RoseObject) + slots * sizeof(RoseSlot));
  std::memset(mem, 0, sizeof(RoseObject) + slots * sizeof(RoseSlot));
  // Early-bound classes add no data or virtual functions to RoseObject, so an instance of any
  // of them is a RoseObject followed by its slots.
  auto* obj = new (mem) RoseObject();
  obj->type_ = type;
  if (!type->isSelect && type->index != ~0u) {
    if (InstanceCount() >= 0xffffffffu) throw std::length_error("too many instances in one design");
    instances_.push_back(obj);
    obj->id_ = static_cast<uint32_t>(InstanceCount());
  }
  return obj;
}

RoseObject* RoseDesign::Reference(uint32_t id, const RoseType* type) {
  if (id == 0 || id > InstanceCount()) throw std::out_of_range("reference to an instance not made yet");
  if (!type || type->isSelect || type->isAbstract || type->index == ~0u)
    throw std::invalid_argument("a reference names an instance of a concrete entity type");
  // Laid out as an instance with every attribute unset, so that reading it finds nothing.
  const size_t bytes = sizeof(RoseObject) + type->attrCount * sizeof(RoseSlot);
  void* mem = arena_.Allocate(bytes);
  std::memset(mem, 0, bytes);
  auto* reference = new (mem) RoseObject();
  reference->type_ = type;
  reference->id_ = id;
  return reference;
}

RoseObject* RoseDesign::InstanceOrReference(uint32_t id, const RoseType* type) {
  if (id <= settled_) return Reference(id, type);
  if (id > InstanceCount()) throw std::out_of_range("reference to an instance not made yet");
  RoseObject* instance = Instance(id - 1);
  if (!type || !instance->IsA(type)) throw std::invalid_argument("the instance is not of the type asked for");
  return instance;
}

const char* RoseDesign::CopyText(const char* utf8, const void* beside) {
  size_t n = std::strlen(utf8);
  char* p = static_cast<char*>(beside ? arena_.AllocateBeside(beside, n + 1) : arena_.Allocate(n + 1));
  std::memcpy(p, utf8, n + 1);
  return p;
}

void RoseDesign::InitializeHeader() {
  GetHeaderDescription();
  GetHeaderName();
}

file_description* RoseDesign::GetHeaderDescription() {
  if (!description_) description_ = static_cast<file_description*>(Allocate(file_description::Type()));
  return description_;
}

file_name* RoseDesign::GetHeaderName() {
  if (!fileName_) fileName_ = static_cast<file_name*>(Allocate(file_name::Type()));
  return fileName_;
}

void RoseDesign::AddName(const char* name, RoseObject* object) {
  if (!name || !*name) return;
  if (object)
    names_[name] = object;
  else
    names_.erase(name);
}

RoseObject* RoseDesign::FindByName(const char* name) const {
  if (!name || !*name) return nullptr;
  auto it = names_.find(std::string_view(name));
  return it == names_.end() ? nullptr : it->second;
}

void RoseDesign::SetPath(const char* utf8Path) { path_ = utf8Path ? utf8Path : ""; }
void RoseDesign::SetDirectory(const char* utf8Directory) { directory_ = utf8Directory ? utf8Directory : ""; }
void RoseDesign::SetExtension(const char* extension) { extension_ = extension ? extension : ""; }
void RoseDesign::SetFormat(const char* format) { format_ = format ? format : ""; }

int RoseDesign::GetSchemaVersion() const { return schema_ ? schema_ : IfclibGetSchemaVersion(); }

std::string RoseDesign::GetSavePath() const {
  // The name's extension (the text after its last ".") gives way to the design's extension.
  std::string file = path_;
  size_t nameStart = NameStart(file);
  size_t dot = file.find_last_of('.');
  if (dot != std::string::npos && dot >= nameStart) file.erase(dot);
  if (!extension_.empty()) file += "." + extension_;
  if (directory_.empty() || (!file.empty() && file[0] == '/')) return file;
  std::string dir = directory_;
  if (dir.back() == '\\') dir.back() = '/';
  if (dir.back() != '/') dir += '/';
  return dir + file;
}

void RoseDesign::HoldOpen(const RoseObject* instance) {
  if (instance && instance->GetId()) open_.insert(instance->GetId());
}

void RoseDesign::Close(const RoseObject* instance) {
  if (instance) open_.erase(instance->GetId());
}

bool RoseDesign::BeginSave() {
  if (stream_) return true;
  IfclibInitialize();
  // What cannot be opened here is left to Save, which reports it.
  if (format_ != "step" || path_.empty() || NameStart(path_) == path_.size()) return false;
  auto stream = std::make_unique<Stream>();
  stream->savePath = GetSavePath();
  if (!stream->target.Resolve(stream->savePath)) return false;
  const int fd = stream->target.CreateTemporary("ifc");
  if (fd < 0) return false;
  stream->file = fdopen(fd, "wb");
  if (!stream->file) {
    close(fd);
    return false;
  }
  setvbuf(stream->file, nullptr, _IONBF, 0);  // the stream buffers; no second copy
  stream->out = std::make_unique<RoseOutputStream>(stream->file);
  stream->session = std::make_unique<RoseP21Writer::Session>(*this, *stream->out);
  if (!stream->session->Begin(stream->savePath.substr(NameStart(stream->savePath)))) return false;
  stream_ = std::move(stream);
  return true;
}

void RoseDesign::Settle() {
  if (!stream_) return;
  const size_t count = InstanceCount();
  // The batch handed over at the last Settle is written once Run returns: the memory that
  // only its instances used goes back to the design. After a failed write nothing more is
  // written (Save reports the failure), but the instances are dropped all the same, so that
  // the memory stays bounded.
  enum class Step : uint8_t { kWrite, kPark, kRelease };
  std::vector<std::pair<const RoseObject*, Step>> batch;
  batch.reserve(count - dropped_ + parked_.size());
  // Parked instances closed since, the first first: each with the lines that waited for it.
  for (; !parked_.empty() && !open_.count(parked_.front()); parked_.pop_front())
    batch.emplace_back(nullptr, Step::kRelease);
  const size_t written = dropped_;
  for (; dropped_ < count; ++dropped_) {
    const RoseObject* instance = instances_.front();
    instances_.pop_front();
    const bool held = open_.count(instance->GetId()) != 0;
    if (held) parked_.push_back(instance->GetId());
    batch.emplace_back(instance, held ? Step::kPark : Step::kWrite);
  }
  settled_ = count;  // an instance made before may be gone after the next Settle
  Stream* stream = stream_.get();
  if (batch.empty()) {
    stream->writer.Wait();
  } else {
    stream->writer.Run([stream, batch = std::move(batch)] {
      for (const auto& [instance, step] : batch) {
        if (step == Step::kWrite)
          stream->Write(instance);
        else if (step == Step::kPark)
          stream->Park(instance);
        else
          stream->Release();
      }
    });
  }
  arena_.Recycle(count, written);
}

bool RoseDesign::SaveStream() {
  const std::unique_ptr<Stream> stream = std::move(stream_);
  stream->writer.Wait();
  lastError_.clear();
  // What is parked goes out now, open or not, and the rest after it.
  while (!stream->parked.empty()) stream->Release();
  parked_.clear();
  for (size_t i = dropped_, n = InstanceCount(); i < n; ++i) stream->session->Instance(Instance(i));
  bool ok = stream->session->End();
  std::string error = stream->session->Error();
  const std::string& path = stream->target.Path();
  if (ok && !stream->out->Finish()) {
    errno = stream->out->Error();
    error = SystemError("cannot write", path);
    ok = false;
  }
  if (!ok) lastError_ = error;
  stream->out.reset();
  const int closed = std::fclose(stream->file);
  stream->file = nullptr;
  if (closed != 0 && ok) {
    lastError_ = SystemError("cannot write", path);
    ok = false;
  }
  if (ok && !stream->target.Commit()) {
    lastError_ = stream->target.Error();
    ok = false;
  }
  return ok;
}

bool RoseDesign::Save() {
  if (stream_) return SaveStream();
  lastError_.clear();
  IfclibInitialize();
  if (format_ != "step") {
    lastError_ = "unknown file format '" + format_ + "' (only \"step\" is written)";
    return false;
  }
  if (path_.empty() || NameStart(path_) == path_.size()) {
    lastError_ = "no file name to save under";
    return false;
  }
  // The text goes to a temporary file beside the target and is renamed over it only when it was
  // written completely, so a failed save leaves nothing under the output name; something other
  // than a regular file under the output name is refused and left as it is.
  const std::string savePath = GetSavePath();
  platform::SaveTarget target;
  if (!target.Resolve(savePath)) {
    lastError_ = target.Error();
    return false;
  }
  const std::string& path = target.Path();
  const int fd = target.CreateTemporary("ifc");
  if (fd < 0) {
    lastError_ = target.Error();
    return false;
  }
  FILE* file = fdopen(fd, "wb");
  if (!file) {
    lastError_ = SystemError("cannot open", target.TemporaryPath());
    close(fd);
    return false;
  }
  setvbuf(file, nullptr, _IONBF, 0);  // the stream buffers; no second copy

  bool ok = false;
  {
    RoseOutputStream out(file);
    std::string error;
    ok = RoseP21Writer::Write(*this, out, savePath.substr(NameStart(savePath)), &error);
    if (ok && !out.Finish()) {
      errno = out.Error();
      error = SystemError("cannot write", path);
      ok = false;
    }
    if (!ok) lastError_ = error;
  }
  if (std::fclose(file) != 0 && ok) {
    lastError_ = SystemError("cannot write", path);
    ok = false;
  }
  if (ok && !target.Commit()) {
    lastError_ = target.Error();
    ok = false;
  }
  return ok;
}
