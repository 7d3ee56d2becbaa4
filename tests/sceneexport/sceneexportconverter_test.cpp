// The element operations on known draw points: numbering, strip, fan and polygon layouts, texture
// coordinates, the T-section shift and shared materials, read back by fbxdump and fbx-summary; the
// mesh-file reader and the mesh node on damaged triangle sets.
#include "sceneexport/sceneexportconverter.h"
#include "sceneexport/materialkind.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "fixtures/meshfilefixtures.h"
#include "fixtures/scopedenv.h"
#include "platform/vxbase/vxmprimitiveelement.h"
#include "platform/vxbase/vxmprimitiveelementbox.h"
#include "platform/vxbase/vxmprimitiveelementboxdata.h"
#include "platform/vxbase/vxmprimitiveelementcylinder.h"
#include "platform/vxbase/vxmprimitiveelementflange.h"
#include "platform/vxbase/vxmprimitiveelementtee.h"
#include "platform/vxbase/vxmprimitiveelementvalve.h"
#include "platform/vxbase/vxmprimitiveelementsteel.h"
#include "platform/vxbase/vxmprimitivemodel.h"
#include "platform/vxbase/vxuprojectfile.h"
#include "qomall/qom/src/gtl_model/gtmtriangleset.h"
#include "sceneexport/fbxmeshes.h"
#include "sceneexport/sceneexport_run.h"

using namespace scenetest;
using vxbase::VxmFloatArray;
using vxbase::VxmFloatArrayList;

namespace {

const char kModel[] = R"(<primitiveFile formatVersion="1">
  <model kind="3"><group number="1" name="Line">
    <tee id="1" name="Tee" refPoint="0 0 0" axis1="0 150 0" axis3="150 0 0" axisRatio="1" radius1="50" radius3="30" connection1="-1" connection2="-1" connection3="-1"/>
    <flange id="2" name="Flange" refPoint="0 0 0" axis="20 0 0" radius="105" width="18" connection1="-1" connection2="-1"/>
    <valve id="3" name="Valve" refPoint="0 0 0" axis1="0 0 -120" axis2="120 0 0" axisHandle="0 0 250" radius="30" radiusHandle="80" connection1="-1" connection2="-1"/>
    <cylinder id="4" name="Pipe" refPoint="0 0 0" axis="2000 0 0" radius="50" textureNumber="3"/>
    <tee id="5" name="Broken" refPoint="0 0 0" axis1="0 150 0" axis3="150 0 0" axisRatio="1" radius1="50" radius3="30" connection1="-1" connection2="-1" connection3="-1"/>
  </group></model>
  <model kind="2"><group number="2" name="Frame">
    <steelTSection id="6" name="T" refPoint="0 0 0" dirU="0 1 0" dirV="0 0 1" length="100" b="150" h="150" t1="7" t2="10"><loop uv="0 0 1 0 0 1"/></steelTSection>
    <steelHSection id="7" name="H" refPoint="0 0 0" dirU="0 1 0" dirV="0 0 1" length="100" b="100" h="200" t1="5" t2="8"><loop uv="0 0 1 0 0 1"/></steelHSection>
  </group></model>
</primitiveFile>)";

// n draw points along x at (i, 0, 0) with normal (0, 0, 1).
VxmFloatArray Points(int n) {
  VxmFloatArray p;
  for (int i = 0; i < n; ++i) p.insert(p.end(), {static_cast<float>(i), 0.0f, 0.0f});
  return p;
}

VxmFloatArray Normals(int n) {
  VxmFloatArray v;
  for (int i = 0; i < n; ++i) v.insert(v.end(), {0.0f, 0.0f, 1.0f});
  return v;
}

// Every array named key in the dump, in file order.
std::vector<std::vector<double>> AllArrays(const std::string& dump, const std::string& key) {
  std::vector<std::vector<double>> arrays;
  const std::string tag = " " + key + ": ";
  for (size_t at = dump.find(tag); at != std::string::npos; at = dump.find(tag, at + 1))
    arrays.push_back(FirstArray(dump.substr(at + 1), key));
  return arrays;
}

template <typename T>
T& DataOf(vxbase::VxmPrimitiveElement& element) {
  return static_cast<T&>(*element.GetPrimitiveElementData());
}

