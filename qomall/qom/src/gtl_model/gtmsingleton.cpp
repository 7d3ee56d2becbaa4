#include "qomall/qom/src/gtl_model/gtmsingleton.h"

#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_model/gtmmaterialcolorcontainer.h"
#include "qomall/qom/src/gtl_utility/gtunoncopyable.h"
#include "qomall/qom/src/gtl_utility/gtuunicodeutil.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

#include <atomic>
#include <mutex>

namespace gtl {
namespace {

// The registry's lock: re-entrant, so a locked operation may call another one.
class GtmCriticalSection {
public:
    virtual ~GtmCriticalSection() = default;
    void Enter() { m_zMutex.lock(); }
    void Leave() { m_zMutex.unlock(); }

private:
    std::recursive_mutex m_zMutex;
};

// The thread-safety switch: off at start; nothing in the system turns it on.
std::atomic<uint8_t> st_nThreadSafe{0};

GtmCriticalSection& st_GetLock()
{
    static GtmCriticalSection s_zLock;
    return s_zLock;
}

// Enters the lock only while the switch is on, and leaves only what it entered.
class GtmAutoLock : public GtuNonCopyable {
public:
    explicit GtmAutoLock(GtmCriticalSection& rLock) : m_rLock(rLock), m_bEntered(st_nThreadSafe.load() != 0)
    {
        if (m_bEntered) m_rLock.Enter();
    }
    ~GtmAutoLock() override
    {
        if (m_bEntered) m_rLock.Leave();
    }

private:
    GtmCriticalSection& m_rLock;
    bool m_bEntered;
};

GtmSingleton* st_pInstance = nullptr;

void st_RequireCategory(int32_t eCategory)
{
    GTU_REQUIRE(0 <= eCategory && eCategory < CODE_CATEGORY_ENUM_COUNT,
                "0 <= eCategory && eCategory < CODE_CATEGORY_ENUM_COUNT");
}

} // namespace

GtmSingleton::~GtmSingleton()
{
    delete m_pMaterialColorContainer;
}

void GtmSingleton::GetInstance(GtmSingletonHandle& rhOut)
{
    GTU_TRY_BEGIN("GtmSingleton::GetInstance")
        if (!st_pInstance) {
            st_pInstance = new GtmSingleton();
            // The process holds the registry from now until exit, so the codes and keys handed
            // out never go while the process runs (a caller's last handle does not end it).
            static GtmSingletonHandle s_hProcess;
            s_hProcess.Reset();
            st_pInstance->AddRef();
            s_hProcess.m_pSingleton = st_pInstance;
        }
        GtmSingletonHandle hNew;
        st_pInstance->AddRef();
        hNew.m_pSingleton = st_pInstance;
        rhOut = hNew;
    GTU_TRY_END
}

void GtmSingleton::AddRef()
{
    if (st_nThreadSafe.load()) {
        std::atomic_ref<uint32_t>(m_nRefCount).fetch_add(1);
    } else {
        ++m_nRefCount;
    }
}

void GtmSingleton::Release()
{
    const uint32_t nLeft
        = st_nThreadSafe.load() ? std::atomic_ref<uint32_t>(m_nRefCount).fetch_sub(1) - 1 : --m_nRefCount;
    if (nLeft != 0) return;
    if (st_pInstance == this) st_pInstance = nullptr;
    delete this;
}

GtuString GtmSingleton::GetKeyFromMeaningCodeForGtlInternalUse(int32_t eCategory, int32_t iCode)
{
    GTU_TRY_BEGIN("GtmSingleton::GetKeyFromMeaningCodeForGtlInternalUse")
        st_RequireCategory(eCategory);
        GtmAutoLock zLock(st_GetLock());
        const std::vector<GtuString>& zKeys = m_zMeaningCodeToPropertyKey[eCategory];
        GTU_REQUIRE(0 < iCode && iCode <= static_cast<int32_t>(zKeys.size()),
                    "0 < iCode && iCode <= (int32_t)m_zMeaningCodeToPropertyKey[eCategory].size()");
        return zKeys[static_cast<size_t>(iCode - 1)];
    GTU_TRY_END
}

int32_t GtmSingleton::MakeNewMeaningCodeForGtlInternalUse(int32_t eCategory)
{
    GTU_TRY_BEGIN("GtmSingleton::MakeNewMeaningCodeForGtlInternalUse")
        st_RequireCategory(eCategory);
        GtmAutoLock zLock(st_GetLock());
        std::vector<GtuString>& zKeys = m_zMeaningCodeToPropertyKey[eCategory];
        GTU_REQUIRE(static_cast<int32_t>(zKeys.size()) < kMaxCode,
                    "(int32_t)m_zMeaningCodeToPropertyKey[eCategory].size() < 0x7FFFFFFF");
        zKeys.emplace_back("", GtxGetDefaultStringCode());
        const int32_t iCode = static_cast<int32_t>(zKeys.size());
        m_zTextlessMeaningCodes[eCategory].push_back(iCode);
        return iCode;
    GTU_TRY_END
}

int32_t GtmSingleton::PrepareMeaningCodeForGtlInternalUse(int32_t eCategory, const GtuString& strKey)
{
    GTU_TRY_BEGIN("GtmSingleton::PrepareMeaningCodeForGtlInternalUse")
        st_RequireCategory(eCategory);
        const std::string strUtf8 = strKey.GetUTF8String();
        // Keys meet by their UTF-8 form; a narrow key that does not convert to it and back
        // unchanged (invalid bytes, a NUL) would share the code of another key.
        GTU_REQUIRE(strKey.GetCode() != GTU_STRING_CODE_ACP
                        || GtuUnicodeUtil::ConvertStringUTF8ToAcp(strUtf8) == strKey.GetAcpString(),
                    "strKey converts to UTF-8 without loss");
        GtmAutoLock zLock(st_GetLock());
        std::map<std::string, uint32_t>& zMap = m_zPropertyKeyToMeaningCode[eCategory];
        const auto it = zMap.find(strUtf8);
        if (it != zMap.end()) return static_cast<int32_t>(it->second);
        const int32_t iCode = MakeNewMeaningCodeForGtlInternalUse(eCategory);
        zMap.emplace(strUtf8, static_cast<uint32_t>(iCode));
        m_zMeaningCodeToPropertyKey[eCategory][static_cast<size_t>(iCode - 1)] = strKey;
        if (!strUtf8.empty()) m_zTextlessMeaningCodes[eCategory].pop_back(); // the new code has a text
        return iCode;
    GTU_TRY_END
}

int32_t GtmSingleton::GetTextlessMeaningCodeForGtlInternalUse(int32_t eCategory, size_t j)
{
    GTU_TRY_BEGIN("GtmSingleton::GetTextlessMeaningCodeForGtlInternalUse")
        st_RequireCategory(eCategory);
        GtmAutoLock zLock(st_GetLock());
        while (m_zTextlessMeaningCodes[eCategory].size() <= j) MakeNewMeaningCodeForGtlInternalUse(eCategory);
        return m_zTextlessMeaningCodes[eCategory][j];
    GTU_TRY_END
}

GtmMaterialColorContainer* GtmSingleton::GetMaterialColorContainer()
{
    if (!m_pMaterialColorContainer) {
        GtmAutoLock zLock(st_GetLock());
        if (!m_pMaterialColorContainer) m_pMaterialColorContainer = new GtmMaterialColorContainer();
    }
    return m_pMaterialColorContainer;
}

void GtmSingleton::StoreMeaningCodes(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmSingleton::StoreMeaningCodes")
        // A copy: mapping a code may not change the table, but the stream must be one snapshot.
        std::vector<GtuString> zKeys;
        {
            GtmAutoLock zLock(st_GetLock());
            zKeys = m_zMeaningCodeToPropertyKey[CODE_CATEGORY_RELATION];
        }
        ar << static_cast<uint32_t>(zKeys.size());
        for (size_t i = 0; i < zKeys.size(); ++i) {
            ar << ar.MapMeaningCode(static_cast<uint32_t>(i + 1));
            ar << zKeys[i];
        }
    GTU_TRY_END
}

void GtmSingleton::LoadMeaningCodes(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmSingleton::LoadMeaningCodes")
        // Each entry takes at least an index and a string length.
        const uint32_t n = ar.ReadCheckedCount(2 * ar.MinIntegerBytes(4));
        size_t nTextless = 0;
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t iCodeIndex = 0;
            GtuString strKey;
            ar >> iCodeIndex >> strKey;
            // An empty key names no relation, so it cannot be matched by its text: the entries
            // stay apart from each other (the j-th takes the j-th text-less code). A store writes
            // every code in code order, so a process that reads back its own stream gets each
            // text-less code back, and reading streams again makes no new codes.
            const int32_t iCode = strKey.GetUTF8String().empty()
                ? GetTextlessMeaningCodeForGtlInternalUse(CODE_CATEGORY_RELATION, nTextless++)
                : PrepareMeaningCodeForGtlInternalUse(CODE_CATEGORY_RELATION, strKey);
            GTU_REQUIRE(iCodeIndex == ar.MapMeaningCode(static_cast<uint32_t>(iCode)),
                        "iCodeIndex == ar.MapMeaningCode(iCode)");
        }
    GTU_TRY_END
}

} // namespace gtl
