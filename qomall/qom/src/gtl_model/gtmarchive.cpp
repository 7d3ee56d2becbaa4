#include "qomall/qom/src/gtl_model/gtmarchive.h"

#include "qomall/qom/src/gtl_model/gtmserialsizescope.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"
#include "qomall/qom/src/gtl_utility/gtx_uname.h"

#include <algorithm>

namespace gtl {

const std::array<std::string, 10> GtmArchiveStringPrefixTable = {
    "$TAV2Data", "$Color", "$Display", "$LineType", "$Pick", "$Layer", "$Symbol", "$CoincTol", "$MinCurveLen", "$LineWidth"};

namespace {
constexpr uint32_t st_LatestLibVersion = 2;
constexpr size_t st_CopyStep = 1024;
constexpr size_t st_LoadStep = 256;
} // namespace

GtmArchive::GtmArchive(GtuFile* pFile, uint32_t nMode, GtmArchiveMapper* pMapper, GtmObjectFamily* pFamily,
                       uint32_t nExtendedPhases, const GtmLibInfoTable& targetLibTable, uint32_t nBufferSize, bool bCompactRequest)
    : GtmArchiveBase(pFile, nMode, static_cast<int32_t>(nBufferSize)), m_pMapper(pMapper), m_pFamily(pMapper ? pFamily : nullptr),
      m_bRaw((nMode & GTM_ARCHIVE_RAW) != 0), m_nExtendedPhases(nExtendedPhases), m_bCompactRequest(bCompactRequest)
{
    if (m_pMapper) m_pMapper->Attach(*this);
    if (m_bRaw) {
        m_nLibVersion = st_LatestLibVersion;
        return;
    }
    if (!m_pMapper) return; // a plain value stream: no header
    if (IsStoring()) m_targetLibTable = targetLibTable; // the table of all registered libraries comes with the object graph
    m_nLibVersion = st_LatestLibVersion;
    try {
        SerializeHeadChunk();
        PrepareAllClassInfo();
    } catch (...) {
        m_pMapper->Detach();
        m_pMapper = nullptr;
        throw;
    }
}

GtmArchive::~GtmArchive()
{
    GTU_NOTHROW_BEGIN("GtmArchive::~GtmArchive")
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
            SetReadLittleEndian(nOrder != 0);
        }
        {
            GtmSerialSizeScope chunk(*this);
            if (IsStoring()) {
                const auto gtl = m_targetLibTable.find("GTL");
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
        m_bCompact = m_bCompactRequest;
        if (m_nStreamVersion == GTM_ARCHIVE_VERSION_1000) m_nLibVersion = 1;
    GTU_TRY_END
}

void GtmArchive::SerializeSystemInfo()
{
    GTU_TRY_BEGIN("GtmArchive::SerializeSystemInfo")
        if (IsStoring()) {
            std::string strName;
            uint32_t nMajor = 0, nMinor = 0, nBuild = 0;
            GTU_REQUIRE(gtx_uname(strName, &nMajor, &nMinor, &nBuild) == 0, "gtx_uname");
            *this << static_cast<uint8_t>(0) << GtuString(strName, GTU_STRING_CODE_UTF8) << nMajor << nMinor << nBuild;
            return;
        }
        uint8_t nWriterFlag = 0;
        *this >> nWriterFlag >> m_strWriterSystem >> m_nWriterMajor >> m_nWriterMinor >> m_nWriterBuild;
        m_bWriterFlag = nWriterFlag != 0;
    GTU_TRY_END
}

void GtmArchive::PrepareAllClassInfo() { GtxThrowNotSupportedException(); }
void GtmArchive::SerializeLibInfoTable() { GtxThrowNotSupportedException(); }

void GtmArchive::CopyFileBytes(GtuFile* pDestination, GtuFile* pSource, uint64_t n)
{
    GTU_TRY_BEGIN("GtmArchive::CopyFileBytes")
        unsigned char abStep[st_CopyStep];
        for (uint64_t nLeft = n; nLeft > 0;) {
            const uint64_t nWant = std::min<uint64_t>(nLeft, st_CopyStep);
            const uint64_t nRead = pSource->OnRead(abStep, nWant);
            if (nRead == 0) GtxThrowArchiveException(GTM_ARCHIVE_END_OF_FILE, "");
            pDestination->OnWrite(abStep, nRead);
            nLeft -= nRead;
        }
    GTU_TRY_END
}

void GtmArchive::LoadBytesToFile(GtuFile* pDestination, uint64_t n)
{
    GTU_TRY_BEGIN("GtmArchive::LoadBytesToFile")
        unsigned char abStep[st_LoadStep];
        for (uint64_t nLeft = n; nLeft > 0;) {
            const size_t nWant = static_cast<size_t>(std::min<uint64_t>(nLeft, st_LoadStep));
            if (Read(abStep, nWant) != nWant) GtxThrowArchiveException(GTM_ARCHIVE_END_OF_FILE, "");
            pDestination->OnWrite(abStep, nWant);
            nLeft -= nWant;
        }
    GTU_TRY_END
}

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
    if (iCount < 0) GtxThrowArchiveException(GTM_ARCHIVE_GENERIC, "");
    const uint64_t nPerItem = nMinItemBytes == 0 ? 1 : nMinItemBytes;
    // Checked before use: the announced items must fit in what remains of the stream.
    if (static_cast<uint64_t>(iCount) > GetRemainingBytes() / nPerItem) GtxThrowArchiveException(GTM_ARCHIVE_END_OF_FILE, "");
    return static_cast<uint64_t>(iCount);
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

GtmArchive& operator<<(GtmArchive& ar, const double (&v)[3]) { return ar << v[0] << v[1] << v[2]; }
GtmArchive& operator>>(GtmArchive& ar, double (&v)[3]) { return ar >> v[0] >> v[1] >> v[2]; }

GtmArchive& operator>>(GtmArchive& ar, std::array<double, 3>& v)
{
    double a[3];
    ar >> a;
    std::copy(a, a + 3, v.begin());
    return ar;
}

GtmArchive& operator<<(GtmArchive& ar, const std::vector<uint64_t>& v)
{
    GTU_REQUIRE(v.size() <= UINT32_MAX, "vector too long for its count");
    ar << static_cast<uint32_t>(v.size());
    for (uint64_t e : v) ar.PutVectorElement(e);
    return ar;
}

GtmArchive& operator>>(GtmArchive& ar, std::vector<uint64_t>& v)
{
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
                if (s.starts_with(GtmArchiveStringPrefixTable[i])) {
                    nPrefix = static_cast<uint8_t>(i);
                    nPrefixLength = GtmArchiveStringPrefixTable[i].size();
                    break;
                }
            }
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
            if (nPrefix < GtmArchiveStringPrefixTable.size()) pPrefix = &GtmArchiveStringPrefixTable[nPrefix];
        }
        const uint32_t nRest = ar.ReadCheckedCount(1);
        const size_t nPrefixLength = pPrefix ? pPrefix->size() : 0;
        s.resize(nPrefixLength + nRest);
        if (pPrefix) s.replace(0, nPrefixLength, *pPrefix);
        if (ar.Read(s.data() + nPrefixLength, nRest) != nRest) GtxThrowArchiveException(GTM_ARCHIVE_END_OF_FILE, "");
        return ar;
    GTU_TRY_END
}

GtmArchive& operator<<(GtmArchive& ar, const GtuString& s) { return ar << s.GetUTF8String(); }

GtmArchive& operator>>(GtmArchive& ar, GtuString& s)
{
    std::string strText;
    ar >> strText;
    s = GtuString(strText, GTU_STRING_CODE_UTF8);
    return ar;
}

} // namespace gtl
