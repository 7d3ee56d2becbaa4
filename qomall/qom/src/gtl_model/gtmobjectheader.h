// The header shared by every counted pointer to one object.
//
// Fields: the object's element type code when the header was made (-1 for objects that are not
// elements), the object (null once it was deleted through the header) and the count. Each strong
// counted pointer adds 2; bit 0 belongs to the element model and is never changed here. A count
// below 2 means that no strong pointer remains. Headers live on the heap and are freed only by
// GtmHeaderManager::ReleaseHeader. A header address identifies its object and may be kept
// without a count; such a holder tests GetObject() for null before use.
#pragma once

#include <cstdint>

namespace gtl {

class GtmObject;

class GtmObjectHeader {
public:
    // Type code -1, count 0; attaches ballast in memory-consume mode; becomes pObject's header;
    // then takes the object's type code.
    explicit GtmObjectHeader(GtmObject* pObject);
    GtmObjectHeader(const GtmObjectHeader&) = delete;
    GtmObjectHeader& operator=(const GtmObjectHeader&) = delete;

    GtmObject* GetObject() const { return m_pObject; }
    uint32_t GetCount() const { return m_nCount; }
    int32_t GetElementTypeCode() const { return m_iElementTypeCode; }

    // One strong reference more (count + 2).
    void AddStrongRef() { m_nCount += 2; }
    // One strong reference less; below 2 the object is released (ReleaseObjectBySmartPtr), or,
    // when it was deleted already (DeleteObjectNow), the header is freed.
    void ReleaseStrongRef()
    {
        m_nCount -= 2;
        if (m_nCount < 2) ReleaseObjectBySmartPtr();
    }
    // The element model's flag in bit 0.
    bool GetFlag() const { return (m_nCount & 1u) != 0; }
    void SetFlag(bool bSet) { m_nCount = bSet ? (m_nCount | 1u) : (m_nCount & ~1u); }

    // When the object is set: deletes it by DeleteThisBySmartPtr (event 2) under a temporary
    // + 2 (nested releases cannot free the header), clears the object and frees the header.
    // When the object is already null: frees the header once no strong reference is left.
    void ReleaseObjectBySmartPtr();
    // The same through DeleteThis (event 1): an owning relation let go of the last reference.
    void ReleaseObject();
    // Deletes the object now by DeleteThisBySmartPtr (event 2) under a temporary + 2, whatever
    // still holds it (a failed read takes back what it created). The header stays while counted
    // pointers name it; they see null and the last of them frees it. Nothing when the object is
    // already null.
    void DeleteObjectNow();
    // Sets the count to one strong reference (the flag stays): the caller's, when every other
    // reference lost its holder (what a failed read created, once all of it was deleted).
    void KeepOneStrongRef() { m_nCount = 2u | (m_nCount & 1u); }
    // One strong reference less that an owning relation held; below 2 the object is released
    // through ReleaseObject (event 1), or the header freed as by ReleaseStrongRef.
    void ReleaseOwnedRef()
    {
        m_nCount -= 2;
        if (m_nCount < 2) ReleaseObject();
    }
    // Makes pObject this header's object (creation into a given header): the object's header
    // field points here and the type code is taken from it.
    void AttachObject(GtmObject* pObject);

private:
    friend class GtmHeaderManager;
    ~GtmObjectHeader() = default;
    template <class Deleter> void ReleaseWith(Deleter deleteObject);
    template <class Deleter> void DeleteWith(Deleter deleteObject);

    int32_t m_iElementTypeCode = -1;
    GtmObject* m_pObject;
    uint32_t m_nCount = 0;
};

} // namespace gtl
