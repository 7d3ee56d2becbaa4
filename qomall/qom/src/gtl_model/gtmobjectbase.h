// Root of the kernel's object model (runtime class "GtmObjectBase": size 8, schema 0xFFFF, not
// creatable, no base). Virtual operations in order: GetRuntimeClass, GetClassID, destructor.
#pragma once

#include "qomall/qom/src/gtl_model/gtmruntimeclass.h"
#include "qomall/qom/src/gtl_model/gtmruntimeclasslist.h"

#include <cstdint>

namespace gtl {

class GtmObjectBase {
public:
    static GtmRuntimeClass* GetRuntimeClassStatic();
    static void RegisterRuntimeClass(GtmRuntimeClassList& zList);

    // The object's runtime class.
    virtual GtmRuntimeClass* GetRuntimeClass() const;
    // The class id of GetRuntimeClass().
    virtual uint32_t GetClassID() const;
    virtual ~GtmObjectBase() = default;

    GtmObjectBase() = default;
    GtmObjectBase(const GtmObjectBase&) = default;
    GtmObjectBase& operator=(const GtmObjectBase&) = default;

    // True when the object's class is pClass or derives from it.
    bool IsKindOf(const GtmRuntimeClass* pClass) const;

private:
    static GtmRuntimeClass& RuntimeClassRecord();
};

} // namespace gtl
