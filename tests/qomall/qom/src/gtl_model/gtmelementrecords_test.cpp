// The runtime-class records of the element model: the 41 class tags, their bases, create
// functions, sizes, schema and library, in the fixed order of registration; creation by runtime
// class and the kind-of relation along the bases.
#include "qomall/qom/src/gtl_model/gtmannotationwrapper.h"
#include "qomall/qom/src/gtl_model/gtmassyelement.h"
#include "qomall/qom/src/gtl_model/gtmattribute.h"
#include "qomall/qom/src/gtl_model/gtmbrepcurve.h"
#include "qomall/qom/src/gtl_model/gtmbrepedge.h"
#include "qomall/qom/src/gtl_model/gtmbrepface.h"
#include "qomall/qom/src/gtl_model/gtmbreploop.h"
#include "qomall/qom/src/gtl_model/gtmbreppoint.h"
#include "qomall/qom/src/gtl_model/gtmbrepshell.h"
#include "qomall/qom/src/gtl_model/gtmbrepsurface.h"
#include "qomall/qom/src/gtl_model/gtmbreptedge.h"
#include "qomall/qom/src/gtl_model/gtmbreptface.h"
#include "qomall/qom/src/gtl_model/gtmbreptsurface.h"
#include "qomall/qom/src/gtl_model/gtmbreptvertex.h"
#include "qomall/qom/src/gtl_model/gtmbrepuvgeom.h"
#include "qomall/qom/src/gtl_model/gtmbrepvertex.h"
#include "qomall/qom/src/gtl_model/gtmbrepvolume.h"
#include "qomall/qom/src/gtl_model/gtmcomponent.h"
#include "qomall/qom/src/gtl_model/gtmcomponentscope.h"
#include "qomall/qom/src/gtl_model/gtmcomprep.h"
#include "qomall/qom/src/gtl_model/gtmcomprepchildelement.h"
#include "qomall/qom/src/gtl_model/gtmcomprepequality.h"
#include "qomall/qom/src/gtl_model/gtmcomprepscope.h"
#include "qomall/qom/src/gtl_model/gtmelement.h"
#include "qomall/qom/src/gtl_model/gtmelementalias.h"
#include "qomall/qom/src/gtl_model/gtmelementowner.h"
#include "qomall/qom/src/gtl_model/gtmelementownerscope.h"
#include "qomall/qom/src/gtl_model/gtmelementwrapper.h"
#include "qomall/qom/src/gtl_model/gtmimportedelement.h"
#include "qomall/qom/src/gtl_model/gtmimportedelementbase.h"
#include "qomall/qom/src/gtl_model/gtmmodel.h"
#include "qomall/qom/src/gtl_model/gtmmultipoint.h"
#include "qomall/qom/src/gtl_model/gtmmultipolyline.h"
#include "qomall/qom/src/gtl_model/gtmobjectwrapper.h"
#include "qomall/qom/src/gtl_model/gtmoccinst.h"
#include "qomall/qom/src/gtl_model/gtmocctree.h"
#include "qomall/qom/src/gtl_model/gtmocctreescope.h"
#include "qomall/qom/src/gtl_model/gtmoccurrence.h"
#include "qomall/qom/src/gtl_model/gtmpolygonface.h"
#include "qomall/qom/src/gtl_model/gtmpolygonvolume.h"
#include "qomall/qom/src/gtl_model/gtmtrianglesetsection.h"
#include "qomall/qom/src/gtl_model/gtmruntimeclasslist.h"
#include "qomall/qom/src/gtl_model/gtxcreateobject.h"

#include "fixtures/modelsessiondouble.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

using namespace gtl;

