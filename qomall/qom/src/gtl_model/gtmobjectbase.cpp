/*
 * Supplies the root class record and the virtual class queries that derived objects answer with
 * their own record.
 */
#include "qomall/qom/src/gtl_model/gtmobjectbase.h"

#include "qomall/qom/src/gtl_utility/gtutrace.h"

namespace gtl {

GtmRuntimeClass& GtmObjectBase::RuntimeClassRecord()
{
    // A function-local static is built on first use, so callers don't depend on the initialization
    // order of other source files.
    static GtmRuntimeClass s_record("GtmObjectBase", sizeof(GtmObjectBase), GTM_SCHEMA_NOT_SERIALIZABLE,
                                    GtxGetLibName(), GtxGetLibVersion(), &GtxGetSchemaFromLibInfoTable, nullptr,
                                    nullptr, &GtmObjectBase::GetRuntimeClassStatic);
    return s_record;
}

GtmRuntimeClass* GtmObjectBase::GetRuntimeClassStatic()
{
    GtxEnsureRuntimeClassesRegistered();
    return &RuntimeClassRecord();
}

void GtmObjectBase::RegisterRuntimeClass(GtmRuntimeClassList& zList)
{
    // Takes the record directly, because GetRuntimeClassStatic would first call
    // GtxEnsureRuntimeClassesRegistered.
    GtmClassInit(&RuntimeClassRecord(), zList);
}

GtmRuntimeClass* GtmObjectBase::GetRuntimeClass() const
{
    return GetRuntimeClassStatic();
}

uint32_t GtmObjectBase::GetClassID() const
{
    return GetRuntimeClass()->m_nClassID;
}

bool GtmObjectBase::IsKindOf(const GtmRuntimeClass* pClass) const
{
    GTU_TRY_BEGIN("GtmObjectBase::IsKindOf")
        return GetRuntimeClass()->IsDerivedFrom(pClass);
    GTU_TRY_END
}

} // namespace gtl
