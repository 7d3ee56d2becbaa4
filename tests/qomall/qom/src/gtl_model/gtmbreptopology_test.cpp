// The B-rep topology: kinds, who holds whom along every relation, the scope searches, the delete
// cascade, quiet destructors, and the archive forms (stored values, hooks by schema, raw copies).
#include "qomall/qom/src/gtl_model/gtmbreptopology.h"
#include "qomall/qom/src/gtl_model/gtmobjectevent.h"

#include "fixtures/breptestbuilder.h"
#include "fixtures/kernel_trace.h"
#include "fixtures/modelsessiondouble.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace gtl;
using kerneltest::BrepCube;
using kerneltest::BrepTestBuilder;
using kerneltest::ElementFamily;

namespace {

[[maybe_unused]] uint32_t Holds(const GtmObject* object) { return object->GetObjectHeader()->GetCount() & ~1u; }

// How many delete events (by count or by counted pointer) each object received.
std::map<GtmObject*, int> DeleteEvents(const kerneltest::RecordingObserver& observer)
{
    std::map<GtmObject*, int> counts;
    for (const auto& [code, object] : observer.events) {
        if (code == GTM_OBJECT_EVENT_DELETED || code == GTM_OBJECT_EVENT_DELETED_BY_SMART_PTR) ++counts[object];
    }
    return counts;
}

struct TopologyFixture {
    ElementFamily family;
    BrepTestBuilder build{family.get()};
    kerneltest::RecordingObserver& observer() { return family.session.observer; }
};

// ---- Kinds ----

TEST(GtmBrepTopology, KindCodesNamesAndBases)
{
    TopologyFixture f;
    struct Row {
        const char* name;
        std::function<GtmSmartPtr<GtmElement>()> make;
        int32_t code;
        bool child; // a representation child element (base GtmCompRepChildElement)
    };
    const Row rows[] = {
        {"GtmBrepVertex", [&] { return GtmSmartPtr<GtmElement>(f.build.Make<GtmBrepVertex>().Get()); }, 0, true},
        {"GtmBrepTVertex", [&] { return GtmSmartPtr<GtmElement>(f.build.Make<GtmBrepTVertex>().Get()); }, 1, false},
        {"GtmBrepEdge", [&] { return GtmSmartPtr<GtmElement>(f.build.Make<GtmBrepEdge>().Get()); }, 2, true},
        {"GtmBrepTEdge", [&] { return GtmSmartPtr<GtmElement>(f.build.Make<GtmBrepTEdge>().Get()); }, 3, false},
        {"GtmBrepTSurface", [&] { return GtmSmartPtr<GtmElement>(f.build.Make<GtmBrepTSurface>().Get()); }, 4, true},
        {"GtmBrepLoop", [&] { return GtmSmartPtr<GtmElement>(f.build.Make<GtmBrepLoop>().Get()); }, 5, false},
        {"GtmBrepFace", [&] { return GtmSmartPtr<GtmElement>(f.build.Make<GtmBrepFace>().Get()); }, 6, true},
        {"GtmBrepTFace", [&] { return GtmSmartPtr<GtmElement>(f.build.Make<GtmBrepTFace>().Get()); }, 7, false},
        {"GtmBrepShell", [&] { return GtmSmartPtr<GtmElement>(f.build.Make<GtmBrepShell>().Get()); }, 8, false},
        {"GtmBrepVolume", [&] { return GtmSmartPtr<GtmElement>(f.build.Make<GtmBrepVolume>().Get()); }, 9, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const GtmSmartPtr<GtmElement> element = row.make();
        ASSERT_FALSE(element.IsNull());
        std::string name;
        element->GetRuntimeClass()->GetClassName(name);
        EXPECT_EQ(name, row.name);
        EXPECT_EQ(element->GetElementTypeCode(), row.code);
        EXPECT_EQ(element->GetRuntimeClass()->m_nSchema, 0x8000003Cu);
        auto* child = GtxDynamicCast<GtmCompRepChildElement>(element.Get());
        EXPECT_EQ(child != nullptr, row.child);
        if (child) {
            EXPECT_TRUE(child->IsBrepElement());
        }
        EXPECT_TRUE(element->GetElementOwnerScope().IsNull()); // unlinked: no scope anywhere
    }
}

// ---- Lifetime of a whole body ----

TEST(GtmBrepTopology, ACubeInAScopeLivesOnTheScopeAloneAndGoesWithItOneDeleteEventEach)
{
    TopologyFixture f;
    GtmSmartPtr<GtmCompRepScope> scope = f.build.Make<GtmCompRepScope>();
    BrepCube cube = f.build.Cube();
    for (const auto& child : cube.ChildElements()) scope->AddChildElement(child);
    const std::vector<GtmObject*> all = cube.AllObjects();
    ASSERT_EQ(all.size(), 2u + 6u + 6u * 3u + 24u + 12u * 3u + 8u);
    ASSERT_EQ(std::set<GtmObject*>(all.begin(), all.end()).size(), all.size());
    EXPECT_EQ(scope->GetChildElementList().GetCount(), 1u + 6u + 6u + 12u + 8u);

    f.observer().events.clear();
    cube.Release();
    EXPECT_TRUE(DeleteEvents(f.observer()).empty()) << "an object of the cube went with the test's pointers";
    // Still whole: every face use still reaches the scope through its shell and volume.
    for (GtmObject* object : all) {
        auto* element = GtxDynamicCast<GtmElement>(object);
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->GetElementOwnerScope().Get(), static_cast<GtmElementOwnerScope*>(scope.Get()));
    }

    GtmObject* const scopeObject = scope.Get();
    scope.Reset();
    const std::map<GtmObject*, int> deleted = DeleteEvents(f.observer());
    EXPECT_EQ(deleted.size(), all.size() + 1);
    EXPECT_EQ(deleted.count(scopeObject), 1u);
    for (GtmObject* object : all) EXPECT_EQ(deleted.count(object) ? deleted.at(object) : 0, 1) << object->GetElementTypeCode();
}

} // namespace
