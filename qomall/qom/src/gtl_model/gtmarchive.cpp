/*
 * Stores and loads object graphs as a byte stream, the two directions mirroring each other step by
 * step. With a mapper and outside raw mode, the constructor first handles the header: byte order,
 * versions, class schemas and library table. A top-level object then travels as contents records
 * up to an end mark, followed by the relation chunks of the objects in m_zObjectList. References
 * are indexes kept by the mapper, so reader and writer must register classes, objects and pointers
 * in the same order. Raw archives have no header and put the phases of an object inline.
 */
#include "qomall/qom/src/gtl_model/gtmarchive.h"

#include "qomall/qom/src/gtl_model/gtmarchivememfilescope.h"
#include "qomall/qom/src/gtl_model/gtmmodelsession.h"
#include "qomall/qom/src/gtl_model/gtmobjectfamily.h"
#include "qomall/qom/src/gtl_model/gtmobjectplugin.h"
#include "qomall/qom/src/gtl_model/gtmruntimeclasslist.h"
#include "qomall/qom/src/gtl_model/gtmserialsizescope.h"
#include "qomall/qom/src/gtl_model/gtxcreateobject.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"
#include "qomall/qom/src/gtl_utility/gtx_uname.h"

#include <algorithm>
#include <atomic>

namespace gtl {

// The position in this table is what a compact archive stores for a prefix, so the order of the
// entries is part of the stream format.
const std::array<std::string, 10> GtmArchiveStringPrefixTable
    = {"$TAV2Data", "$Color",  "$Display",  "$LineType",    "$Pick",
       "$Layer",    "$Symbol", "$CoincTol", "$MinCurveLen", "$LineWidth"};

namespace {
constexpr uint32_t st_LatestLibVersion = 2;
constexpr size_t st_CopyStep = 1024;
constexpr size_t st_LoadStep = 256;
// Marks a class index in the 64-bit form of a tag, the one that follows the escape word.
constexpr uint64_t st_ClassIndexBit = 0x8000000000000000ull;

// Null selects gtx_uname. Atomic, so that it can be exchanged while another thread writes a
// header.
std::atomic<GtmSystemInfoSource> s_pfnSystemInfoSource{nullptr};
} // namespace

GtmSystemInfoSource GtxSetArchiveSystemInfoSource(GtmSystemInfoSource pfnSource)
{
    // The previous source is returned, so a caller can put it back afterwards.
    return s_pfnSystemInfoSource.exchange(pfnSource);
}

// The family is kept only together with a mapper. Three kinds of archive come out of this: raw, a
// plain value stream without mapper, and the full form, which alone handles the header here.
GtmArchive::GtmArchive(GtuFile* pFile, uint32_t nMode, GtmArchiveMapper* pMapper, GtmObjectFamily* pFamily,
                       uint32_t nExtendedPhases, const GtmLibInfoTable& targetLibTable, uint32_t nBufferSize,
                       bool bCompactRequest)
    : GtmArchiveBase(pFile, nMode, static_cast<int32_t>(nBufferSize)), m_pMapper(pMapper),
      m_pFamily(pMapper ? pFamily : nullptr), m_bRaw((nMode & GTM_ARCHIVE_RAW) != 0),
      m_nExtendedPhases(nExtendedPhases), m_bCompactRequest(bCompactRequest)
{
    if (m_pMapper) m_pMapper->Attach(*this);
    // A raw stream carries no version, so both sides assume the latest one.
    if (m_bRaw) {
        m_nLibVersion = st_LatestLibVersion;
        return;
    }
    if (!m_pMapper) return; // a plain value stream: no header
    // An empty target table means the newest version of each library the family knows. On loading
    // the table stays empty here and is filled from the header.
    if (IsStoring()) m_targetLibTable = targetLibTable.empty() ? GetLatestLibInfoTable() : targetLibTable;
    m_nLibVersion = st_LatestLibVersion;
    try {
        SerializeHeadInfo();
    } catch (...) {
        // The destructor does not run for an object whose constructor threw, so the mapper has to
        // be detached here.
        m_pMapper->Detach();
        m_pMapper = nullptr;
        throw;
    }
}

GtmArchive::~GtmArchive()
{
    GTU_NOTHROW_BEGIN("GtmArchive::~GtmArchive")
        m_zReadHolds.clear();
        if (m_pMapper) m_pMapper->Detach();
        m_pMapper = nullptr;
    GTU_NOTHROW_END
}

void GtmArchive::SerializeHeadChunk()
{
    GTU_TRY_BEGIN("GtmArchive::SerializeHeadInfo")
        m_bCompact = false; // the header's own lengths are never compact
        if (IsStoring()) {
            *this << static_cast<uint8_t>(IsWriteLittleEndian() ? 1 : 0);
        } else {
            uint8_t nOrder = 0;
            *this >> nOrder;
            // The order byte comes first because a single byte reads the same either way; the
            // numbers after it are read in the writer's order.
            SetReadLittleEndian(nOrder != 0);
        }
        {
            GtmSerialSizeScope chunk(*this);
            if (IsStoring()) {
                const auto gtl = m_targetLibTable.find("GTL");
                // This default stands when the target table does not name the library. A target
                // with "GTL" at 1 gives stream version 1000 and library version 1, and so a header
                // without the compact byte.
                m_nStreamVersion = GTM_ARCHIVE_VERSION_1200;
                if (gtl != m_targetLibTable.end()) {
                    m_nStreamVersion = gtl->second < 2 ? GTM_ARCHIVE_VERSION_1000 : GTM_ARCHIVE_VERSION_1200;
                    m_nLibVersion = gtl->second;
                }
                *this << m_nStreamVersion;
            } else {
                *this >> m_nStreamVersion;
            }
            SerializeSystemInfo();
            // The older stream version has no place for the compact byte, so both sides fall back
            // to the plain form.
            if (m_nStreamVersion < GTM_ARCHIVE_VERSION_1200) {
                m_bCompactRequest = false;
            } else if (IsStoring()) {
                *this << static_cast<uint8_t>(m_bCompactRequest ? 1 : 0);
            } else {
                uint8_t nCompact = 0;
                *this >> nCompact;
                m_bCompactRequest = nCompact != 0;
            }
            chunk.End(); // skips, on loading, what a newer writer added
        }
        // Switched on only after the chunk has ended, because its length belongs to the header
        // too.
        m_bCompact = m_bCompactRequest;
        // On loading, this is where the library version of an old stream comes from, as such a
        // stream has no library table.
        if (m_nStreamVersion == GTM_ARCHIVE_VERSION_1000) m_nLibVersion = 1;
    GTU_TRY_END
}

void GtmArchive::SerializeSystemInfo()
{
    GTU_TRY_BEGIN("GtmArchive::SerializeSystemInfo")
        if (IsStoring()) {
            std::string strName;
            uint32_t nMajor = 0, nMinor = 0, nBuild = 0;
            const GtmSystemInfoSource pfnSource = s_pfnSystemInfoSource.load();
            // The installed source replaces gtx_uname if there is one. A result other than 0 stops
            // the writing of the header.
            GTU_REQUIRE((pfnSource ? pfnSource : &gtx_uname)(strName, &nMajor, &nMinor, &nBuild) == 0, "gtx_uname");
            *this << static_cast<uint8_t>(0) << GtuString(strName, GTU_STRING_CODE_UTF8) << nMajor << nMinor << nBuild;
            return;
        }
        // The fields are read in the order in which the storing branch wrote them: flag, system
        // name, then the three version numbers.
        uint8_t nWriterFlag = 0;
        *this >> nWriterFlag >> m_strWriterSystem >> m_nWriterMajor >> m_nWriterMinor >> m_nWriterBuild;
        m_bWriterFlag = nWriterFlag != 0;
    GTU_TRY_END
}

void GtmArchive::SerializeHeadInfo()
{
    GTU_TRY_BEGIN("GtmArchive::SerializeHeadInfo")
        SerializeHeadChunk();
        // Newer streams wrap the class records and the library table in a sized chunk. Version
        // 1000 has the bare class records and no library table.
        if (m_nStreamVersion > GTM_ARCHIVE_VERSION_1000) {
            GtmSerialSizeScope chunk(*this);
            PrepareAllClassInfo();
            SerializeLibInfoTable();
            chunk.End();
        } else {
            PrepareAllClassInfo();
            m_nLibVersion = 1;
        }
    GTU_TRY_END
}

// Copies directly between two files, past the archive's buffer, so a caller working on the
// archive's own file must flush first.
void GtmArchive::CopyFileBytes(GtuFile* pDestination, GtuFile* pSource, uint64_t n)
{
    GTU_TRY_BEGIN("GtmArchive::CopyFileBytes")
        unsigned char abStep[st_CopyStep];
        for (uint64_t nLeft = n; nLeft > 0;) {
            const uint64_t nWant = std::min<uint64_t>(nLeft, st_CopyStep);
            // A read may deliver less than asked for, so the loop counts what really came. With
            // full reads 2500 bytes go in steps of 1024, 1024 and 452.
            const uint64_t nRead = pSource->OnRead(abStep, nWant);
            // Without this test a source shorter than n would keep the loop running forever.
            if (nRead == 0) GtxThrowArchiveException(GTM_ARCHIVE_END_OF_FILE, "");
            pDestination->OnWrite(abStep, nRead);
            nLeft -= nRead;
        }
    GTU_TRY_END
}

// The three below only compose traced calls (Flush, CopyFileBytes): they add no trace step of
// their own, so a failure is traced as before they were factored out.
GtuFile* GtmArchive::RedirectToFile(GtuFile* pFile)
{
    // Bytes still in the buffer belong to the old file, so they must leave before the file is
    // switched.
    Flush();
    GtuFile* pPrevious = GetFile();
    SetFile(pFile);
    return pPrevious;
}

void GtmArchive::RestoreFileAfterFlush(GtuFile* pSaved)
{
    // The saved file goes back even when the flush fails; otherwise the archive would go on with
    // the temporary file. pSaved is the pointer RedirectToFile returned.
    try {
        Flush();
    } catch (...) {
        SetFile(pSaved);
        throw;
    }
    SetFile(pSaved);
}

void GtmArchive::AppendFileBytes(GtuFile* pSource, uint64_t n)
{
    // The copy bypasses the buffer. Without the flush, bytes written earlier would land behind the
    // appended ones.
    Flush();
    pSource->OnSeek(0, GTU_SEEK_BEGIN);
    CopyFileBytes(GetFile(), pSource, n);
}

void GtmArchive::LoadBytesToFile(GtuFile* pDestination, uint64_t n)
{
    GTU_TRY_BEGIN("GtmArchive::LoadBytesToFile")
        unsigned char abStep[st_LoadStep];
        for (uint64_t nLeft = n; nLeft > 0;) {
            const size_t nWant = static_cast<size_t>(std::min<uint64_t>(nLeft, st_LoadStep));
            // Read goes through the archive, not its file, since part of the bytes may already be
            // in the buffer. Small steps also mean that a wrong n needs no large memory before the
            // stream runs out.
            if (Read(abStep, nWant) != nWant) GtxThrowArchiveException(GTM_ARCHIVE_END_OF_FILE, "");
            pDestination->OnWrite(abStep, nWant);
            nLeft -= nWant;
        }
    GTU_TRY_END
}

uint64_t GtmArchive::GetBytesLeftInChunk()
{
    // Two limits apply, the end of the stream and the end of the current chunk, and the smaller
    // one counts.
    const uint64_t nRemaining = GetRemainingBytes();
    if (m_nChunkEnd == GTM_ARCHIVE_NO_CHUNK_END) return nRemaining;
    const uint64_t nPosition = GetReadingPositionInFile();
    // At position 100 with a chunk end of 140 and 1000 bytes left in the stream the result is 40.
    // A position past the end gives 0, as the unsigned difference would wrap to a huge number.
    return nPosition >= m_nChunkEnd ? 0 : std::min(nRemaining, m_nChunkEnd - nPosition);
}

uint32_t GtmArchive::ReadCheckedChunkCount(uint64_t nMinItemBytes)
{
    // This call has already tested the count against the whole stream; the chunk is the narrower
    // limit.
    const uint32_t nCount = ReadCheckedCount(nMinItemBytes);
    // Checked before use: the announced items must fit in what remains of the chunk.
    if (nMinItemBytes != 0 && static_cast<uint64_t>(nCount) > GetBytesLeftInChunk() / nMinItemBytes)
        GtxThrowArchiveException(GTM_ARCHIVE_END_OF_FILE, "");
    return nCount;
}

// Dividing the remaining bytes avoids the overflow that multiplying count and item size could
// bring. With 100 bytes left and items of at least 8, a count of 12 passes and 13 is refused. A
// minimum of 0 switches the test off.
uint32_t GtmArchive::ReadCheckedCount(uint64_t nMinItemBytes)
{
    uint32_t nCount = 0;
    *this >> nCount;
    // Checked before use: the announced items must fit in what remains of the stream.
    if (nMinItemBytes != 0 && static_cast<uint64_t>(nCount) > GetRemainingBytes() / nMinItemBytes)
        GtxThrowArchiveException(GTM_ARCHIVE_END_OF_FILE, "");
    return nCount;
}

uint64_t GtmArchive::ReadCheckedInt64Count(uint64_t nMinItemBytes)
{
    int64_t iCount = 0;
    *this >> iCount;
    // Tested before the cast, which would turn a negative count into a huge one.
    if (iCount < 0) GtxThrowArchiveException(GTM_ARCHIVE_GENERIC, "");
    // A minimum of 0 counts as one byte here, so the limit holds in that case too, unlike in the
    // 32-bit version.
    const uint64_t nPerItem = nMinItemBytes == 0 ? 1 : nMinItemBytes;
    // Checked before use: the announced items must fit in what remains of the stream.
    if (static_cast<uint64_t>(iCount) > GetRemainingBytes() / nPerItem)
        GtxThrowArchiveException(GTM_ARCHIVE_END_OF_FILE, "");
    return static_cast<uint64_t>(iCount);
}

// ---- Header tables ----

bool GtmArchive::IsInTargetTable(const GtmRuntimeClass* pClass) const
{
    // Only the library's name decides; its version plays no part in whether a class is written.
    return m_targetLibTable.find(pClass->m_strLibName) != m_targetLibTable.end();
}

void GtmArchive::PrepareAllClassInfo()
{
    GTU_TRY_BEGIN("GtmArchive::PrepareAllClassInfo")
        if (m_bClassInfoPrepared || m_bRaw) return;
        // Set before the work starts, so a second call returns at once and the table appears once
        // in the stream.
        m_bClassInfoPrepared = true;
        if (IsStoring()) {
            // The count stands before the records but is known only after filtering. The records
            // are therefore collected in this scope, and the count is written between RestoreFile
            // and Close.
            GtmArchiveMemFileScope records(*this);
            uint32_t nCount = 0;
            for (const GtmRuntimeClass* pClass : GtmRuntimeClassList::GetInstance().GetAll()) {
                if (!IsInTargetTable(pClass)) continue;
                pClass->Store(*this);
                // Remembered for GetObjectSchema, which gives an object's code the schema chosen
                // for the target.
                m_zClassSchemaTable[pClass] = GetSchemaForTarget(pClass);
                ++nCount;
            }
            records.RestoreFile();
            *this << nCount;
            records.Close();
            return;
        }
        // Checked before use: each record takes at least its schema and its name length.
        const uint32_t nCount = ReadCheckedCount(2 * MinIntegerBytes(2));
        for (uint32_t i = 0; i < nCount; ++i) {
            uint32_t nSchema = 0;
            const GtmRuntimeClass* pClass = GtmRuntimeClass::Load(*this, nSchema);
            // A record that yields no class leaves no entry, and reading goes on with the next
            // one.
            if (pClass) m_zClassSchemaTable[pClass] = nSchema;
        }
    GTU_TRY_END
}

void GtmArchive::SerializeLibInfoTable()
{
    GTU_TRY_BEGIN("GtmArchive::SerializeLibInfoTable")
        if (IsStoring()) {
            *this << static_cast<uint32_t>(m_targetLibTable.size());
            for (const auto& [strName, nVersion] : m_targetLibTable) *this << strName << nVersion;
        } else {
            // Checked before use: each entry takes at least a string length and a version.
            const uint64_t nMinEntry = (IsCompact() ? 1 : 0) + MinIntegerBytes(4) + MinIntegerBytes(4);
            const uint32_t nCount = ReadCheckedCount(nMinEntry);
            for (uint32_t i = 0; i < nCount; ++i) {
                std::string strName;
                uint32_t nVersion = 0;
                *this >> strName >> nVersion;
                m_targetLibTable.emplace(strName, nVersion); // an entry already present stays
            }
        }
        const GtmLibInfoTable latest = GetLatestLibInfoTable();
        for (auto cit = m_targetLibTable.begin(); cit != m_targetLibTable.end(); ++cit) {
            const auto citLatest = latest.find(cit->first);
            if (citLatest == latest.end()) continue;
            // Refuses a library version newer than the one registered here: version 3 in the
            // stream against 2 here fails. Libraries unknown here are passed over. The test runs
            // on storing as well, so a target table cannot ask for a future version.
            GTU_REQUIRE(citLatest->second >= cit->second, "citLatest->second >= cit->second");
        }
        const auto gtl = m_targetLibTable.find(GtxGetLibName());
        // This version later decides whether model contents precede the first top-level object.
        if (gtl != m_targetLibTable.end()) m_nLibVersion = gtl->second;
    GTU_TRY_END
}

GtmLibInfoTable GtmArchive::GetLatestLibInfoTable() const
{
    GTU_TRY_BEGIN("GtmArchive::GetLatestLibInfoTable")
        GtmLibInfoTable table;
        // Without a family or its class table nothing is known, and the empty table makes the
        // version test pass.
        if (!m_pFamily || m_pFamily->GetRuntimeClassTable().IsNull()) return table;
        std::vector<GtmRuntimeClass*> zClasses;
        m_pFamily->GetRuntimeClassTable()->GetAllRuntimeClass(&zClasses);
        // emplace keeps the first entry, so for a library with several classes the version of the
        // first one listed counts.
        for (const GtmRuntimeClass* pClass : zClasses) table.emplace(pClass->m_strLibName, pClass->m_nLibVersion);
        return table;
    GTU_TRY_END
}

uint32_t GtmArchive::GetSchemaForTarget(const GtmRuntimeClass* pClass) const
{
    // Raw archives have no target table to ask.
    if (m_bRaw) return GTM_SCHEMA_VERSIONABLE;
    return pClass->m_pfnGetSchemaForTarget(m_targetLibTable);
}

uint32_t GtmArchive::GetObjectSchema(const GtmRuntimeClass* pClass) const
{
    const auto it = m_zClassSchemaTable.find(pClass);
    // 0 stands for a class that the header tables do not list.
    return it == m_zClassSchemaTable.end() ? 0 : it->second;
}

GtmModelSession* GtmArchive::GetModelSession() const
{
    GTU_TRY_BEGIN("GtmArchive::GetModelSession")
        GTU_REQUIRE(m_pFamily != nullptr, "m_pzObjectFamily != NULL");
        GtmModelSession* pzSession = m_pFamily->GetModelSession();
        GTU_REQUIRE(pzSession != nullptr, "pzSession != NULL");
        return pzSession;
    GTU_TRY_END
}

// ---- Tag words and classes ----

void GtmArchive::WriteObjectTag(uint64_t nIndex)
{
    // Small indexes take a single word. Larger ones follow an escape word as a 64-bit number.
    // Index 0 is the null reference.
    if (nIndex < GTM_ARCHIVE_TAG_ESCAPE) {
        *this << static_cast<uint32_t>(nIndex);
        return;
    }
    *this << GTM_ARCHIVE_TAG_ESCAPE << static_cast<int64_t>(nIndex);
}

void GtmArchive::WriteClassTag(uint64_t nIndex)
{
    // Laid out as an object tag, but with a class bit: in the word itself for small indexes, in
    // the top bit of the 64-bit number for large ones.
    if (nIndex < GTM_ARCHIVE_TAG_ESCAPE) {
        *this << (GTM_ARCHIVE_TAG_CLASS_INDEX | static_cast<uint32_t>(nIndex));
        return;
    }
    *this << GTM_ARCHIVE_TAG_ESCAPE << static_cast<int64_t>(st_ClassIndexBit | nIndex);
}

void GtmArchive::WriteClassEx(const GtmRuntimeClass* pClass)
{
    GTU_TRY_BEGIN("GtmArchive::WriteClassEx")
        GTU_REQUIRE(m_pFamily != nullptr, "m_pzObjectFamily != NULL");
        if (!pClass->IsSerializable()) {
            GtxTrace("Warning: Cannot call WriteClass/WriteObject for %hs.\n", pClass->m_lpszClassName);
            GtxThrowNotSupportedException();
        }
        // ReadClassEx makes the same call at the same place, and the pair has to stay together to
        // keep the two mappers in step.
        RegisterClass(nullptr);
        const uint64_t nIndex = GetClassIndex(pClass);
        // A class without an index is being written for the first time: its full record follows
        // the tag, and later objects of the class get by with the index.
        if (nIndex == 0) {
            *this << GTM_ARCHIVE_TAG_NEW_CLASS;
            // The record describes the root concrete class, while the mapper registers the class
            // itself.
            pClass->GetRootConcreteClass()->Store(*this);
            RegisterClass(pClass);
            return;
        }
        WriteClassTag(nIndex);
    GTU_TRY_END
}

// The caller tells the outcomes apart by the result. A class means that an object follows;
// GTM_UNKNOWN_CLASS means data this program cannot interpret; null means an object reference,
// whose index is in *pnTag. A caller that passes no pnTag accepts classes only.
const GtmRuntimeClass* GtmArchive::ReadClassEx(const GtmRuntimeClass* pExpected, uint32_t* pnSchema, uint64_t* pnTag)
{
    GTU_TRY_BEGIN("GtmArchive::ReadClassEx")
        if (pExpected && !pExpected->IsSerializable()) {
            GtxTrace("Warning: Cannot call ReadClass/ReadObject for %hs.\n", pExpected->m_lpszClassName);
            GtxThrowNotSupportedException();
        }
        RegisterClass(nullptr);
        uint32_t nWord = 0;
        *this >> nWord;
        // The new-class tag has to be excluded by name, since comparing by size alone could take
        // it for a class index.
        bool bClassIndex = nWord >= GTM_ARCHIVE_TAG_CLASS_INDEX && nWord != GTM_ARCHIVE_TAG_NEW_CLASS;
        uint64_t nIndex = bClassIndex ? (nWord & GTM_ARCHIVE_TAG_ESCAPE) : nWord;
        // The escape word replaces both results above: kind and index now come from the 64-bit
        // number that follows.
        if (nWord == GTM_ARCHIVE_TAG_ESCAPE) {
            int64_t iFull = 0;
            *this >> iFull;
            bClassIndex = (static_cast<uint64_t>(iFull) & st_ClassIndexBit) != 0;
            nIndex = static_cast<uint64_t>(iFull) & ~st_ClassIndexBit;
        }
        const GtmRuntimeClass* pClass = nullptr;
        uint32_t nSchema = 0;
        if (bClassIndex) {
            pClass = GetClassByIndex(nIndex);
            if (pClass == GTM_UNKNOWN_CLASS) {
                if (pnTag) *pnTag = 0;
                return GTM_UNKNOWN_CLASS;
            }
            // Checked before use: a class index names a class the mapper handed out.
            if (!pClass) GtxThrowArchiveException(GTM_ARCHIVE_BAD_INDEX, GetFilePath());
            const auto it = m_zClassSchemaTable.find(pClass);
            // When the header has no schema for the class, the low 16 bits of its own schema
            // number are used.
            nSchema = it != m_zClassSchemaTable.end() ? it->second : (pClass->m_nSchema & 0xFFFFu);
        } else if (nWord == GTM_ARCHIVE_TAG_NEW_CLASS) {
            GTU_REQUIRE(m_pFamily != nullptr, "m_pzObjectFamily != NULL");
            const GtmRuntimeClass* pLoaded = GtmRuntimeClass::Load(*this, nSchema);
            // Load yields the class the record describes; the family then answers with the class
            // it has registered for it.
            pClass = m_pFamily->GetRegisteredRuntimeClass(pLoaded);
            if (!pClass) {
                // The unknown class takes an index as well. Without it the class indexes after it
                // would point one too low.
                RegisterClass(GTM_UNKNOWN_CLASS);
                if (pnTag) *pnTag = 0;
                return GTM_UNKNOWN_CLASS;
            }
            RegisterClass(pClass);
        } else {
            // An object reference.
            if (!pnTag) GtxThrowArchiveException(GTM_ARCHIVE_BAD_INDEX, GetFilePath());
            *pnTag = nIndex;
            // For an index of 0 this is the null reference.
            return nullptr;
        }
        // Tested after the registration, so the mapper already counts the class when the exception
        // leaves.
        if (pExpected && !pClass->IsDerivedFrom(pExpected))
            GtxThrowArchiveException(GTM_ARCHIVE_BAD_CLASS, GetFilePath());
        if (pnSchema) *pnSchema = nSchema;
        if (pnTag) *pnTag = 0;
        return pClass;
    GTU_TRY_END
}

// ---- Objects ----

void GtmArchive::WriteHookCount(size_t nCount)
{
    // Refused on write: the count is one byte, and a reader could not match more hooks.
    GTU_REQUIRE(nCount <= GTM_ARCHIVE_MAX_HOOKS_PER_RECORD, "more than 255 relation hooks in one object record");
    *this << static_cast<uint8_t>(nCount);
}

void GtmArchive::MatchHookCount(size_t nRegistered)
{
    uint8_t nWritten = 0;
    *this >> nWritten;
    // Checked before use: a reader with more hooks than the writer would shift every later index.
    if (nRegistered > nWritten) GtxThrowArchiveException(GTM_ARCHIVE_BAD_SCHEMA, GetFilePath());
    // Hooks the writer had and this reader lacks get placeholders. With 5 written and 3
    // registered, two are added, so that later indexes still match.
    for (size_t i = nRegistered; i < nWritten; ++i) RegisterPointerInCollectPass(GTM_UNKNOWN_POINTER, true);
}

// Returns false in just one case: outside the contents phase of a non-raw archive, the object has
// no index yet and so cannot be referred to. Callers decide whether that is an error.
bool GtmArchive::TryToWriteObjectEx(GtmObject* pObject)
{
    GTU_TRY_BEGIN("GtmArchive::TryToWriteObjectEx")
        RegisterObject(nullptr);
        bool bExtendedParts = true;
        if (!pObject) {
            // In the contents phase of a normal archive a null would have no record to stand for
            // it.
            GTU_REQUIRE(m_bRaw || !m_bSerializeContentsPhase, "!m_bSerializeContentsPhase");
            WriteObjectTag(0);
            return true;
        }
        const GtmRuntimeClass* pClass = pObject->GetRuntimeClass();
        if (!m_bRaw) {
            // Outside the contents phase a reader of the target version finds a null reference. In
            // the contents phase the object leaves no trace in the stream.
            if (!IsInTargetTable(pClass->GetRootConcreteClass())) {
                if (!m_bSerializeContentsPhase) WriteObjectTag(0); // treated as absent
                return true;
            }
            // The class's own library can be missing from the target although its root class is
            // there. The extended chunks are then written empty, so the layout stays the same.
            bExtendedParts = IsInTargetTable(pClass);
        }
        const uint64_t nIndex = GetObjectIndex(pObject);
        if (nIndex != 0) {
            // The contents of this object have been written already. In the contents phase there
            // is nothing to add; elsewhere the index is enough.
            if (!m_bSerializeContentsPhase) WriteObjectTag(nIndex);
            return true;
        }
        if (!m_bRaw && !m_bSerializeContentsPhase) return false;
        GtmObjectFamily* pzFamily = pObject->GetObjectFamily();
        GTU_REQUIRE(pzFamily != nullptr, "pzFamily != NULL");
        if (!pzFamily->GetRegisteredRuntimeClass(pClass)) {
            GtxTrace("Not supported runtime-class");
            GtxThrowNotSupportedException();
        }
        {
            GtmSerialSizeScope64 record(*this);
            WriteClassEx(pClass);
            // Registered before its contents, so that a reference back to the object from inside
            // them finds an index. ReadObjectEx registers at the same point.
            RegisterObject(pObject);
            // Notes the object for SerializeRelationPhases, which visits the list in this order.
            m_zObjectList.push_back(pObject);
            pObject->SerializeContents(*this);
            record.End();
        }
        const bool bExtended = IsExtendedPhases();
        if (bExtended) {
            GtmSerialSizeScope64 extended(*this);
            // The chunk around this call is there even when it stays empty, because a reader
            // expects it whenever extended phases are on.
            if (bExtendedParts) pObject->SerializeContentsEx(*this);
            extended.End();
        }
        pObject->OnPostSerializeContents(*this);
        // Emptied so that the hook counts below cover this object alone.
        m_zDelayed.clear();
        if (m_bRaw) {
            pObject->SerializeGenericRelations(*this);
            pObject->SerializeGenericRelationsEx(*this);
        }
        pObject->SerializeRelations(*this);
        if (!m_bRaw) WriteHookCount(m_zDelayed.size());
        if (bExtended) {
            // The second count covers only what the extended call adds: 3 entries before it and 5
            // after it are written as 2.
            const size_t nBefore = m_zDelayed.size();
            if (bExtendedParts) pObject->SerializeRelationsEx(*this);
            if (!m_bRaw) WriteHookCount(m_zDelayed.size() - nBefore);
        }
        ExecDelaySerialize();
        if (!m_bRaw) {
            pObject->SerializeGenericRelations(*this);
            if (bExtended && bExtendedParts) pObject->SerializeGenericRelationsEx(*this);
            return true;
        }
        // Only raw archives come here; in the others the counted pointers wait for
        // SerializeRelationPhases.
        pObject->SerializeSmartPtrs(*this);
        if (bExtendedParts) pObject->SerializeSmartPtrsEx(*this);
        pObject->OnPostSerializePhases(*this);
        return true;
    GTU_TRY_END
}

GtmObject* GtmArchive::ReadObjectEx(const GtmRuntimeClass* pExpected, GtmObjectHeader* pHeader, int64_t nRecordLength)
{
    GTU_TRY_BEGIN("GtmArchive::ReadObjectEx")
        GtmSerialSizeScope64 record(*this, nRecordLength);
        uint32_t nSchema = 0;
        uint64_t nTag = 0;
        const GtmRuntimeClass* pClass = ReadClassEx(pExpected, &nSchema, &nTag);
        const bool bExtended = IsExtendedPhases();
        if (!pClass) {
            // The tag was a reference, so nothing new is created: the object comes from the
            // mapper, and only its kind is left to check.
            GtmObject* pObject = GetObjectByIndex(nTag);
            if (pObject == UNKNOWN_OBJECT) return pObject;
            if (pObject && pExpected && !pObject->IsKindOf(pExpected))
                GtxThrowArchiveException(GTM_ARCHIVE_BAD_CLASS, GetFilePath());
            record.End();
            return pObject;
        }
        if (pClass == GTM_UNKNOWN_CLASS) {
            record.End(); // skips the rest of the record
            // The extended chunk stands outside the record just skipped, so it is skipped
            // separately.
            if (bExtended) {
                GtmSerialSizeScope64 extended(*this);
                extended.End();
            }
            // Takes the index the writer gave the object, so the references after it still match.
            RegisterVoidPointer(GTM_UNKNOWN_POINTER, true);
            if (!m_bRaw) {
                // With no hook registered here, placeholders stand in for all those the writer
                // counted.
                MatchHookCount(0);
                if (bExtended) MatchHookCount(0);
            }
            return UNKNOWN_OBJECT;
        }
        GtmObject* pObject = GtxCreateObjectWithoutThrowPostCreate(m_pFamily, pClass->m_nClassID, pHeader);
        m_zReadHolds.emplace_back(pObject); // deleted with the archive's holds unless someone keeps it
        // Done before the contents are read, because they may refer back to this object.
        RegisterObject(pObject);
        pObject->SerializeContents(*this);
        record.End();
        if (bExtended) {
            GtmSerialSizeScope64 extended(*this);
            pObject->SerializeContentsEx(*this);
            extended.End();
        }
        pObject->OnPostSerializeContents(*this);
        m_zDelayed.clear();
        if (m_bRaw) {
            // Mended: a raw record is read as far as the writer wrote it, in its order, so that a
            // raw copy keeps its relations and counted pointers.
            pObject->SerializeGenericRelations(*this);
            pObject->SerializeGenericRelationsEx(*this);
            pObject->SerializeRelations(*this);
            if (bExtended) pObject->SerializeRelationsEx(*this);
            ExecDelaySerialize();
            pObject->SerializeSmartPtrs(*this);
            pObject->SerializeSmartPtrsEx(*this);
            pObject->OnPostSerializePhases(*this);
            return pObject;
        }
        pObject->SerializeRelations(*this);
        // Pairs with the count the writer put behind the same call; each relation phase is matched
        // on its own.
        MatchHookCount(m_zDelayed.size());
        if (bExtended) {
            const size_t nBefore = m_zDelayed.size();
            pObject->SerializeRelationsEx(*this);
            MatchHookCount(m_zDelayed.size() - nBefore);
        }
        return pObject;
    GTU_TRY_END
}

namespace {

// The relation-phase chunks of one object, in stream order.
struct st_RelationPhase {
    // A pointer to member, so the one loop can run the phases on any object in either direction.
    void (GtmObject::*pfnSerialize)(GtmArchive&);
    // Such a phase has no chunk at all in a stream without extended phases.
    bool bExtendedOnly;
    bool bDelayed; // the delayed list is emptied before and run after the operation
};

// The order of the rows is the order in the stream, for reading and writing alike. An object takes
// three chunks without extended phases and six with them.
constexpr st_RelationPhase st_RelationPhases[] = {
    {&GtmObject::SerializeRelations, false, true},         {&GtmObject::SerializeRelationsEx, true, true},
    {&GtmObject::SerializeGenericRelations, false, false}, {&GtmObject::SerializeGenericRelationsEx, true, false},
    {&GtmObject::SerializeSmartPtrs, false, false},        {&GtmObject::SerializeSmartPtrsEx, true, false},
};

// Restores a flag when the scope ends, also by an exception.
class st_PhaseFlag {
public:
    st_PhaseFlag(bool& rbFlag, bool bValue) : m_rbFlag(rbFlag) { m_rbFlag = bValue; }
    // The flag ends as false, not at its earlier value, so a flag takes one scope at a time.
    ~st_PhaseFlag() { m_rbFlag = false; }
    st_PhaseFlag(const st_PhaseFlag&) = delete;
    st_PhaseFlag& operator=(const st_PhaseFlag&) = delete;

private:
    bool& m_rbFlag;
};

// Counts a nested call for the scope of one entry point.
class st_Depth {
public:
    explicit st_Depth(uint32_t& rnDepth) : m_rnDepth(rnDepth) { ++m_rnDepth; }
    ~st_Depth() { --m_rnDepth; }
    st_Depth(const st_Depth&) = delete;
    st_Depth& operator=(const st_Depth&) = delete;
    // The constructor has already counted this call, so the outermost one sees 1.
    bool IsOutermost() const { return m_rnDepth == 1; }

private:
    uint32_t& m_rnDepth;
};

} // namespace

void GtmArchive::SerializeRelationPhases()
{
    const bool bExtended = IsExtendedPhases();
    // Runs after the contents of the whole graph, when the objects have their indexes, so
    // relations may point forward or in circles.
    for (GtmObject* pObject : m_zObjectList) {
        const bool bReal = pObject && pObject != UNKNOWN_OBJECT; // unknown records only skip their chunks
        for (const st_RelationPhase& phase : st_RelationPhases) {
            if (phase.bExtendedOnly && !bExtended) continue;
            // The chunk is opened for unknown objects too: on loading, its End skips the bytes
            // that nobody here can read.
            GtmSerialSizeScope chunk(*this);
            if (bReal) {
                // Entries left over from the previous object or phase must not run again in this
                // one.
                if (phase.bDelayed) m_zDelayed.clear();
                (pObject->*phase.pfnSerialize)(*this);
                if (phase.bDelayed) ExecDelaySerialize();
            }
            chunk.End();
        }
        if (bReal) pObject->OnPostSerializePhases(*this);
    }
}

void GtmArchive::RequireMapper() const
{
    GTU_REQUIRE(m_pMapper != nullptr, "m_pArchiveMapper != NULL");
}

bool GtmArchive::TryToWriteXmObject(const GtmSmartPtr<GtmObject>& pzObject)
{
    GTU_TRY_BEGIN("GtmArchive::TryToWriteXmObject")
        const st_Depth depth(m_nDepth);
        if (m_bRaw || !depth.IsOutermost()) return TryToWriteObjectEx(pzObject.Get());
        RequireMapper();
        GtmObject* pObject = pzObject.Get();
        GTU_REQUIRE(pObject != nullptr, "pObject != NULL");
        // The model contents stand once in the stream, before the first top-level object, and only
        // from library version 2 on.
        if (m_nLibVersion >= 2 && m_nTopLevelCount == 0) {
            // Stored as a byte ahead of the model contents, so that the reader passes the same
            // choice to SerializeModelContents.
            const bool bSkips = pObject->GetObjectPlugin()->SkipsHatchingPatterns(pObject->GetRuntimeClass());
            *this << static_cast<uint8_t>(bSkips ? 1 : 0);
            GtmModelSession* pzSession = pObject->GetModelSession();
            GTU_REQUIRE(pzSession != nullptr, "pzSession != NULL");
            pzSession->SerializeModelContents(*this, !bSkips);
        }
        ++m_nTopLevelCount;
        WriteTopXmObject(pzObject);
        return true;
    GTU_TRY_END
}

void GtmArchive::WriteTopXmObject(const GtmSmartPtr<GtmObject>& pzObject)
{
    GTU_TRY_BEGIN("GtmArchive::WriteTopXmObject")
        m_zObjectList.clear();
        const st_PhaseFlag topObject(m_bTopObjectPhase, true);
        {
            // While this flag is set, objects are written as records. It must be cleared before
            // the relation phases, where an object is written as a reference.
            const st_PhaseFlag contents(m_bSerializeContentsPhase, true);
            // Tested in advance, because TryToWriteObjectEx reports success without writing
            // anything for an absent library, and the object would be missing silently.
            GTU_REQUIRE(pzObject.Get() && IsInTargetTable(pzObject->GetRuntimeClass()),
                        "cit != m_zTargetLibInfoTable.end()");
            WriteObjectPtrOrThrow(pzObject.Get());
        }
        *this << GTM_ARCHIVE_END_OF_RECORDS;
        SerializeRelationPhases();
    GTU_TRY_END
}

void GtmArchive::WriteXmObject(const GtmSmartPtr<GtmObject>& pzObject)
{
    GTU_TRY_BEGIN("GtmArchive::WriteXmObject")
        GTU_REQUIRE(TryToWriteXmObject(pzObject), "TryToWriteXmObject(pObject)");
    GTU_TRY_END
}

void GtmArchive::WriteObjectPtrOrThrow(GtmObject* pObject)
{
    GTU_TRY_BEGIN("GtmArchive::WriteObjectPtrOrThrow")
        GTU_REQUIRE(TryToWriteObjectEx(pObject), "TryToWriteObjectEx(pOb)");
    GTU_TRY_END
}

void GtmArchive::ReadXmObject(GtmSmartPtr<GtmObject>& rpzOut, const GtmRuntimeClass* pExpected,
                              GtmObjectHeader* pHeader)
{
    ReadXmObjectOf(rpzOut, pExpected, pHeader, nullptr);
}

// pWanted is tested after the read but inside the try block, so an object of the wrong kind is
// discarded like one from a failed read.
void GtmArchive::ReadXmObjectOf(GtmSmartPtr<GtmObject>& rpzOut, const GtmRuntimeClass* pExpected,
                                GtmObjectHeader* pHeader, const GtmRuntimeClass* pWanted)
{
    GTU_TRY_BEGIN("GtmArchive::ReadXmObject")
        const st_Depth depth(m_nDepth);
        rpzOut.Reset();
        try {
            if (m_bRaw || !depth.IsOutermost()) {
                GtmObject* pObject = ReadObjectEx(pExpected, pHeader, 0);
                // An unknown object leaves the result null; its placeholder does not reach the
                // caller.
                if (pObject && pObject != UNKNOWN_OBJECT) rpzOut = pObject;
            } else {
                // Has to match the condition in TryToWriteXmObject, or the reader would take the
                // first record for model contents or the reverse.
                if (m_nLibVersion >= 2 && m_nTopLevelCount == 0) {
                    uint8_t nSkips = 0;
                    *this >> nSkips;
                    GetModelSession()->SerializeModelContents(*this, nSkips == 0);
                }
                ++m_nTopLevelCount;
                ReadTopXmObject(rpzOut);
            }
            GTU_REQUIRE(!pWanted || rpzOut.IsNull() || rpzOut->IsKindOf(pWanted),
                        "!rpObject.IsNull() || pObject.IsNull()");
        } catch (...) {
            // A nested read leaves the clean-up to the outermost one, since its objects may
            // already be linked into the graph around them.
            if (depth.IsOutermost()) {
                // Nothing half read survives a failed read.
                rpzOut.Reset();
                m_zObjectList.clear();
                m_zDelayed.clear();
                DeleteReadObjects();
            }
            throw;
        }
        // After success the archive gives up its holds, and an object lives on only if someone
        // else keeps it.
        if (depth.IsOutermost()) ReleaseReadHolds();
    GTU_TRY_END
}

// Null by default. When set, ReleaseReadHolds passes it the objects with a low reference count
// before it lets them go.
GtmArchiveReadDropHook GtmArchiveReadDropped = nullptr;

void GtmArchive::DeleteReadObjects() noexcept
{
    // Whatever holds them (counted pointers and holding relations among themselves, in cycles
    // too), the objects go, the last created first, so that no object outlives one it was read
    // into. A hook that held a reference on an object deleted before it never gives it back, so
    // once all are gone the counts mean nothing but the archive's own hold, whose release frees
    // each header.
    std::vector<GtmSmartPtr<GtmObject>> zHolds;
    // Taken out of the member first, so that code running during the deletions finds no holds in
    // the archive.
    zHolds.swap(m_zReadHolds);
    for (auto it = zHolds.rbegin(); it != zHolds.rend(); ++it) {
        // Guarded object by object, so that a failure in one deletion does not keep the others
        // alive.
        GTU_NOTHROW_BEGIN("GtmArchive::DeleteReadObjects")
            it->GetObjectHeader()->DeleteObjectNow();
        GTU_NOTHROW_END
    }
    // A second loop, because the counts may be reset only when the last object has been deleted.
    for (const GtmSmartPtr<GtmObject>& pzHeld : zHolds) pzHeld.GetObjectHeader()->KeepOneStrongRef();
}

void GtmArchive::ReleaseReadHolds()
{
    if (GtmArchiveReadDropped != nullptr) {
        // Runs before the holds are cleared, so the hook still gets a living object.
        for (const GtmSmartPtr<GtmObject>& pzHeld : m_zReadHolds) {
            const GtmObjectHeader* pHeader = pzHeld.GetObjectHeader();
            if (pHeader != nullptr && pzHeld.Get() != nullptr && pHeader->GetCount() < 4)
                GtmArchiveReadDropped(pzHeld.Get());
        }
    }
    m_zReadHolds.clear();
}

// Reads the counterpart of WriteTopXmObject: records up to the end mark, then the relation chunks.
// The first record is the object asked for; those after it are the ones it drew in.
void GtmArchive::ReadTopXmObject(GtmSmartPtr<GtmObject>& rpzOut)
{
    GTU_TRY_BEGIN("GtmArchive::ReadTopXmObject")
        m_zObjectList.clear();
        const st_PhaseFlag topObject(m_bTopObjectPhase, true);
        GtmObject* pOb = nullptr;
        {
            const st_PhaseFlag contents(m_bSerializeContentsPhase, true);
            for (;;) {
                int64_t iLength = 0;
                *this >> iLength;
                // The end mark stands where a length would, so it is tested before the range
                // check, which could refuse it.
                if (iLength == GTM_ARCHIVE_END_OF_RECORDS) break;
                // Checked before use: a record holds at least its class tag.
                if (iLength <= 0) GtxThrowArchiveException(GTM_ARCHIVE_GENERIC, GetFilePath());
                // ReadObjectEx holds a new object before it reads the contents. The record's own
                // object is therefore at this position, even when its contents create more.
                const size_t nHeld = m_zReadHolds.size();
                GtmObject* pObject = ReadObjectEx(GtmObject::GetRuntimeClassStatic(), nullptr, iLength);
                // Checked before use: a record at the top of the stream is a new object, never a
                // reference (its relation chunks would be read twice).
                const bool bCreated = m_zReadHolds.size() > nHeld && m_zReadHolds[nHeld].Get() == pObject;
                if (pObject != UNKNOWN_OBJECT && !bCreated)
                    GtxThrowArchiveException(GTM_ARCHIVE_BAD_INDEX, GetFilePath());
                // Unknown objects are listed as well, because their relation chunks are in the
                // stream and have to be skipped in turn.
                m_zObjectList.push_back(pObject);
                if (!pOb) pOb = pObject;
            }
        }
        // Other unknown objects are tolerated, but not the first one, which would be the result. A
        // stream with no record before the end mark gives a null result.
        GTU_REQUIRE(pOb != UNKNOWN_OBJECT, "pOb != UNKNOWN_OBJECT");
        SerializeRelationPhases();
        // Called once the relations of the whole graph are in place, so an object can rely on its
        // neighbours here.
        for (GtmObject* pObject : m_zObjectList) {
            if (pObject != UNKNOWN_OBJECT) pObject->OnPostSerialize(*this);
        }
        rpzOut = pOb;
    GTU_TRY_END
}

void GtmArchive::RegisterObjectBySmartPtr(const GtmSmartPtr<GtmObject>& pzObject)
{
    RegisterObject(pzObject.Get());
}

// ---- Void pointers, meaning codes, pointer symbols, delayed serialisation ----

bool GtmArchive::WriteVoidPointer(const void* pPointer)
{
    GTU_TRY_BEGIN("GtmArchive::WriteVoidPointer")
        RegisterObject(nullptr);
        if (!pPointer) {
            WriteObjectTag(0);
            return true;
        }
        const uint64_t nIndex = GetVoidPointerIndex(pPointer);
        // An unregistered pointer has no index to write. Nothing has been written at this point,
        // and WriteVoidPtr turns the result into an error.
        if (nIndex == 0) return false;
        WriteObjectTag(nIndex);
        return true;
    GTU_TRY_END
}

void* GtmArchive::ReadVoidPointer()
{
    GTU_TRY_BEGIN("GtmArchive::ReadVoidPointer")
        uint64_t nTag = 0;
        // Checked before use: a class tag cannot stand where a hook reference is stored.
        if (ReadClassEx(nullptr, nullptr, &nTag) != nullptr)
            GtxThrowArchiveException(GTM_ARCHIVE_BAD_INDEX, GetFilePath());
        return GetVoidPointerByIndex(nTag);
    GTU_TRY_END
}

void GtmArchive::WriteVoidPtr(const void* pPointer)
{
    GTU_TRY_BEGIN("GtmArchive::WriteVoidPtr")
        if (WriteVoidPointer(pPointer)) return;
        // A raw archive has no model contents, so nothing registers the pointers that only they
        // carry (a colour a property refers to): refused with the cause named, never half written
        // without a word.
        if (m_bRaw) GtxThrowArchiveException(GTM_ARCHIVE_GENERIC, GetFilePath(), GtmArchiveRawUnknownPointer);
        GTU_REQUIRE(false, "TryToWriteVoidPtr(pVoid)");
    GTU_TRY_END
}

void* GtmArchive::ReadVoidPtr()
{
    return ReadVoidPointer();
}

void GtmArchive::RegisterPointerInCollectPass(void* pPointer, bool bPaired)
{
    RegisterVoidPointer(pPointer, bPaired);
}

void GtmArchive::RegisterRelationHook(void* pHook, bool bPaired, uint32_t nKind)
{
    RegisterPointerInCollectPass(pHook, bPaired);
    // Registering the same hook again replaces its kind.
    m_zHookKinds[pHook] = nKind;
}

bool GtmArchive::IsRelationHookOfKind(const void* pHook, uint32_t nKind) const
{
    const auto it = m_zHookKinds.find(pHook);
    // A hook that was not registered through RegisterRelationHook is of no kind, so the answer is
    // false.
    return it != m_zHookKinds.end() && it->second == nKind;
}

void GtmArchive::WriteMeaningCode(uint32_t nCode)
{
    GTU_TRY_BEGIN("GtmArchive::WriteMeaningCode")
        uint32_t nStreamCode = LookUpWriteMeaningCode(nCode);
        // 0 means that the code has not been met in this archive; it gets its stream code now and
        // keeps it for later uses.
        if (nStreamCode == 0) nStreamCode = MapMeaningCode(nCode);
        *this << nStreamCode;
    GTU_TRY_END
}

uint32_t GtmArchive::ReadMeaningCode()
{
    GTU_TRY_BEGIN("GtmArchive::ReadMeaningCode")
        uint32_t nStreamCode = 0;
        *this >> nStreamCode;
        uint32_t nCode = LookUpReadMeaningCode(nStreamCode);
        if (nCode == 0) {
            // A stream code seen for the first time gets a fresh code in this session. The mapper
            // is given only that new code, so the pairing rests on both sides meeting new codes in
            // the same order.
            nCode = GetModelSession()->MakeNewMeaningCode(0);
            MapMeaningCode(nCode);
        }
        return nCode;
    GTU_TRY_END
}

uint32_t GtmArchive::MapMeaningCode(uint32_t nCode)
{
    GTU_TRY_BEGIN("GtmArchive::MapMeaningCode")
        RequireMapper();
        return m_pMapper->MapMeaningCode(nCode);
    GTU_TRY_END
}

void GtmArchive::WritePointerAsSymbol(const void* pPointer)
{
    GTU_TRY_BEGIN("GtmArchive::WritePointerAsSymbol")
        if (m_bRaw) return;
        RequireMapper();
        GtuString strSymbol;
        m_pMapper->PointerToSymbol(strSymbol, pPointer);
        *this << strSymbol;
    GTU_TRY_END
}

void* GtmArchive::ReadPointerAsSymbol()
{
    GTU_TRY_BEGIN("GtmArchive::ReadPointerAsSymbol")
        if (m_bRaw) return nullptr;
        RequireMapper();
        GtuString strSymbol;
        *this >> strSymbol;
        return m_pMapper->SymbolToPointer(strSymbol);
    GTU_TRY_END
}

void GtmArchive::ResolvePointerSymbol(const GtuString& strSymbol, void*& rpPointer)
{
    RequireMapper();
    m_pMapper->ResolvePointerSymbol(strSymbol, rpPointer);
}

void GtmArchive::MakePointerSymbol(GtuString& strSymbol, void*& rpPointer)
{
    RequireMapper();
    m_pMapper->MakePointerSymbol(strSymbol, rpPointer);
}

void GtmArchive::SerializePointerSymbol(void*& rpPointer)
{
    // Storing turns the pointer into a symbol, loading the symbol into a pointer. The pointer is
    // passed by reference, so one call in an object's code serves both directions.
    GTU_TRY_BEGIN("GtmArchive::SerializePointerSymbol")
        if (m_bRaw) return; // raw archives keep no symbols
        GtuString strSymbol;
        if (IsStoring()) {
            MakePointerSymbol(strSymbol, rpPointer);
            *this << strSymbol;
        } else {
            *this >> strSymbol;
            ResolvePointerSymbol(strSymbol, rpPointer);
        }
    GTU_TRY_END
}

// This and the forwarders below raise an error without a mapper. A plain value stream can
// therefore carry numbers and strings, but no classes, objects or pointers.
void GtmArchive::RegisterClass(const GtmRuntimeClass* pClass)
{
    RequireMapper();
    m_pMapper->RegisterClass(pClass);
}
void GtmArchive::RegisterObject(GtmObject* pObject)
{
    RequireMapper();
    m_pMapper->RegisterObject(pObject);
}
void GtmArchive::RegisterVoidPointer(void* pPointer, bool bPaired)
{
    RequireMapper();
    m_pMapper->RegisterVoidPointer(pPointer, bPaired);
}
const GtmRuntimeClass* GtmArchive::GetClassByIndex(uint64_t nIndex)
{
    RequireMapper();
    return m_pMapper->GetClassByIndex(nIndex);
}
GtmObject* GtmArchive::GetObjectByIndex(uint64_t nIndex)
{
    RequireMapper();
    return m_pMapper->GetObjectByIndex(nIndex);
}
void* GtmArchive::GetVoidPointerByIndex(uint64_t nIndex)
{
    RequireMapper();
    return m_pMapper->GetVoidPointerByIndex(nIndex);
}
uint64_t GtmArchive::GetClassIndex(const GtmRuntimeClass* pClass)
{
    RequireMapper();
    return m_pMapper->GetClassIndex(pClass);
}
uint64_t GtmArchive::GetObjectIndex(const GtmObject* pObject)
{
    RequireMapper();
    return m_pMapper->GetObjectIndex(pObject);
}
uint64_t GtmArchive::GetVoidPointerIndex(const void* pPointer)
{
    RequireMapper();
    return m_pMapper->GetVoidPointerIndex(pPointer);
}
uint32_t GtmArchive::LookUpReadMeaningCode(uint32_t nStreamCode)
{
    RequireMapper();
    return m_pMapper->LookUpReadMeaningCode(nStreamCode);
}
uint32_t GtmArchive::LookUpWriteMeaningCode(uint32_t nCode)
{
    RequireMapper();
    return m_pMapper->LookUpWriteMeaningCode(nCode);
}

// The subject is kept as a bare pointer, so it must live until the current phase runs its delayed
// entries.
void GtmArchive::AddDelayedSerialize(void* pSubject, void (*pfnSerialize)(void*, GtmArchive&))
{
    m_zDelayed.push_back({pSubject, pfnSerialize});
}

void GtmArchive::ExecDelaySerialize()
{
    GTU_TRY_BEGIN("GtmArchive::ExecDelaySerialize")
        const std::vector<GtmArchiveDelayedEntry> zEntries = m_zDelayed;
        for (const GtmArchiveDelayedEntry& entry : zEntries) entry.pfnSerialize(entry.pSubject, *this);
    GTU_TRY_END
}

GtmArchive& operator<<(GtmArchive& ar, double v)
{
    ar.PutFixed(v);
    return ar;
}

GtmArchive& operator>>(GtmArchive& ar, double& v)
{
    ar.GetFixed(v);
    return ar;
}

GtmArchive& operator<<(GtmArchive& ar, const double (&v)[3])
{
    // The three values go without a count, as the length is fixed by the type.
    return ar << v[0] << v[1] << v[2];
}
GtmArchive& operator>>(GtmArchive& ar, double (&v)[3])
{
    return ar >> v[0] >> v[1] >> v[2];
}

GtmArchive& operator>>(GtmArchive& ar, std::array<double, 3>& v)
{
    double a[3];
    // Goes through a plain array to use the operator above, so both types share one stream form.
    ar >> a;
    std::copy(a, a + 3, v.begin());
    return ar;
}

GtmArchive& operator<<(GtmArchive& ar, const std::vector<uint64_t>& v)
{
    // The count has 32 bits; a longer vector would be cut short unnoticed by the cast.
    GTU_REQUIRE(v.size() <= UINT32_MAX, "vector too long for its count");
    ar << static_cast<uint32_t>(v.size());
    for (uint64_t e : v) ar.PutVectorElement(e);
    return ar;
}

GtmArchive& operator>>(GtmArchive& ar, std::vector<uint64_t>& v)
{
    // An element takes at least one byte in compact form and 8 otherwise. The count is tested
    // before resize, so a false one cannot claim memory: with 800 bytes left, a plain count of
    // 1000 fails against a limit of 100.
    const uint32_t nCount = ar.ReadCheckedCount(ar.IsCompact() ? 1 : 8);
    v.resize(nCount);
    for (uint64_t& e : v) ar.GetVectorElement(e);
    return ar;
}

GtmArchive& operator<<(GtmArchive& ar, const std::string& s)
{
    GTU_TRY_BEGIN("operator<<(GtmArchive& ar, const GSTD::string& s)")
        size_t nPrefixLength = 0;
        if (ar.IsCompact()) {
            uint8_t nPrefix = GTM_ARCHIVE_NO_PREFIX;
            for (size_t i = 0; i < GtmArchiveStringPrefixTable.size(); ++i) {
                // A known prefix shrinks to its table index: "$LayerTop" is stored as index 5,
                // length 3 and "Top". The first match wins.
                if (s.starts_with(GtmArchiveStringPrefixTable[i])) {
                    nPrefix = static_cast<uint8_t>(i);
                    nPrefixLength = GtmArchiveStringPrefixTable[i].size();
                    break;
                }
            }
            // Only compact archives have this byte, even for strings without a known prefix;
            // others begin with the length.
            ar << nPrefix;
        }
        const size_t nRest = s.size() - nPrefixLength;
        GTU_REQUIRE(nRest <= UINT32_MAX, "string too long for its length");
        ar << static_cast<uint32_t>(nRest);
        ar.Write(s.data() + nPrefixLength, nRest);
        return ar;
    GTU_TRY_END
}

GtmArchive& operator>>(GtmArchive& ar, std::string& s)
{
    GTU_TRY_BEGIN("operator>>(GtmArchive& ar, GSTD::string& s)")
        const std::string* pPrefix = nullptr;
        if (ar.IsCompact()) {
            uint8_t nPrefix = 0;
            ar >> nPrefix;
            // A byte beyond the ten table entries means no prefix, and the string is read as it
            // stands.
            if (nPrefix < GtmArchiveStringPrefixTable.size()) pPrefix = &GtmArchiveStringPrefixTable[nPrefix];
        }
        const uint32_t nRest = ar.ReadCheckedCount(1);
        const size_t nPrefixLength = pPrefix ? pPrefix->size() : 0;
        s.resize(nPrefixLength + nRest);
        // The prefix was not in the stream, so it is put back here, and the rest is read in behind
        // it.
        if (pPrefix) s.replace(0, nPrefixLength, *pPrefix);
        if (ar.Read(s.data() + nPrefixLength, nRest) != nRest) GtxThrowArchiveException(GTM_ARCHIVE_END_OF_FILE, "");
        return ar;
    GTU_TRY_END
}

GtmArchive& operator<<(GtmArchive& ar, const GtuString& s)
{
    return ar << s.GetUTF8String();
}

GtmArchive& operator>>(GtmArchive& ar, GtuString& s)
{
    std::string strText;
    ar >> strText;
    // The stream holds UTF-8 whatever the process's string code is, so the code is named
    // explicitly.
    s = GtuString(strText, GTU_STRING_CODE_UTF8);
    return ar;
}

} // namespace gtl
