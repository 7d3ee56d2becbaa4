// The runtime-class record of a class of the kernel's object model.
//
// Every model class has exactly one record: its name (the identifier written into archives),
// size, schema (bit 31 set: versionable; low bits the schema number; 0xFFFF: may not be written
// or read as an object), create function (none for abstract classes), base class, root concrete
// class, library ("GTL", version 2) and a process-wide class id taken when the record is built.
//
// A class declares its record with one line in its header and defines it with one line in its
// source; the record is registered by one line in the explicit list of gtmruntimeclassregistry.cpp,
// so ids and the list order are the same in every build:
//
//   class GtmFoo : public GtmObject { GTM_DECLARE_SERIAL(GtmFoo) ... };   // creatable
//   GTM_IMPLEMENT_SERIAL(GtmFoo, GtmObject)                               // in gtmfoo.cpp, in namespace gtl
//   GTM_DECLARE_DYNAMIC / GTM_IMPLEMENT_DYNAMIC                           // abstract: no create
#pragma once

#include "qomall/qom/src/gtl_model/gtmlibinfotable.h"
#include "qomall/qom/src/gtl_model/gtmlinkedlist.h"

#include <cstdint>
#include <string>

namespace gtl {

class GtmArchive;
class GtmObjectBase;
class GtmRuntimeClassList;
struct GtmRuntimeClass;

using GtmCreateObjectFunction = GtmObjectBase* (*)();
using GtmGetRuntimeClassFunction = GtmRuntimeClass* (*)();
using GtmSchemaForTargetFunction = uint32_t (*)(const GtmLibInfoTable&);

using GtmRuntimeClassNode = GtmLinkedListNode<GtmRuntimeClassList, GtmRuntimeClass, GtmLinkedListNullObserver, 0>;

constexpr uint32_t GTM_SCHEMA_VERSIONABLE = 0x80000000u;
constexpr uint32_t GTM_SCHEMA_NOT_SERIALIZABLE = 0xFFFFu;

// "GTL": the library of every class of this system.
std::string GtxGetLibName();
// 2: the library version every class registers with.
uint32_t GtxGetLibVersion();
// 0x8000003C: versionable, schema 60.
uint32_t GtxGetLatestSchema();
// The schema for a target library-version table: 0x80000029 (schema 41) when "GTL" is below 2,
// else the latest. Raises GtuRuntimeError "cit != zLibInfoTable.end()" without a "GTL" entry.
uint32_t GtxGetSchemaFromLibInfoTable(const GtmLibInfoTable& zLibInfoTable);
// The next process-wide class id (the first is 1).
uint32_t GtxNextRuntimeClassId();
// Debug trace hook with printf-style arguments: prints nothing in this system.
void GtxTrace(const char* acFormat, ...);

struct GtmRuntimeClass : private GtmRuntimeClassNode {
    // Stores the fields and takes the next class id. Records registered by the explicit list
    // always take the first ids, whatever is built first.
    GtmRuntimeClass(const char* acClassName, uint32_t nObjectSize, uint32_t nSchema, std::string strLibName,
                    uint32_t nLibVersion, GtmSchemaForTargetFunction pfnGetSchemaForTarget,
                    GtmCreateObjectFunction pfnCreateObject, GtmGetRuntimeClassFunction pfnGetBaseClass,
                    GtmGetRuntimeClassFunction pfnGetRootConcreteClass);
    // Leaves the list when linked.
    ~GtmRuntimeClass() override = default;

    // True when this record or one reached through the base classes is pBaseClass.
    bool IsDerivedFrom(const GtmRuntimeClass* pBaseClass) const;
    // A new instance; null (nothing raised) without a create function or when it throws.
    GtmObjectBase* CreateObject() const;
    // The class under which instances are recorded in archives. Raises GtuRuntimeError
    // "m_pfnGetRootConcreteClass != NULL" / "pzRuntimeClass != NULL".
    GtmRuntimeClass* GetRootConcreteClass() const;
    void GetClassName(std::string& strName) const { strName = m_lpszClassName; }
    // The name written into archives: the class's own name.
    void GetSerializeClassName(std::string& strName) const;
    // The base class's record; null for the root.
    GtmRuntimeClass* GetBaseClass() const { return m_pfnGetBaseClass ? m_pfnGetBaseClass() : nullptr; }
    bool IsCreatable() const { return m_pfnCreateObject != nullptr; }
    bool IsSerializable() const { return m_nSchema != GTM_SCHEMA_NOT_SERIALIZABLE; }

