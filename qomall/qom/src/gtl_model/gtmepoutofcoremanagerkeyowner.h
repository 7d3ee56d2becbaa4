// Holds one out-of-core key: keeps the key's manager alive for as long as it exists.
#pragma once

#include <cstdint>

namespace gtl {

class GtuString;
class GtmEpOutOfCoreManager;

class GtmEpOutOfCoreManagerKeyOwner {
public:
    // Looks the key's manager up (creating it with these arguments) and takes a reference on it.
    GtmEpOutOfCoreManagerKeyOwner(uint32_t nKey, bool bKeepFiles, const char* acName, uint32_t nMode,
                                  const GtuString* pDirectory);
    // Releases the reference; the last one destroys the manager and frees the key.
    virtual ~GtmEpOutOfCoreManagerKeyOwner();
    GtmEpOutOfCoreManagerKeyOwner(const GtmEpOutOfCoreManagerKeyOwner&) = delete;
    GtmEpOutOfCoreManagerKeyOwner& operator=(const GtmEpOutOfCoreManagerKeyOwner&) = delete;

    uint32_t GetKey() const { return m_nKey; }

private:
    uint32_t m_nKey;
    GtmEpOutOfCoreManager* m_pManager = nullptr;
};

} // namespace gtl
