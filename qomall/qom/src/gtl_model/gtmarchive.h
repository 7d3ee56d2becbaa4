// The kernel's binary archive: a stream of values over a GtuFile.
//
// Without a mapper (how the programs use it) there is no header: the stream starts with the
// caller's first value, integers have their full width and multi-byte values are little-endian.
// With compact coding (named in a header), u16/u32/i64 values 0..254 take one byte, others the
// byte 255 and the full value; strings start with a one-byte well-known prefix. Lengths and
// counts read from a stream are checked against what remains of it before anything is allocated
// (GtmArchiveException endOfFile).
//
// With a mapper (a model archive) the stream starts with a header (byte order, chunk H with the
// stream version, the writer's system and the compact flag, then chunk C with the class table,
// newest class first, and the library-version table) and holds graphs of GtmObject instances:
// per top-level write, one record per object in first-reach order up to the end-of-records
// marker, then per object its relation, generic-relation and counted-pointer chunks. Objects
// created while reading are held by the archive until the outermost read ends: what no counted
// pointer holds by then (and everything read by a read that failed) is deleted, never leaked.
#pragma once

#include "qomall/qom/src/gtl_model/gtmarchivebase.h"
#include "qomall/qom/src/gtl_model/gtmarchivemapper.h"
#include "qomall/qom/src/gtl_model/gtmlibinfotable.h"
#include "qomall/qom/src/gtl_model/gtmsmartptr.h"
#include "qomall/qom/src/gtl_utility/gtuendiancontrol.h"
#include "qomall/qom/src/gtl_utility/gtustring.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace gtl {

class GtmModelSession;
class GtmObjectFamily;

// The all-ones pointer: a class, object or relation hook that the reader does not know.
inline void* const GTM_UNKNOWN_POINTER = reinterpret_cast<void*>(~uintptr_t{0});
inline GtmObject* const UNKNOWN_OBJECT = static_cast<GtmObject*>(GTM_UNKNOWN_POINTER);
inline const GtmRuntimeClass* const GTM_UNKNOWN_CLASS = static_cast<const GtmRuntimeClass*>(GTM_UNKNOWN_POINTER);

// The i64 that ends the object records of a top-level object (FFFFFFFF00000001).
constexpr int64_t GTM_ARCHIVE_END_OF_RECORDS = -4294967295LL;
// The largest u32 tag word of an object index / the escape that an i64 follows.
constexpr uint32_t GTM_ARCHIVE_TAG_ESCAPE = 0x7FFFFFFFu;
constexpr uint32_t GTM_ARCHIVE_TAG_CLASS_INDEX = 0x80000000u;
constexpr uint32_t GTM_ARCHIVE_TAG_NEW_CLASS = 0xFFFFFFFFu;
// At most this many relation hooks per object and phase: the stored count is one byte.
constexpr size_t GTM_ARCHIVE_MAX_HOOKS_PER_RECORD = 255;

// One entry of the delayed-serialisation list: a relation hook (or other object part) and the
// function that writes or reads it in the relation phases.
struct GtmArchiveDelayedEntry {
    void* pSubject;
    void (*pfnSerialize)(void* pSubject, GtmArchive& ar);
};

// Where headers take the writer's operating-system name and version numbers from: gtx_uname
// unless a source is set (tests set one to lay down known bytes). Returns 0 on success.
using GtmSystemInfoSource = int32_t (*)(std::string& strName, uint32_t* pnMajor, uint32_t* pnMinor, uint32_t* pnBuild);
// Sets the process-wide source (null: gtx_uname again) and returns the previous one.
GtmSystemInfoSource GtxSetArchiveSystemInfoSource(GtmSystemInfoSource pfnSource);

// A guard for tests: when set, called at the end of every outermost read with each object that
// the read created and that nothing but the archive holds any more; the archive deletes such an
// object right after the call. A model whose relations hold their far ends loads without a call.
// Nothing in the programs sets it.
using GtmArchiveReadDropHook = void (*)(const GtmObject* pObject);
extern GtmArchiveReadDropHook GtmArchiveReadDropped;

