/*
 * Checks which presentation layers pipes, ducts and beams get, and what these layers are called. A
 * CVIfcOutputConfig selects a target CAD, a flow element type and one mode each for pipes and
 * ducts; CVIfcLayer turns these into names and creates or finds the layers in a RoseDesign. The
 * design is the shared state: layers are registered there by name, so a later request can return
 * an object made earlier, and the tests compare pointers to see it.
 */
#include "bimexport/cvifclayer.h"

#include <gtest/gtest.h>

#include "bimexport/cvifcoutputconfig.h"
#include "platform/rose/rose.h"
#include "platform/vxbase/vxmprimitivemodel.h"

namespace {

// Mode 1 gives one fixed layer, mode 2 a layer per primitive group, and the other values tested
// give none. The flow element type changes only the Revit pipe name of mode 1 in the table below.
CVIfcOutputConfig Config(int targetCAD, int pipeLayer, int ductLayer, int flowElementType = 0) {
  CVIfcOutputConfig config;
  config.m_targetCAD = targetCAD;
  config.m_pipeLayer = pipeLayer;
  config.m_ductLayer = ductLayer;
  config.m_flowElementType = flowElementType;
  return config;
}

// GoogleTest builds a new fixture per test, so no layer carries over between tests. The two groups
// are references into model, which has to be declared before them; they share a name and differ in
// number.
class LayerTest : public ::testing::Test {
protected:
  void SetUp() override { IfclibInitialize(); }
  RoseDesign design{"layers"};
  vxbase::VxmPrimitiveModel model{0, 0};
  vxbase::VxmPrimitiveGroup& lineA3 = model.AddRootPrimitiveGroup(3, u"Line A");
  vxbase::VxmPrimitiveGroup& lineA4 = model.AddRootPrimitiveGroup(4, u"Line A");
};

}  // namespace

