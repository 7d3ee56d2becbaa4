// ReleaseDrawPointArray of every kind of draw-point storage (lists of arrays, a single strip with
// texture coordinates, strips and fans, a cone, polygons with texture coordinates, a steel member's
// faces): every array the getters give is empty after it, and a new draw-point call makes them again.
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

size_t Floats(const VxmFloatArray& a) { return a.size(); }
size_t Floats(const VxmFloatArrayList& list) {
  size_t n = list.size();  // an empty array in a list still counts
  for (const VxmFloatArray& a : list) n += a.size();
  return n;
}

// The floats (and listed arrays) the getters of the element's kind give.
size_t Held(VxmPrimitiveElementData& data) {
  switch (data.GetPrimitiveKind()) {
    case PRIMITIVE_CYLINDER: {
      auto& d = static_cast<VxmPrimitiveElementCylinderData&>(data);
      return Floats(d.GetPointArray()) + Floats(d.GetNormalArray()) + Floats(d.GetTexCoordArray());
    }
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
    default: {
      auto& d = static_cast<VxmPrimitiveElementArrayData&>(data);
      return Floats(d.GetPointArray()) + Floats(d.GetNormalArray());
    }
  }
}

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
    default: static_cast<VxmPrimitiveElementSteelData&>(data).RecalcFaces(); return true;
  }
}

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
    VxmFiles files;
    ASSERT_TRUE(VxuProjectFile::ReadPrimitiveXmlText(ModelXml(row.modelKind, row.xml), "element.xml", files));
    VxmPrimitiveModel& model = *files.GetPrimitiveModelArray().at(0);
    VxmPrimitiveElementData* data = model.GetPrimitiveElementSteelArray().empty()
                                        ? model.GetPrimitiveElementArray().at(0)->GetPrimitiveElementData()
                                        : model.GetPrimitiveElementSteelArray().at(0)->GetPrimitiveElementData();
    ASSERT_NE(data, nullptr);
    ASSERT_TRUE(Recalc(*data));
    const size_t made = Held(*data);
    EXPECT_GT(made, 0u);
    data->ReleaseDrawPointArray();
    EXPECT_EQ(Held(*data), 0u);
    ASSERT_TRUE(Recalc(*data));
    EXPECT_EQ(Held(*data), made);
  }
}

}  // namespace