// The ten well-known string prefixes that compact coding writes as one byte (their index).
extern const std::array<std::string, 10> GtmArchiveStringPrefixTable;
constexpr uint8_t GTM_ARCHIVE_NO_PREFIX = 255;
constexpr uint32_t GTM_ARCHIVE_VERSION_1000 = 1000;
constexpr uint32_t GTM_ARCHIVE_VERSION_1200 = 1200;
constexpr uint64_t GTM_ARCHIVE_NO_CHUNK_END = ~uint64_t{0};
// The constructor's arguments by name: a mode on a file the archive leaves open at its end, the
// object graph's phases (exactly 1 is the extended phases), and the usual buffer size.
constexpr uint32_t GTM_ARCHIVE_STORE_NO_CLOSE = GTM_ARCHIVE_STORE | GTM_ARCHIVE_NO_CLOSE;
constexpr uint32_t GTM_ARCHIVE_LOAD_NO_CLOSE = GTM_ARCHIVE_LOAD | GTM_ARCHIVE_NO_CLOSE;
constexpr uint32_t GTM_ARCHIVE_EXTENDED_PHASES = 1;
constexpr uint32_t GTM_ARCHIVE_PLAIN_PHASES = 2;
constexpr uint32_t GTM_ARCHIVE_DEFAULT_BUFFER = 4096;

class GtmArchive : public GtmArchiveBase, public GtuEndianControl {
public:
    GtmArchive(GtuFile* pFile, uint32_t nMode, GtmArchiveMapper* pMapper, GtmObjectFamily* pFamily,
               uint32_t nExtendedPhases, const GtmLibInfoTable& targetLibTable, uint32_t nBufferSize,
               bool bCompactRequest);
    ~GtmArchive() override;

    bool IsRaw() const { return m_bRaw; }
    bool IsCompact() const { return m_bCompact; }
    uint32_t GetStreamVersion() const { return m_nStreamVersion; }
    uint32_t GetLibVersion() const { return m_nLibVersion; }
    const GtuString& GetWriterSystem() const { return m_strWriterSystem; }
    uint32_t GetWriterMajorVersion() const { return m_nWriterMajor; }
    uint32_t GetWriterMinorVersion() const { return m_nWriterMinor; }
    uint32_t GetWriterBuildNumber() const { return m_nWriterBuild; }

    bool IsExtendedPhases() const { return m_nExtendedPhases == GTM_ARCHIVE_EXTENDED_PHASES; }
    bool IsSerializeContentsPhase() const { return m_bSerializeContentsPhase; }
    // True while WriteTopXmObject or ReadTopXmObject runs (records and relation phases).
    bool IsTopObjectPhase() const { return m_bTopObjectPhase; }
    // Loading: the bytes left in the innermost size chunk being read (what remains of the
    // stream outside chunks).
    uint64_t GetBytesLeftInChunk();
    // Loading: where the innermost size chunk ends in the file (GTM_ARCHIVE_NO_CHUNK_END outside
    // chunks); size chunks set and restore it.
    uint64_t GetChunkEnd() const { return m_nChunkEnd; }
    void SetChunkEnd(uint64_t nChunkEnd) { m_nChunkEnd = nChunkEnd; }
    uint32_t GetTopLevelCount() const { return m_nTopLevelCount; }
    const GtmLibInfoTable& GetTargetLibInfoTable() const { return m_targetLibTable; }
    GtmArchiveMapper* GetMapper() const { return m_pMapper; }
    GtmObjectFamily* GetObjectFamily() const { return m_pFamily; }

    // Writes or reads the byte-order flag and chunk H (version, system information, compact
    // flag), then turns compact coding on as requested.
    void SerializeHeadChunk();
    // SerializeHeadChunk, then chunk C (version above 1000: class table and library-version
    // table in a u32 chunk; version 1000: the class table alone, library version 1).
    void SerializeHeadInfo();
    void SerializeSystemInfo();