// Data whose draw points are the arrays the test gives: the draw-point call keeps them.
template <typename Data, typename Element>
struct Given : Data {
  explicit Given(vxbase::VxmPrimitiveElement& element) : Data(static_cast<const Element&>(element)) {}
  bool RecalcDrawPointArray(bool, int, const vxbase::VxbVector3&, bool) override { return true; }
};
using GivenTee = Given<vxbase::VxmPrimitiveElementTeeData, vxbase::VxmPrimitiveElementTee>;
using GivenFlange = Given<vxbase::VxmPrimitiveElementFlangeData, vxbase::VxmPrimitiveElementFlange>;
using GivenValve = Given<vxbase::VxmPrimitiveElementValveData, vxbase::VxmPrimitiveElementValve>;
using GivenCylinder = Given<vxbase::VxmPrimitiveElementCylinderData, vxbase::VxmPrimitiveElementCylinder>;

}  // namespace

TEST(SceneExportConverter, ElementLayoutsNumberingAndMaterials) {
  vxbase::VxmFiles files;
  ASSERT_TRUE(vxbase::VxuProjectFile::ReadPrimitiveXmlText(kModel, "layouts.xml", files));
  vxbase::VxmPrimitiveModel& piping = *files.GetPrimitiveModelArray()[0];
  vxbase::VxmPrimitiveModel& steel = *files.GetPrimitiveModelArray()[1];
  auto& elements = piping.GetPrimitiveElementArray();

  GivenTee tee(*elements[0]);
  tee.SetDrawPointArray({Points(5), Points(4), Points(2)}, {Normals(5), Normals(4), Normals(2)});
  GivenFlange flange(*elements[1]);
  flange.SetFanArray({Points(4)}, {Normals(4)});
  flange.SetStripArray({Points(6)}, {Normals(6)});
  GivenValve valve(*elements[2]);
  valve.SetDrawPointArray({Points(5)}, {Normals(5)});
  GivenCylinder cylinder(*elements[3]);
  cylinder.SetDrawPointArray(Points(5), Normals(5), {0.25f, 0.75f, 0, 0, 0, 0, 0, 0, 0, 0});
  GivenTee broken(*elements[4]);
  broken.SetDrawPointArray({Points(3), Points(3)}, {Normals(3), {}});
  auto& tSection = DataOf<vxbase::VxmPrimitiveElementSteelData>(*steel.GetPrimitiveElementSteelArray()[0]);
  tSection.SetDrawPointArray({Points(3)}, {Normals(3)});
  tSection.SetTSectionShift(10.0f);  // moved by -10 * ((0, 1, 0) x (0, 0, 1)) = (-10, 0, 0)
  auto& hSection = DataOf<vxbase::VxmPrimitiveElementSteelData>(*steel.GetPrimitiveElementSteelArray()[1]);
  hSection.SetDrawPointArray({Points(3)}, {Normals(3)});
  hSection.SetTSectionShift(10.0f);

  SceneExportSettings settings;
  settings.inputFolder = Fixture("planes");
  settings.axisFlag = 1;
  settings.texture = true;
  settings.embedMedia = true;
  SceneExportConverter converter(settings);
  ASSERT_TRUE(converter.PrepareTextureFolder());
  fbxsdk::FbxManager* manager = fbxsdk::FbxManager::Create();
  manager->SetIOSettings(fbxsdk::FbxIOSettings::Create(manager, "IOSRoot"));
  fbxsdk::FbxScene* scene = fbxsdk::FbxScene::Create(manager, "My Scene");
  const vxbase::VxmColor none{};
  EXPECT_TRUE(converter.AddPipeTeeToScene(u"Tee", tee, false, none, scene));
  EXPECT_TRUE(converter.AddPipeFlangeToScene(u"Flange", flange, false, none, scene));
  EXPECT_TRUE(converter.AddPipeValveToScene(u"Valve", valve, true, vxbase::VxmColor{0.f, 1.f, 0.f}, scene));
  EXPECT_TRUE(converter.AddPipeCylinderToScene(u"P-1", cylinder, false, none, scene));
  EXPECT_FALSE(converter.AddPipeTeeToScene(u"Broken", broken, false, none, scene));
  EXPECT_TRUE(converter.AddSteelToScene(u"T", tSection, scene));
  EXPECT_TRUE(converter.AddSteelToScene(u"H", hSection, scene));
  // A node's mesh is final once filled: it holds its arrays packed as the file stores them, and
  // the file read back below is written from them.
  int meshes = 0;
  for (fbxsdk::FbxObject* member : scene->Members()) {
    if (auto* mesh = dynamic_cast<fbxsdk::FbxMesh*>(member)) {
      ++meshes;
      EXPECT_EQ(mesh->GetNode(0) != nullptr, mesh->IsPacked());
    }
  }
  EXPECT_GE(meshes, 6);
  varnox::testing::ScopedTempDir dir;
  const std::string out = (dir.path() / "layouts.fbx").string();
  ASSERT_TRUE(SceneExportConverter::SaveScene(manager, scene, out, "FBX202000", false, true));
  manager->Destroy();

  ForEachFile(Tool("fbxdump.py") + " --full", {out}, ".dump");
  const std::string dump = ReadText(out + ".dump");
  const auto polygons = AllArrays(dump, "PolygonVertexIndex");
  const auto vertices = AllArrays(dump, "Vertices");
  ASSERT_EQ(polygons.size(), 6u) << dump;
  ASSERT_EQ(vertices.size(), 6u);
  struct Expected {
    const char* name;
    size_t controlPoints;
    std::vector<double> polygonVertices;  // the last corner of a polygon is written as -(index + 1)
  };
  const Expected expected[] = {
      {"tee: strips of 5, 4 and 2", 11, {0, 1, -3, 1, 3, -3, 2, 3, -5, 5, 6, -8, 6, 8, -8}},
      {"flange: the fan first, then the strip", 10, {0, 1, -3, 0, 2, -4, 4, 5, -7, 5, 7, -7, 6, 7, -9, 7, 9, -9}},
      {"valve: a fan of 5", 5, {0, 1, -3, 0, 2, -4, 0, 3, -5}},
      {"pipe: one strip of 5", 5, {0, 1, -3, 1, 3, -3, 2, 3, -5}},
      {"T section", 3, {0, 1, -3}},
      {"H section", 3, {0, 1, -3}},
  };
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(vertices[i].size(), 3 * expected[i].controlPoints);
    EXPECT_EQ(polygons[i], expected[i].polygonVertices);
  }
  EXPECT_EQ(vertices[4], (std::vector<double>{-10, 0, 0, -9, 0, 0, -8, 0, 0}));  // shifted
  EXPECT_EQ(vertices[5], (std::vector<double>{0, 0, 0, 1, 0, 0, 2, 0, 0}));      // not shifted
  // the textured pipe: (u, 1 - v) per draw point, one index per triangle corner
  const auto uvIndex = AllArrays(dump, "UVIndex");
  ASSERT_EQ(uvIndex.size(), 1u);
  EXPECT_EQ(uvIndex[0], (std::vector<double>{0, 1, 2, 1, 3, 2, 2, 3, 4}));
  const auto uv = AllArrays(dump, "UV");
  ASSERT_EQ(uv.size(), 1u);
  ASSERT_EQ(uv[0].size(), 10u);
  EXPECT_EQ(uv[0][0], 0.25);
  EXPECT_EQ(uv[0][1], 0.25);

  const nlohmann::json s = Summary(out);
  std::map<std::string, std::vector<std::string>> materials;
  for (const auto& m : s["models"]) materials[m["name"]] = m["materials"].get<std::vector<std::string>>();
  EXPECT_EQ(materials.count("Broken"), 0u);
  EXPECT_EQ(materials["Tee"], std::vector<std::string>{"material_PipeFittngs"});
  EXPECT_EQ(materials["Flange"], std::vector<std::string>{"material_PipeFittngs"});  // shared with the tee
  EXPECT_EQ(materials["Valve"], std::vector<std::string>{"material_Valve"});         // own colour
  EXPECT_EQ(materials["P-1"], std::vector<std::string>{"material_P-1"});             // textured with image 3
  EXPECT_EQ(materials["T"], std::vector<std::string>{"material_Steel"});
  EXPECT_EQ(materials["H"], std::vector<std::string>{"material_Steel"});
  EXPECT_EQ(s["materials"].size(), 4u);
}

