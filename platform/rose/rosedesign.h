// RoseDesign: one data set. It owns every instance, select value, text and aggregate made in
// it until it is deleted, keeps the header entities and a name table, and saves itself as an
// ISO 10303-21 file.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/rose/rosearena.h"

class RoseObject;
class RoseUnion;
struct RoseType;
class file_description;
class file_name;

// Schema versions a design is written in.
enum RoseSchemaVersion { kRoseSchemaIfc4 = 1, kRoseSchemaIfc2x3 = 2 };

class RoseDesign {
public:
  explicit RoseDesign(const char* name = "");
  ~RoseDesign();
  RoseDesign(const RoseDesign&) = delete;
  RoseDesign& operator=(const RoseDesign&) = delete;

  // Creates FILE_DESCRIPTION and FILE_NAME (kept when they exist already).
  void InitializeHeader();
  // The header entities, created on first use.
  file_description* GetHeaderDescription();
  file_name* GetHeaderName();

  // Name table: keys inside the design that never reach the file. AddName replaces an earlier
  // entry of the same name and ignores an empty name; FindByName gives null for an empty name
  // or one not in the table.
  void AddName(const char* name, RoseObject* object);
  RoseObject* FindByName(const char* name) const;

  // Where Save writes: <directory>/<path with its extension replaced by the extension>.
  void SetPath(const char* utf8Path);
  void SetDirectory(const char* utf8Directory);
  void SetExtension(const char* extension);  // without the dot, e.g. "ifc"
  void SetFormat(const char* format);        // "step": ISO 10303-21 clear text, the only one
  // The file Save writes (directory, name, extension).
  std::string GetSavePath() const;

  // Schema the file is written in: the one set on the design, else the process-wide one
  // (IfclibSetSchemaVersion), IFC4 by default.
  int GetSchemaVersion() const;
  void SetSchemaVersion(int version) { schema_ = version; }

  // Writes the file through a temporary file in the target directory renamed into place.
  // Returns false (LastError says why) when it cannot be written completely; then no file
  // is left under the output name and an existing one is untouched. After BeginSave, Save
  // writes what Settle has not written yet and completes the same file.
  bool Save();
  const std::string& LastError() const { return lastError_; }

  // ---- Writing while the design is built
  // Opens the file that Save completes and writes its header (path, format, schema, header
  // entities and writer settings must be final). False when it cannot be opened: then
  // nothing is written before Save, which tries the whole save itself.
  bool BeginSave();
  // Writes the instances made so far, in order. The caller promises that none of them changes
  // any more, except those held open, and that no instance made from now on refers to a
  // transient one among them (see RosePoolScope): the memory of transient instances goes back
  // to the design once they are written. Does nothing before BeginSave.
  void Settle();
  // An instance that Settle does not write until it is closed (Save writes it all the same).
  // The instances after it are written meanwhile into a spool beside the file and follow it
  // into the file once it is written, so their memory goes back as before: an instance held
  // open is kept, and so is what it holds that is made after it, which refers to instances
  // made after it only through references (Reference).
  void HoldOpen(const RoseObject* instance);
  void Close(const RoseObject* instance);

  // Instances in creation order (instance i has the id i + 1). Settle drops the instances it
  // wrote: Instance(i) is then for i >= WrittenCount() only.
  size_t InstanceCount() const { return dropped_ + instances_.size(); }
  RoseObject* Instance(size_t i) const { return instances_[i - dropped_]; }
  size_t WrittenCount() const { return dropped_; }

  // ---- References to instances by their number
  // A reference to the instance numbered id (made as `type` or a subtype of it): a block of the
  // current pool, without attribute values, that is stored and written wherever the instance
  // would be ("#id" in attributes, aggregates and select values; the same element of a set as
  // the instance) and needs nothing of the instance, whose memory may go back once it is
  // written. Like a select value it is stored into an instance made before the next Settle.
  // Throws std::out_of_range for a number not given yet, std::invalid_argument for a select
  // or abstract type.
  RoseObject* Reference(uint32_t id, const RoseType* type);
  // For a caller that keeps only the number of an instance: the instance itself when it was
  // made after the last Settle (std::invalid_argument when it is not a `type`), else
  // Reference(id, type).
  RoseObject* InstanceOrReference(uint32_t id, const RoseType* type);
  template <class T>
  T* InstanceOrReference(uint32_t id) {
    return static_cast<T*>(InstanceOrReference(id, T::Type()));
  }
  const std::string& Name() const { return name_; }

  // Memory owned by the design (for instances, texts and aggregates).
  RoseArena& Arena() { return arena_; }
  // Copies a UTF-8 text into the design, beside the small block `beside` when one is given.
  const char* CopyText(const char* utf8, const void* beside = nullptr);

private:
  friend class RoseObject;
  RoseObject* Allocate(const struct RoseType* type);

  struct Stream;
  bool SaveStream();

  std::string name_;
  RoseArena arena_;
  std::deque<RoseObject*> instances_;  // from instance dropped_ + 1 on
  size_t dropped_ = 0;
  size_t settled_ = 0;           // instances that existed at the last Settle that wrote
  std::set<uint32_t> open_;      // ids held open
  std::deque<uint32_t> parked_;  // ids handed over while held open, not written yet
  std::unique_ptr<Stream> stream_;
  // Looked up by the caller's text as it is, without making a std::string of it.
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const { return std::hash<std::string_view>()(name); }
  };
  std::unordered_map<std::string, RoseObject*, NameHash, std::equal_to<>> names_;
  file_description* description_ = nullptr;
  file_name* fileName_ = nullptr;
  std::string path_;
  std::string directory_;
  std::string extension_ = "ifc";
  std::string format_ = "step";
  int schema_ = 0;  // 0: not set on the design
  std::string lastError_;
};

// Makes new instances in one pool of the design while it lives, then restores the pool before
// it. Kept (the default): instances that may be referred to or changed at any time later
// (shared values, named instances, the spatial structure). Transient: instances that no
// instance made after the next Settle refers to.
class RosePoolScope {
public:
  RosePoolScope(RoseDesign* design, RoseArena::Pool pool)
      : arena_(design ? &design->Arena() : nullptr), before_(arena_ ? arena_->CurrentPool() : pool) {
    if (arena_) arena_->SetPool(pool);
  }
  ~RosePoolScope() {
    if (arena_) arena_->SetPool(before_);
  }
  RosePoolScope(const RosePoolScope&) = delete;
  RosePoolScope& operator=(const RosePoolScope&) = delete;

private:
  RoseArena* arena_;
  RoseArena::Pool before_;
};