    // Header tables. The class table: storing writes a u32 count and a class record for every
    // registered class (newest first) whose library is in the target table; loading reads them
    // and keeps the schema of every known class. Once per archive; nothing in raw archives.
    void PrepareAllClassInfo();
    // The library-version table: u32 count, then name (string) and version (u32) per entry in
    // name order. A library newer than this one's raises GtuRuntimeError
    // "citLatest->second >= cit->second". The archive's library version becomes its "GTL" entry.
    void SerializeLibInfoTable();
    // Library name -> version of every class of the family's class table (first name wins);
    // empty without a family.
    GtmLibInfoTable GetLatestLibInfoTable() const;
    // 0x80000000 in a raw archive; else the class's schema for the target library-version table.
    uint32_t GetSchemaForTarget(const GtmRuntimeClass* pClass) const;
    // The schema stored for the class in the class table (bit 31 may be set); 0 when none.
    uint32_t GetObjectSchema(const GtmRuntimeClass* pClass) const;
    // The object family's session. Raises GtuRuntimeError "m_pzObjectFamily != NULL" / "pzSession != NULL".
    GtmModelSession* GetModelSession() const;

    // Classes. Writes the class tag of pClass (a class record the first time). Raises
    // GtuRuntimeError "m_pzObjectFamily != NULL" without a family and GtuNotSupportedException for
    // a class of schema 0xFFFF.
    void WriteClassEx(const GtmRuntimeClass* pClass);
    // Reads a tag word: a class (GTM_UNKNOWN_CLASS for a class the family does not know, with
    // *pnTag 0) with its schema, or null for an object reference, whose index goes to *pnTag
    // (badIndex without pnTag). A class not derived from pExpected raises badClass.
    const GtmRuntimeClass* ReadClassEx(const GtmRuntimeClass* pExpected, uint32_t* pnSchema, uint64_t* pnTag);

    // Objects. Writes the record of an object not yet written (contents phase), the tag of one
    // written before, tag 0 for null; false when the object cannot be written here (a new object
    // outside the contents phase). Raises GtuNotSupportedException for a class that the object's
    // family does not register, GtuRuntimeError for more than 255 relation hooks in one record.
    bool TryToWriteObjectEx(GtmObject* pObject);
    // Reads one record or reference: the object (new or existing), null, or UNKNOWN_OBJECT.
    // nRecordLength: the record's i64 length already read (0: none, no check).
    GtmObject* ReadObjectEx(const GtmRuntimeClass* pExpected, GtmObjectHeader* pHeader, int64_t nRecordLength);
    // Writing entry point: nested (or raw) writes go to TryToWriteObjectEx; a top-level write
    // needs a mapper ("m_pArchiveMapper != NULL"), stores the model contents before the first
    // top-level object (with the object plug-in's hatching byte) and writes the object graph.
    bool TryToWriteXmObject(const GtmSmartPtr<GtmObject>& pzObject);
    void WriteTopXmObject(const GtmSmartPtr<GtmObject>& pzObject);
    // Raises GtuRuntimeError "TryToWriteXmObject(pObject)" when the object cannot be written.
    virtual void WriteXmObject(const GtmSmartPtr<GtmObject>& pzObject);
    // Reading entry point: the object read (null for null or an unknown class); a newly created
    // object adopts pHeader when given. Top level: model contents before the first, then the graph.
    virtual void ReadXmObject(GtmSmartPtr<GtmObject>& rpzOut, const GtmRuntimeClass* pExpected,
                              GtmObjectHeader* pHeader);
    // The same; an object read that is not a pWanted (when given) is refused inside the read, so
    // that what the read created goes with it: GtuRuntimeError "!rpObject.IsNull() || pObject.IsNull()".
    void ReadXmObjectOf(GtmSmartPtr<GtmObject>& rpzOut, const GtmRuntimeClass* pExpected, GtmObjectHeader* pHeader,
                        const GtmRuntimeClass* pWanted);
    void ReadTopXmObject(GtmSmartPtr<GtmObject>& rpzOut);
    // After a failed outermost read: deletes every object the read created, whoever holds it.
    void DeleteReadObjects() noexcept;
    virtual void RegisterObjectBySmartPtr(const GtmSmartPtr<GtmObject>& pzObject);
    // TryToWriteObjectEx; a refusal raises GtuRuntimeError "TryToWriteObjectEx(pOb)".
    void WriteObjectPtrOrThrow(GtmObject* pObject);
    template <class T> void WriteObjectPtr(const GtmSmartPtr<T>& pzObject);
    // Reads an object reference as a T; a non-null object that is not a T raises GtuRuntimeError
    // "!rpObject.IsNull() || pObject.IsNull()".
    template <class T> void ReadObjectPtr(GtmSmartPtr<T>& rpzObject);