// The shading mode of every member's node, as its row gives it: texture shading (4) for planes,
// pipe cylinders and steel members, light shading (3) for the other kinds; one node per element.
TEST(SceneExportConverter, ShadingModeOfEveryMemberRow) {
  SceneExportSettings settings;
  settings.inputFolder = Fixture("all-kinds");
  SceneExportConverter converter(settings);
  fbxsdk::FbxManager* manager = fbxsdk::FbxManager::Create();
  fbxsdk::FbxScene* scene = fbxsdk::FbxScene::Create(manager, "My Scene");
  ASSERT_TRUE(converter.CreateScene(manager, scene));
  std::map<std::string, std::string> tags;
  for (const char* file : {"duct_system.xml", "piping_system.xml", "plane.xml", "structure_system.xml"})
    for (const auto& [name, tag] : ElementTags(ReadText(Fixture(std::string("all-kinds/") + file)))) tags[name] = tag;
  std::map<std::string, int> modes;
  fbxsdk::FbxNode* root = scene->GetRootNode();
  for (int i = 0; i < root->GetChildCount(); ++i)
    modes[root->GetChild(i)->GetName()] = root->GetChild(i)->GetShadingMode();
  EXPECT_EQ(modes.size(), tags.size());
  std::set<std::string> kinds;
  for (const auto& [name, tag] : tags) {
    SCOPED_TRACE(name + " (" + tag + ")");
    ASSERT_TRUE(modes.count(name));
    const bool texture = tag == "plane" || tag == "cylinder" || tag.rfind("steel", 0) == 0;
    EXPECT_EQ(modes[name], texture ? fbxsdk::FbxNode::eTextureShading : fbxsdk::FbxNode::eLightShading);
    kinds.insert(tag);
  }
  EXPECT_EQ(kinds.size(), 22u) << "one element of each of the 13 kinds and the 9 steel kinds";
  manager->Destroy();
}

