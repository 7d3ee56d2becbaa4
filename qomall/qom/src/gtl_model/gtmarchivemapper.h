// The caller-supplied mapper that a model archive needs for its header, class table and object
// graph. The programs supply none: they use archives as plain value streams.
//
// The archive registers classes, objects and relation hooks in the same order when writing and
// when reading, so a mapper that numbers the non-null class registrations 1, 2, 3 ... and, in a
// second sequence shared by objects and void pointers (placeholders included), the object and
// void-pointer registrations 1, 2, 3 ... satisfies it. Indices are 64-bit. The all-ones pointer
// (GTM_UNKNOWN_POINTER) stands for a class, object or hook that the reader does not know.
// A mapper may raise GtmArchiveException badIndex for an index it never handed out.
#pragma once

#include "qomall/qom/src/gtl_utility/gtustring.h"

#include <cstdint>

namespace gtl {

class GtmArchive;
class GtmObject;
struct GtmRuntimeClass;

class GtmArchiveMapper {
public:
    virtual ~GtmArchiveMapper() = default;
    // From the archive's constructor / destructor.
    virtual void Attach(GtmArchive& archive) = 0;
    virtual void Detach() = 0;
    // Null before a class tag is written or read; the class after a new class record was written
    // or read; all-ones after a record of an unknown class was read.
    virtual void RegisterClass(const GtmRuntimeClass* pClass) = 0;
    // Null at the start of every object or void-pointer write; the object after its class tag was
    // written, or after it was created on reading: takes the next index of the shared sequence.
    virtual void RegisterObject(GtmObject* pObject) = 0;
    // A relation hook met in the collect pass (paired: it has a partner or members); on reading
    // also (all-ones, true) as a placeholder. Takes the next index of the shared sequence.
    virtual void RegisterVoidPointer(void* pPointer, bool bPaired) = 0;
    // The class of a class index read; all-ones when unknown.
    virtual const GtmRuntimeClass* GetClassByIndex(uint64_t nIndex) = 0;
    // The object of an object index read: null for 0, all-ones when unknown.
    virtual GtmObject* GetObjectByIndex(uint64_t nIndex) = 0;
    // The pointer of a void-pointer index read: all-ones for a placeholder.
    virtual void* GetVoidPointerByIndex(uint64_t nIndex) = 0;
    // Indices of what is to be written; 0 when not yet written / not registered.
    virtual uint64_t GetClassIndex(const GtmRuntimeClass* pClass) = 0;
    virtual uint64_t GetObjectIndex(const GtmObject* pObject) = 0;
    virtual uint64_t GetVoidPointerIndex(const void* pPointer) = 0;
    // Writing: a stream code for a meaning code without mapping (the code written). Reading:
    // called with the new local code made for the stream code last looked up.
    virtual uint32_t MapMeaningCode(uint32_t nCode) = 0;
    // The local code of a stream code read; 0 when none.
    virtual uint32_t LookUpReadMeaningCode(uint32_t nStreamCode) = 0;
    // The stream code of a local code; 0 when none.
    virtual uint32_t LookUpWriteMeaningCode(uint32_t nCode) = 0;
    // Pointer symbols: bind a pointer to a symbol read / make the symbol of a pointer.
    virtual void ResolvePointerSymbol(const GtuString& strSymbol, void*& rpPointer) = 0;
    virtual void MakePointerSymbol(GtuString& strSymbol, void*& rpPointer) = 0;
    virtual void PointerToSymbol(GtuString& strSymbol, const void* pPointer) = 0;
    virtual void* SymbolToPointer(const GtuString& strSymbol) = 0;
};

} // namespace gtl
