// ReleaseDrawPointArray of every kind of draw-point storage (lists of arrays, a single strip with
// texture coordinates, strips and fans, a cone, polygons with texture coordinates, a steel member's
// faces): every array the getters give is empty after it, and a new draw-point call makes them again.
// Degenerate elements (sizes of zero or below, shapes lost at their place in single precision or
// too large for it) get no draw points at all, while their sound originals do.
#include <gtest/gtest.h>

#include <string>

#include "platform/vxbase/drawpointsolids.h"
#include "platform/vxbase/vxmfiles.h"
#include "platform/vxbase/vxmprimitiveelement.h"
#include "platform/vxbase/vxmprimitiveelements.h"
#include "platform/vxbase/vxmprimitivemodel.h"
#include "platform/vxbase/vxuprojectfile.h"

using namespace vxbase;
using namespace drawtest;

namespace {

// The two overloads let Held add up single arrays and lists of arrays with the same call,
// whichever storage an element kind uses.
size_t Floats(const VxmFloatArray& a) { return a.size(); }
// A list holding one empty array counts 1, so a total of 0 means that the lists themselves were
// cleared, not just the arrays in them.
size_t Floats(const VxmFloatArrayList& list) {
  size_t n = list.size();  // an empty array in a list still counts
  for (const VxmFloatArray& a : list) n += a.size();
  return n;
}

// The floats (and listed arrays) the getters of the element's kind give.
size_t Held(VxmPrimitiveElementData& data) {
  // The getters belong to the concrete data types, so the kind picks the cast. The casts are
  // unchecked and rely on the kind matching the object's type.
  switch (data.GetPrimitiveKind()) {
    case PRIMITIVE_CYLINDER: {
      auto& d = static_cast<VxmPrimitiveElementCylinderData&>(data);
      return Floats(d.GetPointArray()) + Floats(d.GetNormalArray()) + Floats(d.GetTexCoordArray());
    }
    // A flange keeps strips and fans in separate arrays; all four have to be counted, or leftovers
    // in one pair would go unseen.
    case PRIMITIVE_FLANGE: {
      auto& d = static_cast<VxmPrimitiveElementFlangeData&>(data);
      return Floats(d.GetStripPointArray()) + Floats(d.GetStripNormalArray()) + Floats(d.GetFanPointArray()) +
             Floats(d.GetFanNormalArray());
    }
    case PRIMITIVE_REDUCER: {
      auto& d = static_cast<VxmPrimitiveElementReducerData&>(data);
      return Floats(d.GetPointArray()) + Floats(d.GetNormalArray());
    }
    case PRIMITIVE_PLANE: {
      auto& d = static_cast<VxmPrimitiveElementPlaneData&>(data);
      return Floats(d.GetPointArray()) + Floats(d.GetNormalArray()) + Floats(d.GetTexCoordArray());
    }
    // Elbows, valves, boxes, straight ducts and steel members come here and are read as array
    // data. A kind with other storage, or with texture coordinates, needs its own case to be
    // counted in full.
    default: {
      auto& d = static_cast<VxmPrimitiveElementArrayData&>(data);
      return Floats(d.GetPointArray()) + Floats(d.GetNormalArray());
    }
  }
}

// Makes the draw points with fixed arguments for each kind, so that two calls on the same element
// can be compared by their counts. The result is that of the element's own call, except for steel.
bool Recalc(VxmPrimitiveElementData& data) {
  const VxbVector3 z(0, 0, 1);
  switch (data.GetPrimitiveKind()) {
    case PRIMITIVE_CYLINDER:
      return static_cast<VxmPrimitiveElementCylinderData&>(data).RecalcDrawPointArray(true, 36, z, false);
    case PRIMITIVE_FLANGE:
      return static_cast<VxmPrimitiveElementFlangeData&>(data).RecalcDrawPointArray(true, 36, z, false);
    case PRIMITIVE_REDUCER:
      return static_cast<VxmPrimitiveElementReducerData&>(data).RecalcDrawPointArray(true, 36, z, false);
    case PRIMITIVE_PLANE: return static_cast<VxmPrimitiveElementPlaneData&>(data).RecalcDrawPointArray(true, false);
    case PRIMITIVE_ELBOW:
      return static_cast<VxmPrimitiveElementElbowData&>(data).RecalcDrawPointArray(true, 36, 18, z, false);
    case PRIMITIVE_VALVE:
      return static_cast<VxmPrimitiveElementValveData&>(data).RecalcDrawPointArray(true, 36, z, false);
    case PRIMITIVE_BOX: return static_cast<VxmPrimitiveElementBoxData&>(data).RecalcDrawPointArray(true, false);
    case PRIMITIVE_DUCT_STRAIGHT:
      return static_cast<VxmPrimitiveElementDuctStraightData&>(data).RecalcDrawPointArray(true, 36, z);
    // For steel members true is returned whatever RecalcFaces achieves, so callers have to look at
    // Held to learn whether anything was made. A kind not listed above would be cast to steel
    // here.
    default: static_cast<VxmPrimitiveElementSteelData&>(data).RecalcFaces(); return true;
  }
}

// The draw-point data of the first element of a one-element model text.
struct OneElement {
  // The files object holds the model that data points into, so data may be used only while this
  // OneElement lives.
  VxmFiles files;
  VxmPrimitiveElementData* data = nullptr;
  OneElement(int modelKind, const std::string& xml) {
    // A text that cannot be read leaves data null, which the caller has to check before use.
    if (!VxuProjectFile::ReadPrimitiveXmlText(ModelXml(modelKind, xml), "element.xml", files)) return;
    VxmPrimitiveModel& model = *files.GetPrimitiveModelArray().at(0);
    // Steel members are kept in an array apart from the other elements. The model has just one
    // element, so whichever array is filled has it at index 0.
    data = model.GetPrimitiveElementSteelArray().empty()
               ? model.GetPrimitiveElementArray().at(0)->GetPrimitiveElementData()
               : model.GetPrimitiveElementSteelArray().at(0)->GetPrimitiveElementData();
  }
};

// Sound rows stand beside the degenerate ones so that a calculation that draws nothing at all
// cannot pass.
TEST(VxmPrimitiveElementData, DegenerateElementsGetNoDrawPoints) {
  struct Row {
    const char* name;
    int modelKind;
    const char* xml;
    bool drawn;
  };
  // Near 1e5 neighbouring floats are about 0.008 apart, so the first cylinder keeps its shape.
  // Near 1e30 they are about 7.6e22 apart, and an axis of 2000 and a radius of 57 vanish in the
  // position. The value 3e38 fits a float, whose limit is about 3.4e38, but adding two of them
  // overflows. The zero loop has all four corners at one point and bounds no area.
  const Row rows[] = {
      {"cylinder", 3, R"(<cylinder id="1" name="P" refPoint="1e5 0 0" axis="2000 0 0" radius="57.15"/>)", true},
      {"cylinder of radius 0", 3, R"(<cylinder id="1" name="P" refPoint="0 0 0" axis="2000 0 0" radius="0"/>)", false},
      {"cylinder of radius -5", 3, R"(<cylinder id="1" name="P" refPoint="0 0 0" axis="2000 0 0" radius="-5"/>)",
       false},
      {"cylinder of the smallest float radius", 3,
       R"(<cylinder id="1" name="P" refPoint="0 0 0" axis="2000 0 0" radius="1.5e-45"/>)", false},
      {"cylinder moved to 1e30", 3, R"(<cylinder id="1" name="P" refPoint="1e30 0 0" axis="2000 0 0" radius="57"/>)",
       false},
      {"flange", 3,
       R"(<flange id="1" name="F" refPoint="0 0 0" axis="20 0 0" radius="105" width="20" connection1="-1" connection2="-1"/>)",
       true},
      {"flange of width -5", 3,
       R"(<flange id="1" name="F" refPoint="0 0 0" axis="20 0 0" radius="105" width="-5" connection1="-1" connection2="-1"/>)",
       false},
      {"reducer of radius 3e38", 3,
       R"(<reducer id="1" name="R" refPoint="0 0 0" axis="0 120 0" deviation="0 0 -1" radius1="3e38" radius2="44.45" concentric="true"/>)",
       false},
      {"valve", 3,
       R"(<valve id="1" name="V" refPoint="0 0 0" axis1="115 0 0" axis2="115 0 0" axisHandle="0 0 320" radius="57.15" radiusHandle="100"/>)",
       true},
      {"valve of radius -5", 3,
       R"(<valve id="1" name="V" refPoint="0 0 0" axis1="115 0 0" axis2="115 0 0" axisHandle="0 0 320" radius="-5" radiusHandle="100"/>)",
       false},
      {"valve of handle radius -5", 3,
       R"(<valve id="1" name="V" refPoint="0 0 0" axis1="115 0 0" axis2="115 0 0" axisHandle="0 0 320" radius="57.15" radiusHandle="-5"/>)",
       false},
      {"box", 3, R"(<box id="1" name="B" refPoint="0 0 0" axis1="0 0 300" axis2="100 0 0" axis3="0 200 0"/>)", true},
      {"box with a zero axis", 3,
       R"(<box id="1" name="B" refPoint="0 0 0" axis1="0 0 300" axis2="100 0 0" axis3="0 0 0"/>)", false},
      {"duct of axes 3e38", 0,
       R"(<ductStraight id="1" name="D" refPoint="0 0 0" axis="3e38 0 0" vecW="0 3e38 0" vecH="0 0 1" rectangular="true"/>)",
       false},
      {"steel member", 2,
       R"(<steelFlat id="1" name="FB" refPoint="0 0 0" dirU="1 0 0" dirV="0 1 0" length="800" w="50" t="6"><loop uv="-3 -25 3 -25 3 25 -3 25"/></steelFlat>)",
       true},
      {"steel member of a zero loop", 2,
       R"(<steelFlat id="1" name="FB" refPoint="0 0 0" dirU="1 0 0" dirV="0 1 0" length="800" w="50" t="6"><loop uv="0 0 0 0 0 0 0 0"/></steelFlat>)",
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    OneElement element(row.modelKind, row.xml);
    // Degenerate elements must still load; without this check a row could seem to draw nothing
    // only because its text was refused.
    ASSERT_NE(element.data, nullptr);
    // The result is ignored on purpose: what counts is what the getters hold afterwards, and for
    // steel the result is true in any case.
    Recalc(*element.data);
    // Since empty arrays in a list count too, a row that is not drawn must leave its lists without
    // entries.
    EXPECT_EQ(Held(*element.data) > 0, row.drawn);
  }
}

// Each row goes through make, release and make again. The rows cover the different storage forms,
// and the plane has texture coordinates so that this array is filled as well.
TEST(VxmPrimitiveElementData, ReleaseEmptiesEveryDrawPointArrayOfItsKind) {
  struct Row {
    const char* name;
    int modelKind;
    const char* xml;
  };
  const Row rows[] = {
      {"cylinder", 3, R"(<cylinder id="1" name="P" refPoint="0 0 0" axis="2000 0 0" radius="57.15"/>)"},
      {"flange", 3,
       R"(<flange id="1" name="F" refPoint="0 0 0" axis="20 0 0" radius="105" width="20" connection1="-1" connection2="-1"/>)"},
      {"reducer", 3,
       R"(<reducer id="1" name="R" refPoint="0 0 0" axis="0 120 0" deviation="0 0 -1" radius1="57.15" radius2="44.45" concentric="true"/>)"},
      {"elbow", 3,
       R"(<elbow id="1" name="E" refPoint="0 0 0" axis1="152.4 0 0" axis2="0 152.4 0" radius="57.15" majorRadius="152.4"/>)"},
      {"plane with texture coordinates", 1,
       R"(<plane id="1" name="PL"><polygon points="0 0 0 1 0 0 1 1 0" texCoords="0 0 1 0 1 1"/></plane>)"},
      {"steel member", 2,
       R"(<steelFlat id="1" name="FB" refPoint="0 0 0" dirU="1 0 0" dirV="0 1 0" length="800" w="50" t="6"><loop uv="-3 -25 3 -25 3 25 -3 25"/></steelFlat>)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Declared inside the loop, so each row starts with an empty set of files that outlives every
    // use of data below.
    VxmFiles files;
    ASSERT_TRUE(VxuProjectFile::ReadPrimitiveXmlText(ModelXml(row.modelKind, row.xml), "element.xml", files));
    VxmPrimitiveModel& model = *files.GetPrimitiveModelArray().at(0);
    VxmPrimitiveElementData* data = model.GetPrimitiveElementSteelArray().empty()
                                        ? model.GetPrimitiveElementArray().at(0)->GetPrimitiveElementData()
                                        : model.GetPrimitiveElementSteelArray().at(0)->GetPrimitiveElementData();
    ASSERT_NE(data, nullptr);
    ASSERT_TRUE(Recalc(*data));
    const size_t made = Held(*data);
    // Without this check an element that never made draw points would pass the test for emptiness
    // after the release.
    EXPECT_GT(made, 0u);
    data->ReleaseDrawPointArray();
    EXPECT_EQ(Held(*data), 0u);
    // The second calculation runs on the same element without reading the text again, so the
    // release must keep the sizes and axes the draw points are made from. Only the counts are
    // compared, not the coordinates.
    ASSERT_TRUE(Recalc(*data));
    EXPECT_EQ(Held(*data), made);
  }
}

}  // namespace