    // Writes the class record: schema (low 16 bits of the archive's schema for this class) and
    // name length as u16 (compact when on), then the name bytes.
    void Store(GtmArchive& ar) const;
    // Reads a class record; nSchema receives the stored schema. Returns the registered class of
    // that name, or null for an unknown name, a length of 256 or more, or a short name.
    static GtmRuntimeClass* Load(GtmArchive& ar, uint32_t& nSchema);

    const char* m_lpszClassName;
    uint32_t m_nObjectSize;
    uint32_t m_nSchema;
    GtmCreateObjectFunction m_pfnCreateObject;
    GtmGetRuntimeClassFunction m_pfnGetBaseClass;
    GtmGetRuntimeClassFunction m_pfnGetRootConcreteClass;
    std::string m_strLibName;
    uint32_t m_nLibVersion;
    GtmSchemaForTargetFunction m_pfnGetSchemaForTarget;
    uint32_t m_nClassID;

private:
    friend class GtmRuntimeClassList;
    friend class GtmLinkedList<GtmRuntimeClassList, GtmRuntimeClass, GtmLinkedListNullObserver, 0>;
};

} // namespace gtl

// Declarations of a class's record (inside the class body).
#define GTM_DECLARE_DYNAMIC(ClassName)                                                                                 \
public:                                                                                                                \
    static ::gtl::GtmRuntimeClass* GetRuntimeClassStatic();                                                            \
    ::gtl::GtmRuntimeClass* GetRuntimeClass() const override;                                                          \
    static void RegisterRuntimeClass(::gtl::GtmRuntimeClassList& zList);                                               \
                                                                                                                       \
private:                                                                                                               \
    static ::gtl::GtmRuntimeClass& RuntimeClassRecord();                                                               \
                                                                                                                       \
public:

#define GTM_DECLARE_SERIAL(ClassName)                                                                                  \
    GTM_DECLARE_DYNAMIC(ClassName)                                                                                     \
    static ::gtl::GtmObjectBase* CreateInstance();

// Definitions (in the class's source file, inside the class's namespace, with the bare class name).
#define GTM_IMPLEMENT_RUNTIME_CLASS(ClassName, BaseName, nSchema, pfnCreate)                                           \
    ::gtl::GtmRuntimeClass& ClassName::RuntimeClassRecord()                                                            \
    {                                                                                                                  \
        static ::gtl::GtmRuntimeClass s_record(#ClassName, sizeof(ClassName), (nSchema), ::gtl::GtxGetLibName(),       \
                                               ::gtl::GtxGetLibVersion(), &::gtl::GtxGetSchemaFromLibInfoTable,        \
                                               (pfnCreate), &BaseName::GetRuntimeClassStatic,                          \
                                               &ClassName::GetRuntimeClassStatic);                                     \
        return s_record;                                                                                               \
    }                                                                                                                  \
    ::gtl::GtmRuntimeClass* ClassName::GetRuntimeClassStatic()                                                         \
    {                                                                                                                  \
        ::gtl::GtxEnsureRuntimeClassesRegistered();                                                                    \
        return &RuntimeClassRecord();                                                                                  \
    }                                                                                                                  \
    ::gtl::GtmRuntimeClass* ClassName::GetRuntimeClass() const                                                         \
    {                                                                                                                  \
        return GetRuntimeClassStatic();                                                                                \
    }                                                                                                                  \
    void ClassName::RegisterRuntimeClass(::gtl::GtmRuntimeClassList& zList)                                            \
    {                                                                                                                  \
        ::gtl::GtmClassInit(&RuntimeClassRecord(), zList);                                                             \
    }

#define GTM_IMPLEMENT_DYNAMIC(ClassName, BaseName)                                                                     \
    GTM_IMPLEMENT_RUNTIME_CLASS(ClassName, BaseName, ::gtl::GtxGetLatestSchema(), nullptr)

#define GTM_IMPLEMENT_SERIAL(ClassName, BaseName)                                                                      \
    GTM_IMPLEMENT_RUNTIME_CLASS(ClassName, BaseName, ::gtl::GtxGetLatestSchema(), &ClassName::CreateInstance)          \
    ::gtl::GtmObjectBase* ClassName::CreateInstance()                                                                  \
    {                                                                                                                  \
        return new ClassName;                                                                                          \
    }