    // Void pointers (relation hooks and other object parts): tag 0 for null, the tag of a
    // registered pointer; false (nothing written) for a pointer never registered.
    bool WriteVoidPointer(const void* pPointer);
    // The pointer of the tag read (GTM_UNKNOWN_POINTER for a placeholder); a class tag raises badIndex.
    void* ReadVoidPointer();
    // WriteVoidPointer; a refusal raises GtuRuntimeError "TryToWriteVoidPtr(pVoid)".
    virtual void WriteVoidPtr(const void* pPointer);
    virtual void* ReadVoidPtr();
    // Registers a relation hook in the collect pass (the element model's descriptions call this
    // RegisterPointer).
    virtual void RegisterPointerInCollectPass(void* pPointer, bool bPaired);
    // RegisterPointerInCollectPass, and the archive notes the hook's kind, so that a hook read
    // back by reference can be checked to be of the kind its reader expects.
    void RegisterRelationHook(void* pHook, bool bPaired, uint32_t nKind);
    bool IsRelationHookOfKind(const void* pHook, uint32_t nKind) const;

    // Meaning codes: written as the stream code of the mapper (a new one when none); read back to
    // a local code, made by the session (category 0) when the stream code has none yet.
    virtual void WriteMeaningCode(uint32_t nCode);
    virtual uint32_t ReadMeaningCode();
    virtual uint32_t MapMeaningCode(uint32_t nCode);

    // Pointer symbols (as GtuString texts; nothing in raw archives).
    virtual void WritePointerAsSymbol(const void* pPointer);
    virtual void* ReadPointerAsSymbol();
    virtual void ResolvePointerSymbol(const GtuString& strSymbol, void*& rpPointer);
    virtual void MakePointerSymbol(GtuString& strSymbol, void*& rpPointer);
    virtual void SerializePointerSymbol(void*& rpPointer);

    // The mapper's operations, forwarded unchanged.
    virtual void RegisterClass(const GtmRuntimeClass* pClass);
    virtual void RegisterObject(GtmObject* pObject);
    virtual void RegisterVoidPointer(void* pPointer, bool bPaired);
    virtual const GtmRuntimeClass* GetClassByIndex(uint64_t nIndex);
    virtual GtmObject* GetObjectByIndex(uint64_t nIndex);
    virtual void* GetVoidPointerByIndex(uint64_t nIndex);
    virtual uint64_t GetClassIndex(const GtmRuntimeClass* pClass);
    virtual uint64_t GetObjectIndex(const GtmObject* pObject);
    virtual uint64_t GetVoidPointerIndex(const void* pPointer);
    virtual uint32_t LookUpReadMeaningCode(uint32_t nStreamCode);
    virtual uint32_t LookUpWriteMeaningCode(uint32_t nCode);

    // Delayed serialisation: relation hooks append their entry during SerializeRelations;
    // ExecDelaySerialize runs a copy of the list in order (it does not empty it).
    void AddDelayedSerialize(void* pSubject, void (*pfnSerialize)(void*, GtmArchive&));
    size_t GetDelayedCount() const { return m_zDelayed.size(); }
    void ClearDelayedList() { m_zDelayed.clear(); }
    void ExecDelaySerialize();
    // The objects of the current or last top-level write or read, in first-reach order.
    const std::vector<GtmObject*>& GetObjectList() const { return m_zObjectList; }

