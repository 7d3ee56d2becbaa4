/*
 * Describes classes at run time, so that code can test inheritance, create an instance from a
 * descriptor, and name a class in an archive. Store writes a 16-bit schema, a 16-bit name length
 * and the name without a terminator; Load reads them in that order and looks the name up in the
 * class list. The two must change together, or every record after a class entry is misread.
 */
#include "qomall/qom/src/gtl_model/gtmruntimeclass.h"

#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_model/gtmruntimeclasslist.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace gtl {

namespace {

std::atomic<uint32_t> s_nLastClassId{0};

constexpr uint32_t st_LatestSchema = 0x8000003Cu;
constexpr uint32_t st_SchemaBeforeLibVersion2 = 0x80000029u;
constexpr size_t st_MaxClassNameLength = 255;

} // namespace

std::string GtxGetLibName()
{
    return "GTL";
}
uint32_t GtxGetLibVersion()
{
    return 2;
}
uint32_t GtxGetLatestSchema()
{
    return st_LatestSchema;
}

// The table must hold an entry for this library, otherwise the call raises. A stored version of 1
// selects the older schema; 2 or anything higher selects the latest.
uint32_t GtxGetSchemaFromLibInfoTable(const GtmLibInfoTable& zLibInfoTable)
{
    GTU_TRY_BEGIN("GtxGetSchemaFromLibInfoTable")
        const auto cit = zLibInfoTable.find(GtxGetLibName());
        GTU_REQUIRE(cit != zLibInfoTable.end(), "cit != zLibInfoTable.end()");
        return cit->second < 2 ? st_SchemaBeforeLibVersion2 : GtxGetLatestSchema();
    GTU_TRY_END
}

uint32_t GtxNextRuntimeClassId()
{
    GtxEnsureRuntimeClassesRegistered();
    // The counter starts at 0, so the first id handed out is 1. Relaxed order is enough because
    // the ids only have to differ; no other data is published through the counter.
    return s_nLastClassId.fetch_add(1, std::memory_order_relaxed) + 1;
}

void GtxTrace(const char*, ...) { }

GtmRuntimeClass::GtmRuntimeClass(const char* acClassName, uint32_t nObjectSize, uint32_t nSchema,
                                 std::string strLibName, uint32_t nLibVersion,
                                 GtmSchemaForTargetFunction pfnGetSchemaForTarget,
                                 GtmCreateObjectFunction pfnCreateObject, GtmGetRuntimeClassFunction pfnGetBaseClass,
                                 GtmGetRuntimeClassFunction pfnGetRootConcreteClass)
    : m_lpszClassName(acClassName), m_nObjectSize(nObjectSize), m_nSchema(nSchema), m_pfnCreateObject(pfnCreateObject),
      m_pfnGetBaseClass(pfnGetBaseClass), m_pfnGetRootConcreteClass(pfnGetRootConcreteClass),
      m_strLibName(std::move(strLibName)), m_nLibVersion(nLibVersion), m_pfnGetSchemaForTarget(pfnGetSchemaForTarget),
      m_nClassID(GtxNextRuntimeClassId())
{
}

// Walks up the base chain comparing descriptor addresses, not names. A class counts as derived
// from itself, and a null argument gives false.
bool GtmRuntimeClass::IsDerivedFrom(const GtmRuntimeClass* pBaseClass) const
{
    GTU_TRY_BEGIN("GtmRuntimeClass::IsDerivedFrom")
        for (const GtmRuntimeClass* pClass = this; pClass; pClass = pClass->GetBaseClass()) {
            if (pClass == pBaseClass) return true;
        }
        return false;
    GTU_TRY_END
}

GtmObjectBase* GtmRuntimeClass::CreateObject() const
{
    GTU_TRY_BEGIN("GtmRuntimeClass::CreateObject")
        if (!m_pfnCreateObject) {
            GtxTrace("Error: Trying to create object which is not DECLARE_DYNCREATE \nor DECLARE_SERIAL: %hs.\n",
                     m_lpszClassName);
            return nullptr;
        }
        // Whatever the factory throws ends here as null, the same result as for a class without a
        // factory. Callers must test for null and cannot tell the two cases apart.
        try {
            return m_pfnCreateObject();
        } catch (...) {
            return nullptr;
        }
    GTU_TRY_END
}

GtmRuntimeClass* GtmRuntimeClass::GetRootConcreteClass() const
{
    // Unlike CreateObject, this raises both for a missing function and for a null result, so a
    // caller that gets a value back need not test it.
    GTU_TRY_BEGIN("GtmRuntimeClass::GetRootConcreteClass")
        GTU_REQUIRE(m_pfnGetRootConcreteClass != nullptr, "m_pfnGetRootConcreteClass != NULL");
        GtmRuntimeClass* pzRuntimeClass = m_pfnGetRootConcreteClass();
        GTU_REQUIRE(pzRuntimeClass != nullptr, "pzRuntimeClass != NULL");
        return pzRuntimeClass;
    GTU_TRY_END
}

// Store takes the name to write from here, and Load searches the class list for that same string,
// so a name returned here must be one the list can find.
void GtmRuntimeClass::GetSerializeClassName(std::string& strName) const
{
    GTU_TRY_BEGIN("GtmRuntimeClass::GetSerializeClassName")
        GetClassName(strName);
    GTU_TRY_END
}

void GtmRuntimeClass::Store(GtmArchive& ar) const
{
    GTU_TRY_BEGIN("GtmRuntimeClass::Store")
        std::string strName;
        GetSerializeClassName(strName);
        // Refused on write: a reader takes a name of 256 bytes or more for an unknown class.
        GTU_REQUIRE(strName.size() <= st_MaxClassNameLength, "class name longer than 255 bytes");
        // Only the low 16 bits of the schema are stored: 0x8000003C goes out as 0x003C, and Load
        // returns it without the high bit.
        ar << static_cast<uint16_t>(ar.GetSchemaForTarget(this) & 0xFFFFu) << static_cast<uint16_t>(strName.size());
        ar.Write(strName.data(), strName.size());
    GTU_TRY_END
}

GtmRuntimeClass* GtmRuntimeClass::Load(GtmArchive& ar, uint32_t& nSchema)
{
    GTU_TRY_BEGIN("GtmRuntimeClass::Load")
        uint16_t nStoredSchema = 0;
        uint16_t nLength = 0;
        ar >> nStoredSchema >> nLength;
        // Set before the name is examined, so the caller has the stored schema even when the class
        // turns out to be unknown.
        nSchema = nStoredSchema;
        // Room for the longest accepted name, 255 bytes, and its terminator; the same buffer takes
        // the discarded pieces of a longer name.
        char acName[256];
        if (nLength > st_MaxClassNameLength) {
            // Mended: the announced name is passed over, so the records after it stay in step.
            for (size_t nLeft = nLength; nLeft > 0;) {
                // A length of 600 is passed over in steps of 256, 256 and 88. A short read ends
                // the loop early, and the result is null either way.
                const size_t nStep = std::min(nLeft, sizeof acName);
                if (ar.Read(acName, nStep) != nStep) break;
                nLeft -= nStep;
            }
            return nullptr;
        }
        if (ar.Read(acName, nLength) != nLength) return nullptr;
        // The stream holds no terminator, so it is added before the buffer is used as a C string.
        acName[nLength] = '\0';
        // A name with a NUL inside is no class name.
        if (std::strlen(acName) != nLength) return nullptr;
        return GtmRuntimeClassList::GetInstance().FindByName(acName);
    GTU_TRY_END
}

} // namespace gtl
