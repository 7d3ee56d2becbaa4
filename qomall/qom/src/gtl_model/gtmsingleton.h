// The kernel's process-wide registry: meaning codes (small positive integers standing for key
// texts, per category) and the table of shared material colours. Only the model session talks to
// it; the header is the kernel's own.
//
// The registry lives from the first GetInstance until the process ends: GetInstance takes a
// process-wide handle the first time, released at exit, so codes handed out stay valid while the
// process runs, however many callers' handles come and go.
#pragma once

#include "qomall/qom/src/gtl_utility/gtustring.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace gtl {

class GtmArchive;
class GtmMaterialColorContainer;

enum GtmMeaningCodeCategory : int32_t {
    CODE_CATEGORY_RELATION = 0, // keys of generic relations; the category that model archives store
    CODE_CATEGORY_PROPERTY = 1, // property keys
    CODE_CATEGORY_ENUM_COUNT = 2
};

class GtmSingletonHandle;

class GtmSingleton {
public:
    // The largest code of a category.
    static constexpr int32_t kMaxCode = 0x7FFFFFFF;

    virtual ~GtmSingleton();
    GtmSingleton(const GtmSingleton&) = delete;
    GtmSingleton& operator=(const GtmSingleton&) = delete;

    static void GetInstance(GtmSingletonHandle& rhOut);

    void AddRef();
    void Release();
    uint32_t GetRefCount() const { return m_nRefCount; }

    GtuString GetKeyFromMeaningCodeForGtlInternalUse(int32_t eCategory, int32_t iCode);
    int32_t MakeNewMeaningCodeForGtlInternalUse(int32_t eCategory);
    int32_t PrepareMeaningCodeForGtlInternalUse(int32_t eCategory, const GtuString& strKey);
    GtmMaterialColorContainer* GetMaterialColorContainer();

    // Category 0 only: compact u32 count n, then for codes 1..n the archive's MapMeaningCode of
    // the code and the key.
    void StoreMeaningCodes(GtmArchive& ar);
    // Reads that form. An empty key is text-less: the j-th text-less entry of a stream takes the
    // j-th text-less code of the category (made when the category has fewer), so a stream read
    // again, or read back by the process that wrote it, makes no new codes.
    void LoadMeaningCodes(GtmArchive& ar);
    // The j-th code (from 0, in code order) of the category whose key text is empty; made when
    // the category holds fewer.
    int32_t GetTextlessMeaningCodeForGtlInternalUse(int32_t eCategory, size_t j);

private:
    GtmSingleton() = default;

    uint32_t m_nRefCount = 0;
    std::map<std::string, uint32_t> m_zPropertyKeyToMeaningCode[CODE_CATEGORY_ENUM_COUNT];
    std::vector<GtuString> m_zMeaningCodeToPropertyKey[CODE_CATEGORY_ENUM_COUNT];
    // The codes whose key text is empty, in code order.
    std::vector<int32_t> m_zTextlessMeaningCodes[CODE_CATEGORY_ENUM_COUNT];
    GtmMaterialColorContainer* m_pMaterialColorContainer = nullptr;
};

// A counted handle to the registry; a non-null handle releases its reference when it goes.
class GtmSingletonHandle {
public:
    GtmSingletonHandle() = default;
    ~GtmSingletonHandle() { Reset(); }
    GtmSingletonHandle(const GtmSingletonHandle& other) : m_pSingleton(other.m_pSingleton)
    {
        if (m_pSingleton) m_pSingleton->AddRef();
    }
    GtmSingletonHandle& operator=(const GtmSingletonHandle& other)
    {
        if (other.m_pSingleton) other.m_pSingleton->AddRef();
        Reset();
        m_pSingleton = other.m_pSingleton;
        return *this;
    }

    GtmSingleton* operator->() const { return m_pSingleton; }
    GtmSingleton* Get() const { return m_pSingleton; }
    bool IsNull() const { return m_pSingleton == nullptr; }
    void Reset()
    {
        GtmSingleton* pSingleton = m_pSingleton;
        m_pSingleton = nullptr;
        if (pSingleton) pSingleton->Release();
    }

private:
    friend class GtmSingleton;
    GtmSingleton* m_pSingleton = nullptr;
};

} // namespace gtl