    // Copies n bytes between two files at their positions, 1024 at a time (the archive flushed first).
    static void CopyFileBytes(GtuFile* pDestination, GtuFile* pSource, uint64_t n);
    // Flushes the buffer into the current file, then makes pFile the archive's file and returns the
    // one it had; when the flush throws, nothing changes.
    GtuFile* RedirectToFile(GtuFile* pFile);
    // Flushes the buffer into the current file, then gives the archive pSaved back, also when the
    // flush throws (the exception goes on).
    void RestoreFileAfterFlush(GtuFile* pSaved);
    // Flushes, then appends the first n bytes of pSource (from its start) to the archive's file.
    void AppendFileBytes(GtuFile* pSource, uint64_t n);
    // Reads n bytes from the archive into the destination file, 256 at a time; endOfFile when short.
    void LoadBytesToFile(GtuFile* pDestination, uint64_t n);

    GtmArchive& operator<<(uint8_t v)
    {
        *ReserveForWrite(1) = v;
        return *this;
    }
    GtmArchive& operator>>(uint8_t& v)
    {
        v = *TakeForRead(1);
        return *this;
    }
    GtmArchive& operator<<(uint16_t v)
    {
        PutCompact(v, v < 255);
        return *this;
    }
    GtmArchive& operator>>(uint16_t& v)
    {
        GetCompact(v);
        return *this;
    }
    GtmArchive& operator<<(uint32_t v)
    {
        PutCompact(v, v < 255);
        return *this;
    }
    GtmArchive& operator>>(uint32_t& v)
    {
        GetCompact(v);
        return *this;
    }
    GtmArchive& operator<<(int64_t v)
    {
        PutCompact(v, v >= 0 && v < 255);
        return *this;
    }
    GtmArchive& operator>>(int64_t& v)
    {
        GetCompact(v);
        return *this;
    }
    GtmArchive& operator<<(uint64_t v) { return *this << static_cast<int64_t>(v); }
    GtmArchive& operator>>(uint64_t& v)
    {
        int64_t i = 0;
        *this >> i;
        v = static_cast<uint64_t>(i);
        return *this;
    }
    GtmArchive& operator<<(float v)
    {
        PutFixed(v);
        return *this;
    }
    GtmArchive& operator>>(float& v)
    {
        GetFixed(v);
        return *this;
    }

    // Raw values of a fixed width in the archive's byte order (never compact).
    template <class T> void PutFixed(T v)
    {
        CopyOrdered<sizeof(T)>(ReserveForWrite(sizeof(T)), &v, IsWriteLittleEndian());
    }
    template <class T> void GetFixed(T& v) { CopyOrdered<sizeof(T)>(&v, TakeForRead(sizeof(T)), IsReadLittleEndian()); }

    // A u32 count or length announced by the stream, checked to fit in what remains when each
    // item takes at least nMinItemBytes.
    uint32_t ReadCheckedCount(uint64_t nMinItemBytes);
    // The same, checked also against what remains of the size chunk being read.
    uint32_t ReadCheckedChunkCount(uint64_t nMinItemBytes);
    // An i64 count announced by the stream: negative is cause generic; more items of at least
    // nMinItemBytes (>= 1) each than what remains of the stream is endOfFile.
    uint64_t ReadCheckedInt64Count(uint64_t nMinItemBytes);
    // Bytes an integer value of nWidth bytes takes at least: 1 when compact, else nWidth.
    uint64_t MinIntegerBytes(uint64_t nWidth) const { return m_bCompact ? 1 : nWidth; }
    // Writes a u64-vector element (compact: unsigned test) / reads one.
    void PutVectorElement(uint64_t v) { PutCompact(v, v < 255); }
    void GetVectorElement(uint64_t& v) { GetCompact(v); }

private:
    // Tag words: object index (0 null), class index, or the escape with an i64.
    void WriteObjectTag(uint64_t nIndex);
    void WriteClassTag(uint64_t nIndex);
    // The count byte of the relation hooks a record queued; more than 255 is refused.
    void WriteHookCount(size_t nCount);
    // Reads a count byte and registers a placeholder for each hook the reader did not register;
    // a reader that registered more than the writer cannot be matched (badSchema).
    void MatchHookCount(size_t nRegistered);
    // The relation-phase chunks of every object of the object list, in both directions.
    void SerializeRelationPhases();
    // Ends the outermost read: drops the archive's holds on the objects it created.
    void ReleaseReadHolds();
    bool IsInTargetTable(const GtmRuntimeClass* pClass) const;
    void RequireMapper() const;