namespace {

struct GivenBox : vxbase::VxmPrimitiveElementBoxData {
  explicit GivenBox(vxbase::VxmPrimitiveElement& element)
      : VxmPrimitiveElementBoxData(static_cast<const vxbase::VxmPrimitiveElementBox&>(element)) {}
  bool RecalcDrawPointArray(bool, bool) override { return true; }
};

}  // namespace

// A box face without draw points fails the box unless its flag for empty faces is set; then the
// face is passed over and the other faces are the node's mesh.
TEST(SceneExportConverter, BoxEmptyFaceFlag) {
  const char kBox[] = R"(<primitiveFile formatVersion="1"><model kind="3"><group number="1" name="L">
    <box id="1" name="Box" refPoint="0 0 0" axis1="1 0 0" axis2="0 1 0" axis3="0 0 1"/>
  </group></model></primitiveFile>)";
  vxbase::VxmFiles files;
  ASSERT_TRUE(vxbase::VxuProjectFile::ReadPrimitiveXmlText(kBox, "box.xml", files));
  vxbase::VxmPrimitiveElement& element = *files.GetPrimitiveModelArray()[0]->GetPrimitiveElementArray()[0];
  for (const bool allowed : {false, true}) {
    SCOPED_TRACE(allowed ? "empty faces allowed" : "empty faces not allowed");
    GivenBox box(element);
    box.SetDrawPointArray({Points(4), {}, Points(4)}, {Normals(4), {}, Normals(4)});
    box.SetEmptyFaceAllowed(allowed);
    SceneExportSettings settings;
    SceneExportConverter converter(settings);
    fbxsdk::FbxManager* manager = fbxsdk::FbxManager::Create();
    manager->SetIOSettings(fbxsdk::FbxIOSettings::Create(manager, "IOSRoot"));
    fbxsdk::FbxScene* scene = fbxsdk::FbxScene::Create(manager, "My Scene");
    EXPECT_EQ(converter.AddPipeBoxToScene(u"Box", box, false, vxbase::VxmColor{}, scene), allowed);
    EXPECT_EQ(scene->GetRootNode()->GetChildCount(), allowed ? 1 : 0);
    varnox::testing::ScopedTempDir dir;
    const std::string out = (dir.path() / "box.fbx").string();
    ASSERT_TRUE(SceneExportConverter::SaveScene(manager, scene, out, "FBX202000", false, true));
    manager->Destroy();
    const auto polygons =
        AllArrays(scenetest::Run(Tool("fbxdump.py") + " --full " + Quote(out)).output, "PolygonVertexIndex");
    if (allowed) {
      // the two faces of four points: strips numbered 0 to 3 and 4 to 7
      ASSERT_EQ(polygons.size(), 1u);
      EXPECT_EQ(polygons[0], (std::vector<double>{0, 1, -3, 1, 3, -3, 4, 5, -7, 5, 7, -7}));
    } else {
      EXPECT_TRUE(polygons.empty());
    }
  }
}

