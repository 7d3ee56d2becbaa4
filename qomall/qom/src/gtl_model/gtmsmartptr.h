// Counted pointer to a model object through its GtmObjectHeader (variables holding one begin
// with pz). The count lives in the header, never in the pointer or the object: copying adds 2,
// releasing subtracts 2, and below 2 the object is deleted (event 2) and the header freed.
// A null pointer has no header; Get() is null also when the object was deleted through the header.
#pragma once

#include "qomall/qom/src/gtl_model/gtmobject.h"
#include "qomall/qom/src/gtl_model/gtmobjectheader.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

#include <type_traits>
#include <utility>

namespace gtl {

// Takes pObject's header, making one when it has none; null for a null object.
GtmObjectHeader* GtxGetOrMakeObjectHeader(GtmObject* pObject);

template <class T> class GtmSmartPtr {
    static_assert(std::is_base_of_v<GtmObject, T>, "counted pointers hold model objects");

public:
    GtmSmartPtr() = default;
    // A pointer holding pObject with one reference more (null: a null pointer).
    GtmSmartPtr(T* pObject) : m_pHeader(GtxGetOrMakeObjectHeader(pObject)) { Acquire(); } // NOLINT: like a raw pointer
    GtmSmartPtr(const GtmSmartPtr& other) : m_pHeader(other.m_pHeader) { Acquire(); }
    GtmSmartPtr(GtmSmartPtr&& other) noexcept : m_pHeader(std::exchange(other.m_pHeader, nullptr)) { }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    GtmSmartPtr(const GtmSmartPtr<U>& other) : m_pHeader(other.GetObjectHeader())
    {
        Acquire();
    } // NOLINT
    ~GtmSmartPtr() { Release(); }

    static GtmSmartPtr FromObject(T* pObject) { return GtmSmartPtr(pObject); }
    // A pointer to the header's object; null when the header or its object is null.
    static GtmSmartPtr FromObjectHeader(GtmObjectHeader* pHeader)
    {
        return GtmSmartPtr(pHeader && pHeader->GetObject() ? static_cast<T*>(pHeader->GetObject()) : nullptr);
    }

    // Holds pObject with one reference; assigning the object already held changes no count.
    GtmSmartPtr& operator=(T* pObject)
    {
        GtmSmartPtr pzNew(pObject);
        if (pzNew.m_pHeader != m_pHeader) {
            Release();
            m_pHeader = pzNew.m_pHeader;
            Acquire();
        }
        return *this;
    }
    GtmSmartPtr& operator=(const GtmSmartPtr& other) { return *this = other.Get(); }
    GtmSmartPtr& operator=(GtmSmartPtr&& other) noexcept
    {
        if (this != &other) {
            Release();
            m_pHeader = std::exchange(other.m_pHeader, nullptr);
        }
        return *this;
    }

    T* Get() const { return m_pHeader ? static_cast<T*>(m_pHeader->GetObject()) : nullptr; }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    bool IsNull() const { return Get() == nullptr; }
    explicit operator bool() const { return !IsNull(); }
    GtmObjectHeader* GetObjectHeader() const { return m_pHeader; }
    // Lets go of the object (null pointer afterwards).
    void Reset() { Release(); }

    template <class U> bool operator==(const GtmSmartPtr<U>& other) const
    {
        return m_pHeader == other.GetObjectHeader();
    }

private:
    void Acquire()
    {
        if (m_pHeader) m_pHeader->AddStrongRef();
    }
    // Releases never throw: an error while deleting the object is traced as ignored.
    void Release() noexcept
    {
        GtmObjectHeader* pHeader = std::exchange(m_pHeader, nullptr);
        if (!pHeader) return;
        GTU_NOTHROW_BEGIN("GtmSmartPtr::Release")
            pHeader->ReleaseStrongRef();
        GTU_NOTHROW_END
    }

    GtmObjectHeader* m_pHeader = nullptr;
};

} // namespace gtl
