// The top-down B-rep walk: the order of the hooks over a square face with its geometry, with the
// shared-once flag clear and set; a hook that stops the descent; a single geometry element; and
// the representation visitor's walk of a volume whose two faces share an edge.
#include "qomall/qom/src/gtl_model/gtmbrepvisitor.h"

#include "qomall/qom/src/gtl_model/gtmcomprepscope.h"
#include "qomall/qom/src/gtl_model/gtmcomprepvisitor.h"

#include "fixtures/brepsquarefaces.h"
#include "fixtures/kernel_trace.h"
#include "fixtures/modelsessiondouble.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace gtl;
using kerneltest::BrepBodyBuilder;
using kerneltest::BrepSquareFace;
using kerneltest::ElementFamily;
using Steps = std::vector<std::string>;

namespace {

// Records each hook as its kind and the element's id ("edge2"), "pre" and "post"; returns false
// for the one element given.
class RecordingBrepVisitor final : public GtmBrepVisitor {
public:
    explicit RecordingBrepVisitor(bool sharedOnce, const GtmElement* stopAt = nullptr) : m_stopAt(stopAt)
    {
        m_bVisitSharedOnce = sharedOnce;
    }
    void OnPreVisitUpToDown() override { steps.push_back("pre"); }
    void OnPostVisitUpToDown() override { steps.push_back("post"); }
    bool OnVisitVolume(const GtmSmartPtr<GtmBrepVolume>& p) override { return Step("volume", p.Get()); }
    bool OnVisitShell(const GtmSmartPtr<GtmBrepShell>& p) override { return Step("shell", p.Get()); }
    bool OnVisitTFace(const GtmSmartPtr<GtmBrepTFace>& p) override { return Step("tface", p.Get()); }
    bool OnVisitFace(const GtmSmartPtr<GtmBrepFace>& p) override { return Step("face", p.Get()); }
    bool OnVisitTSurface(const GtmSmartPtr<GtmBrepTSurface>& p) override { return Step("tsurface", p.Get()); }
    bool OnVisitSurface(const GtmSmartPtr<GtmBrepSurface>& p) override { return Step("surface", p.Get()) && false; }
    bool OnVisitLoop(const GtmSmartPtr<GtmBrepLoop>& p) override { return Step("loop", p.Get()); }
    bool OnVisitTEdge(const GtmSmartPtr<GtmBrepTEdge>& p) override { return Step("tedge", p.Get()); }
    bool OnVisitUVGeom(const GtmSmartPtr<GtmBrepUVGeom>& p) override
    {
        return Step("uv", p.Get()) && false;
    } // never stops the walk
    bool OnVisitEdge(const GtmSmartPtr<GtmBrepEdge>& p) override { return Step("edge", p.Get()); }
    bool OnVisitCurve(const GtmSmartPtr<GtmBrepCurve>& p) override { return Step("curve", p.Get()) && false; }
    bool OnVisitTVertex(const GtmSmartPtr<GtmBrepTVertex>& p) override { return Step("tvertex", p.Get()); }
    bool OnVisitVertex(const GtmSmartPtr<GtmBrepVertex>& p) override { return Step("vertex", p.Get()); }
    bool OnVisitPoint(const GtmSmartPtr<GtmBrepPoint>& p) override { return Step("point", p.Get()) && false; }
    Steps steps;

private:
    bool Step(const char* kind, const GtmElement* element)
    {
        steps.push_back(kind + std::to_string(element->GetElementId()));
        return element != m_stopAt;
    }
    const GtmElement* m_stopAt;
};

// Gives the square's topology ids that name each element in the recorded walk: face 1, edges 2, 5,
// 7, 9, vertices 3, 4, 6, 8, surface use 10 (what a fresh scope's numbering gives it).
void NameSquare(const BrepSquareFace& s)
{
    s.face->SetElementIdForQomInternalUse(1);
    const int edgeIds[4] = {2, 5, 7, 9};
    const int vertexIds[4] = {3, 4, 6, 8};
    for (int i = 0; i < 4; ++i) {
        s.edges[i]->SetElementIdForQomInternalUse(edgeIds[i]);
        s.vertices[i]->SetElementIdForQomInternalUse(vertexIds[i]);
    }
    s.tsurface->SetElementIdForQomInternalUse(10);
}

// One edge's walk: edge use, its UV geometry, the edge, its start vertex use (and vertex, point
// when walked from there), end likewise, its curve.
Steps EdgeSteps(int edge, int start, int end)
{
    Steps steps{"tedge-1", "uv-1", "edge" + std::to_string(edge), "tvertex-1"};
    if (start) steps.insert(steps.end(), {"vertex" + std::to_string(start), "point-1"});
    steps.push_back("tvertex-1");
    if (end) steps.insert(steps.end(), {"vertex" + std::to_string(end), "point-1"});
    steps.push_back("curve-1");
    return steps;
}

Steps SquareSteps(const std::vector<Steps>& edges)
{
    Steps steps{"pre", "face1", "loop-1"};
    for (const Steps& e : edges) steps.insert(steps.end(), e.begin(), e.end());
    steps.insert(steps.end(), {"tsurface10", "surface-1", "post"});
    return steps;
}

} // namespace