// Material kinds without a name of their own when neither a texture nor a colour is handed in:
// kind 5 (no element uses it) makes a material "material" each time and never shares it; the
// transparent kinds 8 and 9 make one each time too, and keep the latest as the kind's shared
// material, which a later call with a colour then gets.
TEST(SceneExportConverter, MaterialKindsWithoutTextureOrColour) {
  struct Row {
    const char* name;
    int kind;
    bool transparent;  // TransparentColor (1, 1, 1)
    bool keptShared;   // the latest made is what a call with a colour gets
  } rows[] = {
      {"kind 5", 5, false, false},
      {"kind 8 PipeTransparent", 8, true, true},
      {"kind 9 PlaneTransparent", 9, true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SceneExportSettings settings;
    SceneExportConverter converter(settings);
    fbxsdk::FbxManager* manager = fbxsdk::FbxManager::Create();
    fbxsdk::FbxScene* scene = fbxsdk::FbxScene::Create(manager, "My Scene");
    const vxbase::VxmColor colour{0.25f, 0.5f, 0.75f};
    fbxsdk::FbxSurfacePhong *first = nullptr, *second = nullptr, *coloured = nullptr;
    EXPECT_TRUE(converter.CreateMaterial(row.kind, "E", false, colour, nullptr, scene, first));
    EXPECT_TRUE(converter.CreateMaterial(row.kind, "E", false, colour, nullptr, scene, second));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second) << "a material without a name is made anew each time";
    for (fbxsdk::FbxSurfacePhong* m : {first, second}) {
      EXPECT_STREQ(m->GetName(), "material");
      EXPECT_EQ(m->Diffuse.Get()[0], 0.25);
      EXPECT_EQ(m->Diffuse.Get()[2], 0.75);
      EXPECT_EQ(m->TransparentColor.Get()[0], row.transparent ? 1.0 : 0.0);
    }
    EXPECT_TRUE(converter.CreateMaterial(row.kind, "E", true, colour, nullptr, scene, coloured));
    ASSERT_NE(coloured, nullptr);
    if (row.keptShared) {
      EXPECT_EQ(coloured, second);
    } else {
      EXPECT_NE(coloured, second);
      EXPECT_NE(coloured, first);
      EXPECT_STREQ(coloured->GetName(), "material_E");
    }
    manager->Destroy();
  }
}

// Every material kind, with and without a colour of the element's own, gets the same Phong values:
// no emission, a red ambient, the colour handed in as diffuse (widened from float, so 0.1f stays
// 0.1f), a white transparent colour only for the two transparent kinds, full transparency factor,
// shininess 0.5 and no specular factor.
TEST(SceneExportConverter, EveryMaterialKindHasThePhongValues) {
  const int kinds[] = {MATERIAL_STEEL,
                       MATERIAL_PIPE,
                       MATERIAL_DUCT,
                       MATERIAL_PLANE,
                       MATERIAL_PIPE_FITTINGS,
                       MATERIAL_DUCT_FITTINGS,
                       MATERIAL_PIPE_TRANSPARENT,
                       MATERIAL_PLANE_TRANSPARENT};
  const vxbase::VxmColor colour{0.1f, 0.5f, 0.75f};
  const std::array<double, 3> diffuse{static_cast<double>(colour.r), static_cast<double>(colour.g),
                                      static_cast<double>(colour.b)};
  const auto triple = [](const fbxsdk::FbxDouble3& v) { return std::array<double, 3>{v[0], v[1], v[2]}; };
  for (const int kind : kinds) {
    for (const bool ownColour : {false, true}) {
      SCOPED_TRACE("kind " + std::to_string(kind) + (ownColour ? ", own colour" : ", shared"));
      SceneExportSettings settings;
      SceneExportConverter converter(settings);
      fbxsdk::FbxManager* manager = fbxsdk::FbxManager::Create();
      fbxsdk::FbxScene* scene = fbxsdk::FbxScene::Create(manager, "My Scene");
      fbxsdk::FbxSurfacePhong* material = nullptr;
      ASSERT_TRUE(converter.CreateMaterial(kind, "E", ownColour, colour, nullptr, scene, material));
      ASSERT_NE(material, nullptr);
      const bool transparent = kind == MATERIAL_PIPE_TRANSPARENT || kind == MATERIAL_PLANE_TRANSPARENT;
      const double see = transparent ? 1.0 : 0.0;
      EXPECT_EQ(triple(material->Emissive.Get()), (std::array<double, 3>{0.0, 0.0, 0.0}));
      EXPECT_EQ(triple(material->Ambient.Get()), (std::array<double, 3>{1.0, 0.0, 0.0}));
      EXPECT_EQ(triple(material->Diffuse.Get()), diffuse);
      EXPECT_EQ(triple(material->TransparentColor.Get()), (std::array<double, 3>{see, see, see}));
      EXPECT_EQ(material->TransparencyFactor.Get(), 1.0);
      EXPECT_STREQ(material->ShadingModel.Get().Buffer(), "Phong");
      EXPECT_EQ(material->Shininess.Get(), 0.5);
      EXPECT_EQ(material->SpecularFactor.Get(), 0.0);
      manager->Destroy();
    }
  }
}