namespace {

// Compares the process-wide list of runtime classes with one hand-kept table whose rows drive the
// checks of record data, ids, list order and creation. Row order matters as much as row content:
// the position gives the class id, and the reversed table gives the order of GetAll. GtmObject and
// GtmObjectBase have no row and are checked apart. Adding, removing or moving a registered class
// therefore means changing the table and the literal counts together. The last two tests go on to
// live objects, showing that creation and kind-of tests agree with the records.
struct RecordRow {
    const char* tag;
    // Name of the direct base only; longer chains come from following the rows, as from
    // GtmBrepFace to GtmCompRepChildElement to GtmElement.
    const char* base;
    // False for the five classes that serve only as bases here, such as GtmElement and
    // GtmElementOwner; creating one by its record must throw.
    bool creatable;
    // Taken with sizeof, so it follows the class layout of the build and needs no upkeep when a
    // member is added.
    size_t size;
};

// The element model's classes in the order their records are built and registered.
const RecordRow kRecords[] = {
    {"GtmTriangleSetSection", "GtmElement", true, sizeof(GtmTriangleSetSection)},
    {"GtmElementWrapper", "GtmElement", true, sizeof(GtmElementWrapper)},
    {"GtmObjectWrapper", "GtmObject", true, sizeof(GtmObjectWrapper)},
    {"GtmAnnotationWrapper", "GtmElement", true, sizeof(GtmAnnotationWrapper)},
    {"GtmElementAlias", "GtmObject", true, sizeof(GtmElementAlias)},
    {"GtmElement", "GtmObject", false, sizeof(GtmElement)},
    {"GtmModel", "GtmObject", true, sizeof(GtmModel)},
    {"GtmPolygonVolume", "GtmCompRepChildElement", true, sizeof(GtmPolygonVolume)},
    {"GtmElementOwnerScope", "GtmObject", false, sizeof(GtmElementOwnerScope)},
    {"GtmImportedElementBase", "GtmElement", false, sizeof(GtmImportedElementBase)},
    {"GtmAttribute", "GtmElement", true, sizeof(GtmAttribute)},
    {"GtmElementOwner", "GtmElement", false, sizeof(GtmElementOwner)},
    {"GtmComponentScope", "GtmElementOwnerScope", true, sizeof(GtmComponentScope)},
    {"GtmComponent", "GtmElementOwner", true, sizeof(GtmComponent)},
    {"GtmCompRep", "GtmElementOwner", true, sizeof(GtmCompRep)},
    {"GtmOccTreeScope", "GtmElementOwnerScope", true, sizeof(GtmOccTreeScope)},
    {"GtmOccTree", "GtmElementOwner", true, sizeof(GtmOccTree)},
    {"GtmOccurrence", "GtmElement", true, sizeof(GtmOccurrence)},
    {"GtmCompRepChildElement", "GtmElement", false, sizeof(GtmCompRepChildElement)},
    {"GtmPolygonFace", "GtmElement", true, sizeof(GtmPolygonFace)},
    {"GtmImportedElement", "GtmImportedElementBase", true, sizeof(GtmImportedElement)},
    {"GtmAssyElement", "GtmImportedElementBase", true, sizeof(GtmAssyElement)},
    {"GtmCompRepScope", "GtmElementOwnerScope", true, sizeof(GtmCompRepScope)},
    {"GtmCompRepEquality", "GtmObject", true, sizeof(GtmCompRepEquality)},
    {"GtmMultiPolyline", "GtmCompRepChildElement", true, sizeof(GtmMultiPolyline)},
    {"GtmOccInst", "GtmElement", true, sizeof(GtmOccInst)},
    {"GtmMultiPoint", "GtmCompRepChildElement", true, sizeof(GtmMultiPoint)},
    {"GtmBrepVolume", "GtmCompRepChildElement", true, sizeof(GtmBrepVolume)},
    {"GtmBrepShell", "GtmElement", true, sizeof(GtmBrepShell)},
    {"GtmBrepTFace", "GtmElement", true, sizeof(GtmBrepTFace)},
    {"GtmBrepFace", "GtmCompRepChildElement", true, sizeof(GtmBrepFace)},
    {"GtmBrepTSurface", "GtmCompRepChildElement", true, sizeof(GtmBrepTSurface)},
    {"GtmBrepTEdge", "GtmElement", true, sizeof(GtmBrepTEdge)},
    {"GtmBrepLoop", "GtmElement", true, sizeof(GtmBrepLoop)},
    {"GtmBrepEdge", "GtmCompRepChildElement", true, sizeof(GtmBrepEdge)},
    {"GtmBrepVertex", "GtmCompRepChildElement", true, sizeof(GtmBrepVertex)},
    {"GtmBrepTVertex", "GtmElement", true, sizeof(GtmBrepTVertex)},
    {"GtmBrepSurface", "GtmElement", true, sizeof(GtmBrepSurface)},
    {"GtmBrepUVGeom", "GtmElement", true, sizeof(GtmBrepUVGeom)},
    {"GtmBrepCurve", "GtmElement", true, sizeof(GtmBrepCurve)},
    {"GtmBrepPoint", "GtmElement", true, sizeof(GtmBrepPoint)},
};

TEST(GtmElementRecords, FortyOneRecordsWithTheirTagsBasesSchemaAndLibrary)
{
    // Ties the literal in the test's name to the table, so a row added or lost shows up before the
    // records are compared.
    ASSERT_EQ(std::size(kRecords), 41u);
    const std::vector<GtmRuntimeClass*> all = GtmRuntimeClassList::GetInstance().GetAll();
    for (const RecordRow& row : kRecords) {
        SCOPED_TRACE(row.tag);
        size_t found = 0;
        // Adds 1 for each record with this name. A lookup by name returns one record and would
        // hide a class registered twice; the count must be exactly 1.
        for (const GtmRuntimeClass* pClass : all) found += std::string(pClass->m_lpszClassName) == row.tag;
        EXPECT_EQ(found, 1u);
        const GtmRuntimeClass* pClass = GtmRuntimeClassList::GetInstance().FindByName(row.tag);
        // An assertion that ends the test, because the lines below dereference the record. A
        // missing class thus also leaves the later rows unchecked.
        ASSERT_NE(pClass, nullptr);
        // The schema, library name and library version are the same for the whole table, which is
        // why they are literals here and not columns.
        EXPECT_EQ(pClass->m_nSchema, 0x8000003Cu);
        EXPECT_EQ(pClass->m_strLibName, "GTL");
        EXPECT_EQ(pClass->m_nLibVersion, 2u);
        EXPECT_EQ(pClass->m_nObjectSize, row.size);
        EXPECT_EQ(pClass->IsCreatable(), row.creatable);
        // Ends the test on a missing base, since the next line reads the base's name. Each row has
        // one, because the two core classes at the top of the chain are not in the table.
        ASSERT_NE(pClass->GetBaseClass(), nullptr);
        EXPECT_STREQ(pClass->GetBaseClass()->m_lpszClassName, row.base);
        // Each record is its own root concrete class, and that includes the rows that can't be
        // created.
        EXPECT_EQ(pClass->GetRootConcreteClass(), pClass);
    }
}

TEST(GtmElementRecords, RegisteredInTheFixedOrderAfterTheObjectCore)
{
    // The object base and the object take ids 1 and 2; the element model follows in table order.
    for (size_t i = 0; i < std::size(kRecords); ++i) {
        SCOPED_TRACE(kRecords[i].tag);
        // Row 0, GtmTriangleSetSection, has id 3 and row 40, GtmBrepPoint, has id 43. Moving one
        // class in the registration order shifts the ids of the classes between its old and new
        // place.
        EXPECT_EQ(GtmRuntimeClassList::GetInstance().FindByName(kRecords[i].tag)->m_nClassID, 3 + i);
    }
    // The list holds the newest first: the element model's records, last one first, then the core.
    const std::vector<GtmRuntimeClass*> all = GtmRuntimeClassList::GetInstance().GetAll();
    // 41 table rows plus the two core classes. It ends the test on a mismatch because the fixed
    // positions up to 42 are read below. The list is shared by the whole process, so a further
    // class registered before this test runs would break the count.
    ASSERT_EQ(all.size(), 43u);
    // The table is read backwards: entry 0 is row 40, GtmBrepPoint, and entry 40 is row 0,
    // GtmTriangleSetSection.
    for (size_t i = 0; i < std::size(kRecords); ++i)
        EXPECT_STREQ(all[i]->m_lpszClassName, kRecords[std::size(kRecords) - 1 - i].tag);
    // The core classes were registered before the table's classes, so they stand at the end, with
    // the one that has id 1 last.
    EXPECT_STREQ(all[41]->m_lpszClassName, "GtmObject");
    EXPECT_STREQ(all[42]->m_lpszClassName, "GtmObjectBase");
}

TEST(GtmElementRecords, CreationByRuntimeClass)
{
    kerneltest::ElementFamily family;
    for (const RecordRow& row : kRecords) {
        SCOPED_TRACE(row.tag);
        const GtmRuntimeClass* pClass = GtmRuntimeClassList::GetInstance().FindByName(row.tag);
        // A record that is not creatable must raise an error; returning a null pointer would not
        // pass. The loop then moves on, as there is no object to examine.
        if (!row.creatable) {
            EXPECT_THROW(GtxCreateObjectByRuntimeClass(family.get(), pClass), GtuRuntimeError);
            continue;
        }
        // The result is typed as the common base GtmObject, so the real class is known only
        // through the object's own runtime class.
        const GtmSmartPtr<GtmObject> pzObject = GtxCreateObjectByRuntimeClass(family.get(), pClass);
        ASSERT_FALSE(pzObject.IsNull());
        // Compares record addresses, not names. A record wired to another class's create function
        // would still yield a valid object, but it would fail here.
        EXPECT_EQ(pzObject->GetRuntimeClass(), pClass);
        // Holds for each creatable row, because the base names in the table all lead up to
        // GtmObject.
        EXPECT_TRUE(pzObject->IsKindOf(GtmObject::GetRuntimeClassStatic()));
        // The object has to belong to the family it was created with, not merely exist.
        EXPECT_EQ(pzObject->GetObjectFamily(), family.get());
    }
}

TEST(GtmElementRecords, KindOfFollowsTheBases)
{
    kerneltest::ElementFamily family;
    // These four smart pointers must outlive the table below, whose rows keep only raw pointers to
    // the objects.
    const auto face = GtxCreateObject<GtmBrepFace>(family.get());
    const auto shell = GtxCreateObject<GtmBrepShell>(family.get());
    const auto occurrence = GtxCreateObject<GtmOccurrence>(family.get());
    const auto component = GtxCreateObject<GtmComponent>(family.get());
    struct Row {
        const char* name;
        // Held as the common base, so IsKindOf gets no help from the static type and has to rely
        // on the object's record.
        const GtmObject* object;
        const GtmRuntimeClass* kind;
        bool expected;
    };
    // The face is tested one, two and three steps up its chain. The shell derives directly from
    // GtmElement, so it shares that base with the face but not GtmCompRepChildElement. The
    // component and its scope are separate branches: the owner is an element, while the scope
    // derives from GtmObject.
    const Row rows[] = {
        {"face is a child element", face.Get(), GtmCompRepChildElement::GetRuntimeClassStatic(), true},
        {"face is an element", face.Get(), GtmElement::GetRuntimeClassStatic(), true},
        {"face is an object", face.Get(), GtmObject::GetRuntimeClassStatic(), true},
        {"shell is no child element", shell.Get(), GtmCompRepChildElement::GetRuntimeClassStatic(), false},
        {"shell is an element", shell.Get(), GtmElement::GetRuntimeClassStatic(), true},
        {"occurrence is no element owner", occurrence.Get(), GtmElementOwner::GetRuntimeClassStatic(), false},
        {"component is an element owner", component.Get(), GtmElementOwner::GetRuntimeClassStatic(), true},
        {"component is no scope", component.Get(), GtmElementOwnerScope::GetRuntimeClassStatic(), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.object->IsKindOf(row.kind), row.expected);
    }
    // GtxDynamicCast has to give the same answers as IsKindOf: the face converts to a base two
    // steps up.
    EXPECT_NE(GtxDynamicCast<GtmElement>(face.Get()), nullptr);
    // A cast to a class outside the object's chain gives null and raises nothing, so callers have
    // to check the result.
    EXPECT_EQ(GtxDynamicCast<GtmCompRepChildElement>(shell.Get()), nullptr);
}

} // namespace