// Vertex i's first use is the start of edge i (vertex 0: of edge 0, whose end is vertex 1's first
// use). Shared once: each vertex from its first use only; clear: from each of its two uses.
TEST(GtmBrepVisitor, TheOrderOfTheWalkWithTheSharedOnceFlagSetAndClear)
{
    ElementFamily family;
    const BrepBodyBuilder build(family.get());
    const BrepSquareFace s = build.Square();
    NameSquare(s);
    const struct {
        const char* name;
        bool sharedOnce;
        Steps steps;
    } rows[] = {
        {"shared once", true,
         SquareSteps({EdgeSteps(2, 3, 4), EdgeSteps(5, 0, 6), EdgeSteps(7, 0, 8), EdgeSteps(9, 0, 0)})},
        {"from every use", false,
         SquareSteps({EdgeSteps(2, 3, 4), EdgeSteps(5, 4, 6), EdgeSteps(7, 6, 8), EdgeSteps(9, 8, 3)})},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        RecordingBrepVisitor visitor(row.sharedOnce);
        visitor.VisitUpToDown(s.face);
        EXPECT_EQ(visitor.steps, row.steps);
    }
}

// A hook that returns false skips what lies below that element only; geometry elements alone get
// their hook between "pre" and "post".
TEST(GtmBrepVisitor, AStoppingHookSkipsOnlyWhatLiesBelowItsElement)
{
    ElementFamily family;
    const BrepBodyBuilder build(family.get());
    const BrepSquareFace a = build.Square();
    const BrepSquareFace b = build.Square();
    NameSquare(a);
    b.face->SetElementIdForQomInternalUse(11);
    const auto volume = build.Volume(std::vector<GtmSmartPtr<GtmBrepFace>>{a.face, b.face});
    RecordingBrepVisitor stopAtA(true, a.face.Get());
    stopAtA.VisitUpToDown(volume);
    ASSERT_GE(stopAtA.steps.size(), 7u);
    EXPECT_EQ(Steps(stopAtA.steps.begin(), stopAtA.steps.begin() + 7),
              (Steps{"pre", "volume-1", "shell-1", "tface-1", "face1", "tface-1", "face11"}));
    EXPECT_EQ(stopAtA.steps.back(), "post");

    RecordingBrepVisitor stopAtEdge(true, a.edges[1].Get());
    stopAtEdge.VisitUpToDown(a.face);
    EXPECT_EQ(
        stopAtEdge.steps,
        SquareSteps({EdgeSteps(2, 3, 4), Steps{"tedge-1", "uv-1", "edge5"}, EdgeSteps(7, 0, 8), EdgeSteps(9, 0, 0)}));

    const auto point = build.Make<GtmBrepPoint>();
    RecordingBrepVisitor alone(true);
    alone.VisitUpToDown(point);
    EXPECT_EQ(alone.steps, (Steps{"pre", "point-1", "post"}));
}

namespace {

class CountingVisitor final : public GtmCompRepVisitor {
public:
    bool OnElementOperation(GtmElement* pElement) override
    {
        ++counts[pElement];
        return true;
    }
    std::map<GtmElement*, int> counts;
};

} // namespace

// Through the representation visitor (shared once): an edge shared by the loops of two faces of a
// volume is reached once, every other element once too.
TEST(GtmCompRepVisitor, AVolumeWalkReachesASharedEdgeOnce)
{
    ElementFamily family;
    const BrepBodyBuilder build(family.get());
    const BrepSquareFace a = build.Square();
    const BrepSquareFace b = build.Square(a.edges[0], &a);
    const auto volume = build.Volume(std::vector<GtmSmartPtr<GtmBrepFace>>{a.face, b.face});
    CountingVisitor visitor;
    visitor.DoOperation(volume.Get());
    EXPECT_EQ(visitor.counts[a.edges[0].Get()], 1);
    EXPECT_EQ(visitor.counts[a.vertices[0].Get()], 1);
    // volume, shell, 2 face uses, 2 faces, 2 loops, 8 edge uses with 8 UV geometries, 7 edges with
    // 7 curves and 14 vertex uses, 6 vertices with 6 points, 2 surface uses with 2 surfaces
    EXPECT_EQ(visitor.counts.size(), 1u + 1 + 2 + 2 + 2 + 8 + 8 + 7 + 7 + 14 + 6 + 6 + 2 + 2);
    for (const auto& [element, n] : visitor.counts) EXPECT_EQ(n, 1) << element->GetRuntimeClass()->m_lpszClassName;
    EXPECT_EQ(kerneltest::RuntimeErrorMessage([] { GtmCompRepVisitor::BrepVisitor adapter(nullptr); }),
              "m_pzMainVisitor != NULL");
}