// A read-only image copied into the media folder: the copy belongs to the output and is writable.
TEST(SceneExportConverter, CopiedTexturesAreWritableWhateverTheSourceMode) {
  namespace fs = std::filesystem;
  varnox::testing::ScopedTempDir dir;
  const fs::path source = dir.path() / "Simple";
  const fs::path target = dir.path() / "scene.fbm";
  fs::create_directory(source);
  { std::ofstream(source / "3a.png") << "png"; }
  fs::permissions(source / "3a.png", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  ASSERT_TRUE(SceneExportConverter::CopyTextureFiles(source.c_str(), (target.string() + "/").c_str()));
  const fs::perms copied = fs::status(target / "3a.png").permissions();
  EXPECT_NE(copied & fs::perms::owner_write, fs::perms::none);
  EXPECT_EQ(ReadText((target / "3a.png").string()), "png");
  // copying again over the writable copy works
  EXPECT_TRUE(SceneExportConverter::CopyTextureFiles(source.c_str(), target.c_str()));
}

// The models of the scene made from mesh file `m` ("Tank" by its record) after `damage` was done
// to the set read from it, and whether AddPolygonToScene added its node.
std::pair<bool, std::vector<std::string>> ModelsOfDamagedSet(const std::filesystem::path& dir,
                                                             const mesh_fixture::Mesh& m,
                                                             const std::function<void(GtmTriangleSet&)>& damage) {
  const std::string mesh = (dir / "a.tmsh_vx").string();
  std::ofstream(dir / "polygon.txt") << "FILE=a.tmsh_vx\nNAME=Tank\n";
  const mesh_fixture::Bytes bytes = mesh_fixture::File(1, m);
  std::ofstream(mesh, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  SceneExportConverter converter(SceneExportSettings{});
  EXPECT_TRUE(converter.ReadPolygonTxt((dir / "polygon.txt").string()));
  GtmTriangleSet* set = nullptr;
  std::pair<uint32_t, int64_t> header;
  EXPECT_TRUE(SceneExportConverter::ReadMeshFile(&set, mesh, header));
  if (set == nullptr) return {false, {}};
  std::unique_ptr<GtmTriangleSet> owner(set);
  EXPECT_EQ(header, (std::pair<uint32_t, int64_t>{1, 0}));
  damage(*set);
  fbxsdk::FbxManager* manager = fbxsdk::FbxManager::Create();
  manager->SetIOSettings(fbxsdk::FbxIOSettings::Create(manager, "IOSRoot"));
  fbxsdk::FbxScene* scene = fbxsdk::FbxScene::Create(manager, "My Scene");
  const bool added = converter.AddPolygonToScene("a.tmsh_vx", set, scene);
  const std::string out = (dir / "out.fbx").string();
  EXPECT_TRUE(SceneExportConverter::SaveScene(manager, scene, out, "FBX202000", false, false));
  manager->Destroy();
  return {added, ModelNames(Summary(out))};
}

// A triangle set whose triangle names a corner outside every section (a damaged set in memory, which
// the file reader would have refused): no node, an error record, and no section looked up by the
// negative handle first.
TEST(SceneExportConverter, CornerOutsideTheLiveVerticesGivesNoNode_NegativeCornerGuard) {
  varnox::testing::ScopedTempDir dir;
  struct Row {
    const char* name;
    uint32_t indexBits;  // 48: a negative handle's section bits name a section far past the table
    uint32_t slot;       // the triangle's second corner slot
    bool added;
  };
  const Row rows[] = {
      {"sound corner", 16, 2, true},
      {"local index -1: the handle is negative", 16, 0xFFFF, false},
      {"local index -1 with 48 index bits", 48, 0xFFFF, false},
      {"local index 3: no vertex record", 16, 3, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    mesh_fixture::Mesh m = mesh_fixture::OneTriangle();
    m.indexBits = row.indexBits;
    const auto [added, models] = ModelsOfDamagedSet(
        dir.path(), m, [&](GtmTriangleSet& set) { set.GetSection(0)->m_triangleSlots[1] = row.slot; });
    EXPECT_EQ(added, row.added);
    EXPECT_EQ(models, row.added ? std::vector<std::string>{"Tank"} : std::vector<std::string>{});
  }
}

// A set whose section tree leads the walk round in a circle (damaged in memory, sections 0, 1, 4,
// 5, 6, 7, then 1 again): no node, instead of a walk that never ends.
TEST(SceneExportConverter, SectionTreeWalkedRoundInACircleGivesNoNode_WalkLengthGuard) {
  varnox::testing::ScopedTempDir dir;
  const struct {
    const char* name;
    int64_t lastFirstChild;  // the first child of section 7, a leaf of the tree
    bool added;
  } rows[] = {
      {"sound tree", -1, true},
      {"leaf 7 leads back to section 1", 1, false},
      {"leaf 7 leads to itself", 7, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto [added, models] = ModelsOfDamagedSet(dir.path(), mesh_fixture::SplitTree(), [&](GtmTriangleSet& set) {
      set.GetSection(7)->m_iFirstChild = row.lastFirstChild;
    });
    EXPECT_EQ(added, row.added);
    EXPECT_EQ(models, row.added ? std::vector<std::string>{"Tank"} : std::vector<std::string>{});
  }
}

// The reader's answers: what it hands back, and why it refuses.
TEST(SceneExportConverter, ReadMeshFileHandsBackTheHeaderOrTheReason) {
  varnox::testing::ScopedTempDir dir;
  struct Row {
    const char* name;
    mesh_fixture::Bytes bytes;
    bool read;
    std::pair<uint32_t, int64_t> header;
    std::string reason;
  };
  mesh_fixture::Bytes v4 = mesh_fixture::File(1, mesh_fixture::OneTriangle());
  v4[0] = 4;
  const Row rows[] = {
      {"version 1", mesh_fixture::File(1, mesh_fixture::OneTriangle()), true, {1, 0}, ""},
      {"version 2", mesh_fixture::File(2, mesh_fixture::SplitTree()), true, {2, 0x1122334455667788}, ""},
      {"version 4", v4, false, {0, 0}, "version 4: An unsupported version of the file has been specified."},
      {"cut in the body",
       mesh_fixture::Bytes(v4.begin(), v4.begin() + 40),
       false,
       {0, 0},
       "the mesh data are cut short or damaged (archive error endOfFile)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string path = (dir.path() / "m.tmsh_vx").string();
    mesh_fixture::Bytes bytes = row.bytes;
    if (std::string(row.name) == "cut in the body") bytes[0] = 1;
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    GtmTriangleSet* set = reinterpret_cast<GtmTriangleSet*>(&dir);  // must be emptied
    std::pair<uint32_t, int64_t> header{9, 9};
    std::string reason;
    EXPECT_EQ(SceneExportConverter::ReadMeshFile(&set, path, header, &reason), row.read);
    std::unique_ptr<GtmTriangleSet> owner(row.read ? set : nullptr);
    if (!row.read) {
      EXPECT_EQ(set, nullptr);
    }
    EXPECT_EQ(header, row.header);
    EXPECT_EQ(reason, row.reason);
  }
  GtmTriangleSet* set = nullptr;
  std::pair<uint32_t, int64_t> header;
  std::string reason;
  EXPECT_FALSE(SceneExportConverter::ReadMeshFile(&set, (dir.path() / "missing.tmsh_vx").string(), header, &reason));
  EXPECT_EQ(reason, "cannot be opened: No such file or directory");
  EXPECT_FALSE(SceneExportConverter::ReadMeshFile(nullptr, "x", header));
}
