// Whole-model archives whose load is refused after it made objects that hold each other (counted
// pointers, holding relations, one-to-one hooks that hold their partners): the load raises the
// archive's exception and deletes everything it created. Under LeakSanitizer (the sanitizer build)
// a header or object left behind fails the program; here the session's events count what the
// load created and what it deleted.
//
// tests/fixtures/wholemodel/ holds stored whole models that fuzzing changed:
//   instance-paired-with-edge.bin: the compact whole model with one byte of a hook reference near
//     its end changed (3 to 2), which paired an occurrence instance's child hook with a B-rep
//     edge's hook: both hold their partners, so the load used to succeed and leave the two
//     holding each other after the model was deleted;
//   refused-half-way.bin: that stream cut 5 bytes before its end, which used to be refused at
//     its end (end of file) with everything made and linked, and left it all behind. Both are
//     now refused when the pairing is read.
#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_model/gtmarchiveexception.h"
#include "qomall/qom/src/gtl_model/gtmbrepedge.h"
#include "qomall/qom/src/gtl_model/gtmbreptedge.h"
#include "qomall/qom/src/gtl_model/gtmbreptsurface.h"
#include "qomall/qom/src/gtl_model/gtmbrepvertex.h"
#include "qomall/qom/src/gtl_model/gtmcomprepchildelement.h"
#include "qomall/qom/src/gtl_model/gtmmodel.h"
#include "qomall/qom/src/gtl_model/gtmoccinst.h"

#include "fixtures/wholemodel.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

using namespace gtl;
using archivetest::Bytes;
using kerneltest::WholeModelFixture;

namespace {

Bytes FixtureBytes(const std::string& name)
{
    std::ifstream in(std::string(VARNOX_FIXTURES) + "/wholemodel/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Loads the bytes into a fresh fixture: the cause of the archive exception the load must raise
// (-1: another kernel exception, -2: none), and the objects it created less those it deleted.
struct Refusal {
    int32_t cause = -2;
    long long leftOver = 0;
};

Refusal LoadRefused(const Bytes& bytes)
{
    Refusal refusal;
    WholeModelFixture reader;
    const auto& observer = reader.family.session.observer;
    const long long aliveBefore = observer.Alive();
    try {
        const GtmSmartPtr<GtmModel> model = kerneltest::LoadWholeModel(reader, bytes);
        if (!model.IsNull()) kerneltest::DeleteWholeModelContent(model);
    } catch (const GtmArchiveException& e) {
        refusal.cause = e.GetCause();
    } catch (const GtuException&) {
        refusal.cause = -1;
    }
    refusal.leftOver = observer.Alive() - aliveBefore;
    return refusal;
}

TEST(GtmArchiveRefusedLoad, WholeModelsChangedByFuzzingAreRefusedAndLeaveNothing)
{
    struct Row {
        const char* file;
        int32_t cause;
    };
    const Row rows[] = {
        {"instance-paired-with-edge.bin", GTM_ARCHIVE_BAD_CLASS},
        {"refused-half-way.bin", GTM_ARCHIVE_BAD_CLASS},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        const Bytes bytes = FixtureBytes(row.file);
        ASSERT_GT(bytes.size(), 1000u);
        const Refusal refusal = LoadRefused(bytes);
        EXPECT_EQ(refusal.cause, row.cause);
        EXPECT_EQ(refusal.leftOver, 0);
    }
}

// A one-to-one hook and its partner in the model.
struct Link {
    const void* hook = nullptr;
    const void* partner = nullptr;
};

Link LinkOf(GtmRUH1To1& hook)
{
    return {&hook, hook.GetPair()};
}

// The first paired hook of each kind the rows twist, found in the whole model.
struct Links {
    Link instanceChild, edgeCurve, edgeStart, vertexPoint, faceSurface;
};

Links LinksOf(GtmModel& model)
{
    Links links;
    const auto take = [](Link& link, GtmRUH1To1& hook) {
        if (!link.hook && hook.IsPaired()) link = LinkOf(hook);
    };
    std::vector<GtmSmartPtr<GtmComponent>> components;
    model.GetAllComponent(components);
    for (const auto& component : components) {
        const auto scope = component->GetComponentScope();
        for (auto* tree : kerneltest::MembersOf<GtmOccTree>(scope->GetOccTreeList()))
            for (auto* instance : kerneltest::MembersOf<GtmOccInst>(tree->GetOccTreeScope()->GetOccInstList()))
                take(links.instanceChild, instance->GetChildOccurrenceRUH());
        for (auto* rep : kerneltest::MembersOf<GtmCompRep>(scope->GetCompRepList())) {
            for (auto* child :
                 kerneltest::MembersOf<GtmCompRepChildElement>(rep->GetCompRepScope()->GetChildElementList())) {
                if (auto* edge = GtxDynamicCast<GtmBrepEdge>(child)) {
                    take(links.edgeCurve, edge->GetCurveRUH());
                    take(links.edgeStart, edge->GetStartTVertexRUH());
                }
                if (auto* vertex = GtxDynamicCast<GtmBrepVertex>(child)) take(links.vertexPoint, vertex->GetPointRUH());
                if (auto* face = GtxDynamicCast<GtmBrepTSurface>(child)) take(links.faceSurface, face->GetSurfaceRUH());
            }
        }
    }
    return links;
}

// Mended: a loaded archive pairs one-to-one hooks by their kind only, so a stream could pair hooks
// of two classes that hold their partners: the load succeeded and the two objects held each other
// for ever (no deletion of the model reaches them as what they are). Each such pairing is refused
// with the archive's exception, and nothing the load made is left.
TEST(GtmArchiveRefusedLoad, OneToOneHooksPairedAcrossClassesAreRefusedAndLeaveNothing)
{
    WholeModelFixture f;
    kerneltest::BuildWholeModel(f);
    const Links links = LinksOf(*f.model);
    struct Row {
        const char* name;
        Link a, b;
    };
    const Row rows[] = {
        {"occurrence instance's child with an edge's curve", links.instanceChild, links.edgeCurve},
        {"edge's start with a vertex's point", links.edgeStart, links.vertexPoint},
        {"surface of a face with an edge's curve", links.faceSurface, links.edgeCurve},
        {"occurrence instance's child with a vertex's point", links.instanceChild, links.vertexPoint},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(row.a.hook && row.b.hook) << "the whole model lacks the hooks";
        // Each hook written where the other one stands: a and b's partner, b and a's partner.
        const std::map<const void*, const void*> twisted = {{row.a.hook, row.b.hook},
                                                            {row.b.hook, row.a.hook},
                                                            {row.a.partner, row.b.partner},
                                                            {row.b.partner, row.a.partner}};
        for (const bool compact : {false, true}) {
            SCOPED_TRACE(compact ? "compact" : "standard");
            const Refusal refusal = LoadRefused(kerneltest::StoreWholeModel(f, f.model, 2, compact, twisted));
            EXPECT_EQ(refusal.cause, GTM_ARCHIVE_BAD_CLASS);
            EXPECT_EQ(refusal.leftOver, 0);
        }
    }
    kerneltest::DeleteWholeModelContent(f.model);
}

} // namespace