TEST_F(LayerTest, NamesForEveryModeAndTargetCad) {
  struct Row {
    const char* name;
    int targetCAD, flowElementType, mode;
    const char* beam;
    const char* pipe;
    const char* duct;
  };
  // Target CAD numbers such as 7 and -1 give the General names. The unrecognised flow type -1
  // gives an empty pipe name, yet a layer is still made, since only the mode decides that.
  const Row rows[] = {
      {"General, mode 1", 0, 0, 1, "Beam", "MEP", "MEP"},
      {"Revit, mode 1, pipe types", 1, 0, 1, "S-BEAM-____-OTLN", "M-HVAC-PIPE-OTLN", "M-HVAC-DUCT-OTLN"},
      {"Revit, mode 1, duct types", 1, 1, 1, "S-BEAM-____-OTLN", "M-HVAC-DUCT-OTLN", "M-HVAC-DUCT-OTLN"},
      {"Revit, mode 1, unrecognised type", 1, -1, 1, "S-BEAM-____-OTLN", "", "M-HVAC-DUCT-OTLN"},
      {"ArchiCAD, mode 1", 2, 0, 1, "Beam", "MEP", "MEP"},
      {"ArchiCAD, mode 1, duct types", 2, 1, 1, "Beam", "MEP", "MEP"},
      {"Tfas, mode 1", 3, 0, 1, "Beam", "SOA", "SOA"},
      {"Rebro, mode 1", 4, 0, 1, "Beam", "MEP", "MEP"},
      {"unknown target CAD, mode 1", 7, 0, 1, "Beam", "MEP", "MEP"},
      {"negative target CAD, mode 1", -1, 1, 1, "Beam", "MEP", "MEP"},
      {"General, mode 2", 0, 0, 2, "Beam", "Line A : 3", "Line A : 3"},
      {"Revit, mode 2", 1, 1, 2, "S-BEAM-____-OTLN", "Line A : 3", "Line A : 3"},
      {"Tfas, mode 2", 3, 0, 2, "Beam", "Line A : 3", "Line A : 3"},
      {"Revit, mode 0", 1, 0, 0, "S-BEAM-____-OTLN", "", ""},
      {"Tfas, mode 0", 3, 0, 0, "Beam", "", ""},
      {"General, mode 3", 0, 0, 3, "Beam", "", ""},
      {"Revit, mode -1", 1, 0, -1, "S-BEAM-____-OTLN", "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const CVIfcOutputConfig config = Config(row.targetCAD, row.mode, row.mode, row.flowElementType);
    const CVIfcLayer layer(&design, &config);
    EXPECT_EQ(layer.GetBeamLayerName(), row.beam);
    EXPECT_EQ(layer.GetPipeLayerName(&lineA3), row.pipe);
    EXPECT_EQ(layer.GetDuctLayerName(&lineA3), row.duct);
    const bool layered = row.mode == 1 || row.mode == 2;
    IfcPresentationLayerAssignment* pipe = layer.GetPipeLayer(&lineA3);
    IfcPresentationLayerAssignment* duct = layer.GetDuctLayer(&lineA3);
    EXPECT_EQ(pipe != nullptr, layered);
    EXPECT_EQ(duct != nullptr, layered);
    if (layered) {
      EXPECT_STREQ(pipe->Name(), row.pipe);
      EXPECT_STREQ(duct->Name(), row.duct);
      EXPECT_NE(pipe, duct) << "pipes and ducts never share a layer";
    }
    // A layer found again keeps its first name, so without this the MEP layer of the first row
    // would come back in the Revit row, which expects M-HVAC-PIPE-OTLN. Mode 2 layers may stay, as
    // the rows of that mode expect the same text.
    design.AddName("__CONSTANT_LAYER_PIPE", nullptr);  // next row starts without mode-1 layers
    design.AddName("__CONSTANT_LAYER_DUCT", nullptr);
  }
}

TEST_F(LayerTest, OneForAllLayersAreFoundAgainAndBeamLayerIsSeparate) {
  const CVIfcOutputConfig config = Config(1, 1, 1, 1);
  const CVIfcLayer layer(&design, &config);
  IfcPresentationLayerAssignment* pipe = layer.GetPipeLayer(&lineA3);
  EXPECT_EQ(layer.GetPipeLayer(&lineA4), pipe) << "mode 1: one layer for all pipe groups";
  EXPECT_EQ(design.FindByName("__CONSTANT_LAYER_PIPE"), pipe);
  IfcPresentationLayerAssignment* beam =
      layer.GetPresentationLayer(layer.GetBeamLayerName(), CVIfcLayer::kBeamLayerDesignName);
  EXPECT_EQ(design.FindByName("__CONSTANT_LAYER_BEAM"), beam);
  EXPECT_NE(beam, pipe);
  // A layer found again keeps the name it was made with.
  EXPECT_EQ(layer.GetPresentationLayer("another name", "__CONSTANT_LAYER_BEAM"), beam);
  EXPECT_STREQ(beam->Name(), "S-BEAM-____-OTLN");
  EXPECT_FALSE(beam->IsSet("AssignedItems"));
}

TEST_F(LayerTest, PerGroupLayersByModelAndNumber) {
  const CVIfcOutputConfig config = Config(0, 2, 2);
  const CVIfcLayer layer(&design, &config);
  // Built with the same two numbers as the fixture's model, so group number and name are equal and
  // only the model itself tells the groups apart.
  vxbase::VxmPrimitiveModel otherModel{0, 0};
  vxbase::VxmPrimitiveGroup& otherLine3 = otherModel.AddRootPrimitiveGroup(3, u"Line A");
  // Four UTF-16 characters that become three UTF-8 bytes each in the layer name: U+914D turns into
  // E9 85 8D.
  vxbase::VxmPrimitiveGroup& japanese = model.AddRootPrimitiveGroup(12, u"\u914d\u7ba1\u7cfb\u7d71");

  IfcPresentationLayerAssignment* a3 = layer.GetPipeLayer(&lineA3);
  IfcPresentationLayerAssignment* a4 = layer.GetPipeLayer(&lineA4);
  EXPECT_NE(a3, a4) << "same name, other number";
  EXPECT_STREQ(a4->Name(), "Line A : 4");
  EXPECT_NE(layer.GetPipeLayer(&otherLine3), a3) << "same number in another model";
  EXPECT_EQ(layer.GetPipeLayer(&lineA3), a3) << "a second element of the group";
  EXPECT_NE(layer.GetDuctLayer(&lineA3), a3) << "duct layers are apart from pipe layers";
  EXPECT_STREQ(layer.GetPipeLayer(&japanese)->Name(), "\xe9\x85\x8d\xe7\xae\xa1\xe7\xb3\xbb\xe7\xb5\xb1 : 12");
  EXPECT_EQ(layer.GetPipeLayer(nullptr), nullptr) << "no group: no layer, logged";
}

TEST_F(LayerTest, PipeModeAndDuctModeAreIndependent) {
  const CVIfcOutputConfig config = Config(0, 0, 1);
  const CVIfcLayer layer(&design, &config);
  EXPECT_EQ(layer.GetPipeLayer(&lineA3), nullptr);
  ASSERT_NE(layer.GetDuctLayer(&lineA3), nullptr);
  EXPECT_STREQ(layer.GetDuctLayer(&lineA3)->Name(), "MEP");
}

TEST_F(LayerTest, NullDesignGivesNoLayer) {
  // Mode 1 would otherwise give a layer, so the null results come from the missing design alone.
  const CVIfcOutputConfig config = Config(0, 1, 1);
  const CVIfcLayer layer(nullptr, &config);
  EXPECT_EQ(layer.GetPipeLayer(&lineA3), nullptr);
  EXPECT_EQ(layer.GetPresentationLayer("Beam", "__CONSTANT_LAYER_BEAM"), nullptr);
}
