// Base of objects shared through GtuRefCountPtr. The 64-bit count is the object's own and is
// never copied with it; the object is deleted when the last pointer lets go.
#pragma once

#include <cstdint>

namespace gtl {

class GtuRefCountPointeeBase {
public:
    GtuRefCountPointeeBase() = default;
    virtual ~GtuRefCountPointeeBase() = default;
    GtuRefCountPointeeBase(const GtuRefCountPointeeBase&) : m_nRefCount(0) { }
    GtuRefCountPointeeBase& operator=(const GtuRefCountPointeeBase&) { return *this; }

    uint64_t GetRefCount() const { return m_nRefCount; }
    void AddRef() { ++m_nRefCount; }
    // Drops one reference; the last one sets the count to 1 (so the destructor cannot delete
    // again) and deletes the object.
    void Release();
    // Deletes pObject through its virtual destructor; any error is traced and dropped.
    static void DeleteSelf(GtuRefCountPointeeBase* pObject);

private:
    uint64_t m_nRefCount = 0;
};

} // namespace gtl