    template <class T> void PutCompact(T v, bool bShort)
    {
        if (m_bCompact) {
            if (bShort) {
                *ReserveForWrite(1) = static_cast<uint8_t>(v);
                return;
            }
            unsigned char* p = ReserveForWrite(1 + sizeof(T));
            *p = 255;
            CopyOrdered<sizeof(T)>(p + 1, &v, IsWriteLittleEndian());
            return;
        }
        PutFixed(v);
    }
    template <class T> void GetCompact(T& v)
    {
        if (m_bCompact) {
            const uint8_t nFirst = *TakeForRead(1);
            if (nFirst < 255) {
                v = static_cast<T>(nFirst);
                return;
            }
        }
        GetFixed(v);
    }

    GtmArchiveMapper* m_pMapper;
    uint32_t m_nDepth = 0;
    bool m_bClassInfoPrepared = false;
    GtmObjectFamily* m_pFamily;
    bool m_bRaw;
    uint32_t m_nStreamVersion = 0;
    bool m_bWriterFlag = true;
    GtmLibInfoTable m_targetLibTable;
    uint32_t m_nLibVersion = 0;
    uint32_t m_nTopLevelCount = 0;
    uint32_t m_nExtendedPhases;
    bool m_bCompactRequest;
    bool m_bCompact = false;
    GtuString m_strWriterSystem;
    uint32_t m_nWriterMajor = 0;
    uint32_t m_nWriterMinor = 0;
    uint32_t m_nWriterBuild = 0;
    std::vector<GtmArchiveDelayedEntry> m_zDelayed;
    std::vector<GtmObject*> m_zObjectList;
    bool m_bSerializeContentsPhase = false;
    bool m_bTopObjectPhase = false;
    uint64_t m_nChunkEnd = GTM_ARCHIVE_NO_CHUNK_END;
    std::map<const GtmRuntimeClass*, uint32_t> m_zClassSchemaTable;
    std::map<const void*, uint32_t> m_zHookKinds; // relation hooks registered, with their kinds
    std::vector<GtmSmartPtr<GtmObject>> m_zReadHolds; // objects created while reading, until the outermost read ends
};

template <class T> void GtmArchive::WriteObjectPtr(const GtmSmartPtr<T>& pzObject)
{
    WriteXmObject(GtmSmartPtr<GtmObject>(pzObject.Get()));
}

template <class T> void GtmArchive::ReadObjectPtr(GtmSmartPtr<T>& rpzObject)
{
    GTU_TRY_BEGIN("GtmArchive::ReadObjectPtr")
        GtmSmartPtr<GtmObject> pzRead;
        ReadXmObjectOf(pzRead, GtmObject::GetRuntimeClassStatic(), nullptr, T::GetRuntimeClassStatic());
        rpzObject = GtxDynamicCast<T>(pzRead.Get());
    GTU_TRY_END
}

GtmArchive& operator<<(GtmArchive& ar, double v);
GtmArchive& operator>>(GtmArchive& ar, double& v);
GtmArchive& operator<<(GtmArchive& ar, const double (&v)[3]);
GtmArchive& operator>>(GtmArchive& ar, double (&v)[3]);
GtmArchive& operator>>(GtmArchive& ar, std::array<double, 3>& v);
GtmArchive& operator<<(GtmArchive& ar, const std::vector<uint64_t>& v);
GtmArchive& operator>>(GtmArchive& ar, std::vector<uint64_t>& v);
GtmArchive& operator<<(GtmArchive& ar, const std::string& s);
GtmArchive& operator>>(GtmArchive& ar, std::string& s);
GtmArchive& operator<<(GtmArchive& ar, const GtuString& s);
GtmArchive& operator>>(GtmArchive& ar, GtuString& s);

} // namespace gtl
