// Counted pointer to a GtuRefCountPointeeBase (variables holding one begin with pz).
#pragma once

#include "qomall/qom/src/gtl_utility/gturefcountpointeebase.h"

#include <utility>

namespace gtl {

// Shares ownership by pairing one AddRef with one Release for each non-null pointer held; moves
// transfer that reference without touching the count. The count lives in the object, so a raw
// pointer can be wrapped repeatedly.
template <class T> class GtuRefCountPtr {
public:
    GtuRefCountPtr() = default;
    GtuRefCountPtr(T* pObject) : m_pObject(pObject) { Acquire(); } // NOLINT: implicit like a raw pointer
    GtuRefCountPtr(const GtuRefCountPtr& other) : m_pObject(other.m_pObject) { Acquire(); }
    GtuRefCountPtr(GtuRefCountPtr&& other) noexcept : m_pObject(std::exchange(other.m_pObject, nullptr)) { }
    ~GtuRefCountPtr() { Reset(); }
    // The by-value parameter has already taken its reference, so self-assignment is harmless; the
    // old object is released when the parameter dies.
    GtuRefCountPtr& operator=(GtuRefCountPtr other) noexcept
    {
        std::swap(m_pObject, other.m_pObject);
        return *this;
    }

    void Reset()
    {
        // Emptied before Release, so code run by the object's destructor finds this pointer null.
        T* pObject = std::exchange(m_pObject, nullptr);
        if (pObject) static_cast<GtuRefCountPointeeBase*>(pObject)->Release();
    }
    T* Get() const { return m_pObject; }
    bool IsNull() const { return m_pObject == nullptr; }
    T* operator->() const { return m_pObject; }
    T& operator*() const { return *m_pObject; }
    explicit operator bool() const { return m_pObject != nullptr; }

private:
    void Acquire()
    {
        if (m_pObject) static_cast<GtuRefCountPointeeBase*>(m_pObject)->AddRef();
    }
    T* m_pObject = nullptr;
};

} // namespace gtl
