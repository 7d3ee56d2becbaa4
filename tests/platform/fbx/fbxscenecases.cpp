/*
 * Turns a table of small scene descriptions into two things for each case: a scene made through
 * the FBX API, and the JSON summary expected of a file written from it. BuildScene creates the
 * settings, then all materials, then the meshes in order, since a mesh refers to materials by
 * index and to its parent by name. ExpectedSummary never looks at the built scene; it works the
 * result out again from the same description. A constant changed on one side, such as a layer name
 * or a shininess, therefore has to change on the other.
 */
#include "fbxscenecases.h"

#include <filesystem>
#include <map>

using namespace fbxsdk;
using nlohmann::json;

namespace fbxtest {

namespace {

// Even points lie at y 0 and odd ones at y 5, so successive points zigzag along x: point 3 is (30,
// 5, 0.75).
FbxVector4 Point(int i) { return FbxVector4(i * 10.0, (i % 2) * 5.0, i * 0.25, 1.0); }

// Everything but the diffuse and transparent colours is fixed here and repeated as literals in
// ExpectedSummary.
void SetMaterialValues(FbxSurfacePhong& m, const WantedMaterial& wanted) {
  m.Emissive.Set(FbxDouble3(0.0, 0.0, 0.0));
  m.Ambient.Set(FbxDouble3(1.0, 0.0, 0.0));
  m.Diffuse.Set(wanted.diffuse);
  // The factor below is 1 for every material, so this colour alone tells a transparent material
  // from an opaque one.
  m.TransparentColor.Set(wanted.transparent ? FbxDouble3(1.0, 1.0, 1.0) : FbxDouble3(0.0, 0.0, 0.0));
  m.TransparencyFactor.Set(1.0);
  m.ShadingModel.Set("Phong");
  m.Shininess.Set(0.5);
  m.SpecularFactor.Set(0.0);
}

// Adds one strip mesh under its parent and records the node in `nodes` for later children.
// `materials` must be in the order of the case's list, because wanted.materials holds indices into
// it.
void BuildMesh(FbxScene& scene, const WantedMesh& wanted, const std::vector<FbxSurfacePhong*>& materials,
               std::map<std::string, FbxNode*>& nodes) {
  FbxNode* node = FbxNode::Create(&scene, wanted.name.c_str());
  FbxMesh* mesh = FbxMesh::Create(&scene, "mesh");
  // The mesh must hang on the node before the material step below, which reaches the node through
  // mesh->GetNode().
  node->AddNodeAttribute(mesh);
  // The normals are attached through layer 0 further down, so that layer has to exist.
  if (mesh->GetLayer(0) == nullptr) mesh->CreateLayer();
  FbxLayerElementNormal* normals = FbxLayerElementNormal::Create(mesh, "Normal");
  normals->SetMappingMode(FbxLayerElement::eByControlPoint);
  normals->SetReferenceMode(FbxLayerElement::eDirect);
  // Sizes the point array first; the pointer fetched next is written for indices 0 to points - 1.
  mesh->InitControlPoints(wanted.points);
  FbxVector4* points = mesh->GetControlPoints();
  for (int i = 0; i < wanted.points; ++i) {
    points[i] = Point(i);
    normals->GetDirectArray().Add(FbxVector4(0.0, i % 2 ? 1.0 : -1.0, 0.0, 1.0));
  }
  mesh->GetLayer(0)->SetNormals(normals);
  // Each point after the second closes one more triangle: 38 points give 36. A strip needs at
  // least 3 points to have any.
  const int triangles = wanted.points - 2;
  for (int k = 0; k < triangles; ++k) {
    mesh->BeginPolygon(-1, -1, -1, true);
    mesh->AddPolygon(k);
    // Odd triangles swap their last two corners so that the whole strip keeps one winding:
    // triangle 0 is 0, 1, 2 and triangle 1 is 1, 3, 2.
    mesh->AddPolygon(k % 2 ? k + 2 : k + 1);
    mesh->AddPolygon(k % 2 ? k + 1 : k + 2);
    mesh->EndPolygon();
  }
  if (wanted.uv) {
    FbxLayerElementUV* uv = mesh->CreateElementUV("DiffuseUV", FbxLayerElement::eTextureDiffuse);
    uv->SetMappingMode(FbxLayerElement::eByPolygonVertex);
    uv->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    // One UV per control point, shared through the index array. u passes 1 from point 9 on, so a
    // strip of 20 points ends at 2.375; v is 1 or 0.25.
    for (int i = 0; i < wanted.points; ++i) uv->GetDirectArray().Add(FbxVector2(i / 8.0, 1.0 - (i % 2) * 0.75));
    uv->GetIndexArray().SetCount(3 * triangles);
    // The corners follow the same swap as the polygons above. If the two loops differed, a corner
    // would get the UV of another point.
    for (int k = 0; k < triangles; ++k) {
      uv->GetIndexArray().SetAt(3 * k, k);
      uv->GetIndexArray().SetAt(3 * k + 1, k % 2 ? k + 2 : k + 1);
      uv->GetIndexArray().SetAt(3 * k + 2, k % 2 ? k + 1 : k + 2);
    }
  }
  if (wanted.colours) {
    FbxLayerElementVertexColor* colours = mesh->CreateElementVertexColor();
    colours->SetMappingMode(FbxLayerElement::eByPolygonVertex);
    colours->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    colours->GetDirectArray().Add(FbxColor(1.0, 0.0, 0.0, 1.0));
    // The direct array has a single colour, so every polygon corner points at entry 0.
    for (int i = 0; i < 3 * triangles; ++i) colours->GetIndexArray().Add(0);
  }
  if (!wanted.materials.empty()) {
    FbxLayerElementMaterial* element = mesh->CreateElementMaterial();
    element->SetMappingMode(FbxLayerElement::eByPolygon);
    element->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    // The order of these calls sets the node's own material slots, which the polygon indices below
    // refer to, not the positions in the case's list.
    for (const int m : wanted.materials) mesh->GetNode()->AddMaterial(materials[static_cast<size_t>(m)]);
    element->GetIndexArray().SetCount(mesh->GetPolygonCount());
    const int count = static_cast<int>(wanted.materials.size());
    // Polygons take the slots in turn: with two materials they get 0, 1, 0, 1 and so on.
    for (int p = 0; p < mesh->GetPolygonCount(); ++p) element->GetIndexArray().SetAt(p, p % count);
  }
  node->SetShadingMode(FbxNode::eLightShading);
  // at() throws for a parent that has not been built yet, so a parent must come before its
  // children in the case's meshes.
  FbxNode* parent = wanted.parent.empty() ? scene.GetRootNode() : nodes.at(wanted.parent);
  parent->AddChild(node);
  nodes[wanted.name] = node;
}

// Components are passed on unrounded: a colour given as 0.3f is expected as the double
// 0.30000001192092896, not 0.3.
json Vector(const FbxDouble3& v) { return json::array({v[0], v[1], v[2]}); }

// The braces fill WantedMesh by position, so the argument order here depends on the field order of
// the struct.
WantedMesh Mesh(std::string name, int points, std::vector<int> materials, bool uv = false, bool colours = false,
                std::string parent = {}) {
  return WantedMesh{std::move(name), points, std::move(materials), uv, colours, std::move(parent)};
}

// `transparent` and `textured` are both bool and filled by position; swapping the two fields in
// the struct would still compile.
WantedMaterial Material(std::string name, FbxDouble3 diffuse, bool transparent = false, bool textured = false) {
  return WantedMaterial{std::move(name), diffuse, transparent, textured};
}

}  // namespace

const std::vector<SceneCase>& SceneCases() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. Meshes must be listed in pre-order of the node tree, as Flange directly after its
  // parent Tee. The Scan mesh has 180000 points of three 8-byte coordinates, 4,320,000 bytes, just
  // over the 4,194,304 of 4 MiB.
  static const std::vector<SceneCase> cases = {
      {"one_mesh_mm_z_up",
       0.1,
       true,
       TextureUse::None,
       {Material("material_Pipe", {0.75, 0.75, 0.0})},
       {Mesh("Pipe", 38, {0})}},
      {"many_meshes_m_y_up",
       100.0,
       false,
       TextureUse::None,
       {Material("material_PipeFittngs", {0.5, 0.5, 0.5})},
       {Mesh("Elbow-1", 6, {0}), Mesh("Elbow-2", 7, {0}), Mesh("Valve \xe5\xbc\x81", 5, {0}), Mesh("Tee", 40, {0}),
        Mesh("Flange", 4, {0}, false, false, "Tee")}},
      {"several_materials_cm",
       1.0,
       true,
       TextureUse::None,
       {Material("material_Duct", {0.75, 0.75, 0.0}), Material("material_Steel", {0.3f, 0.6f, 0.9f})},
       {Mesh("Duct", 12, {0, 1})}},
      {"texture_referenced_inch",
       2.54,
       false,
       TextureUse::Referenced,
       {Material("material_PlaneTransparent", {0.75, 0.75, 0.0}, true, true)},
       {Mesh("Plane", 20, {0}, true)}},
      {"texture_embedded_foot",
       30.48,
       true,
       TextureUse::Embedded,
       {Material("material_PipeTransparent", {0.1, 0.2, 0.3}, true, true),
        Material("material_Pipe", {0.75, 0.75, 0.0})},
       {Mesh("Pipe-1", 10, {0}, true), Mesh("Pipe-2", 10, {1})}},
      {"vertex_colours_mm_y_up", 0.1, false, TextureUse::None, {}, {Mesh("child", 30, {}, false, true)}},
      // arrays of more than 4 MiB: compressed in parts side by side, still one stream each
      {"one_large_mesh_mm",
       0.1,
       true,
       TextureUse::None,
       {Material("material_Pipe", {0.75, 0.75, 0.0})},
       {Mesh("Scan", 180000, {0})}},
  };
  return cases;
}

// c.textures is not read here: a referenced and an embedded texture give the same scene, and only
// the expected summary tells them apart.
FbxScene* BuildScene(FbxManager& manager, const SceneCase& c, const std::string& texturePath) {
  FbxScene* scene = FbxScene::Create(&manager, "My Scene");
  FbxDocumentInfo* info = FbxDocumentInfo::Create(&manager, "SceneInfo");
  info->mTitle = "Varnox to Fbx";
  info->mSubject = "Export from Varnox.";
  info->mAuthor = "Varnox.";
  scene->SetSceneInfo(info);
  FbxGlobalSettings& settings = scene->GetGlobalSettings();
  const FbxAxisSystem& axes = c.zUp ? FbxAxisSystem::MayaZUp : FbxAxisSystem::MayaYUp;
  // Axes and unit are only declared in the settings. BuildMesh uses the same coordinates in every
  // case, so 10 along x means 10 mm or 10 m depending on the case.
  settings.SetAxisSystem(axes);
  settings.SetOriginalUpAxis(axes);
  settings.SetSystemUnit(FbxSystemUnit(c.unitScaleFactor));
  settings.SetOriginalSystemUnit(FbxSystemUnit(c.unitScaleFactor));
  std::vector<FbxSurfacePhong*> materials;
  for (const WantedMaterial& wanted : c.materials) {
    FbxSurfacePhong* material = FbxSurfacePhong::Create(scene, wanted.name.c_str());
    SetMaterialValues(*material, wanted);
    if (wanted.textured) {
      // Each textured material gets its own texture object, all with one name and one file, which
      // is why ExpectedSummary lists one texture per textured material.
      FbxFileTexture* texture = FbxFileTexture::Create(scene, "Diffuse Texture");
      texture->SetFileName(texturePath.c_str());
      texture->SetTextureUse(FbxTexture::eStandard);
      texture->SetMappingType(FbxTexture::eUV);
      texture->SetMaterialUse(FbxFileTexture::eModelMaterial);
      texture->SetSwapUV(false);
      texture->SetTranslation(0.0, 0.0);
      texture->SetScale(1.0, 1.0);
      texture->SetRotation(0.0, 0.0);
      // This connection puts the texture under the material's DiffuseColor in the summary and the
      // material in the texture's used_by.
      material->Diffuse.ConnectSrcObject(texture);
    }
    materials.push_back(material);
  }
  std::map<std::string, FbxNode*> nodes;
  for (const WantedMesh& mesh : c.meshes) BuildMesh(*scene, mesh, materials, nodes);
  return scene;
}

json ExpectedSummary(const SceneCase& c, const std::string& texturePath, const std::string& outputFolder,
                     std::size_t textureBytes) {
  // Only OriginalUpAxis is taken from the axis system. The other axis values are literals, with 0,
  // 1, 2 for X, Y, Z: Z up has front axis 1 with sign -1, Y up has front axis 2 with sign 1.
  const FbxAxisSystem::FileAxes a = (c.zUp ? FbxAxisSystem::MayaZUp : FbxAxisSystem::MayaYUp).GetFileAxes();
  json summary;
  summary["global_settings"] = {{"UpAxis", c.zUp ? 2 : 1},
                                {"UpAxisSign", 1},
                                {"FrontAxis", c.zUp ? 1 : 2},
                                {"FrontAxisSign", c.zUp ? -1 : 1},
                                {"CoordAxis", 0},
                                {"CoordAxisSign", 1},
                                {"OriginalUpAxis", a.up},
                                {"OriginalUpAxisSign", 1},
                                {"UnitScaleFactor", c.unitScaleFactor},
                                {"OriginalUnitScaleFactor", c.unitScaleFactor}};
  json models = json::array();
  for (const WantedMesh& m : c.meshes) {
    const int triangles = m.points - 2;
    // The layer lists start as empty arrays, so a mesh without UVs, materials or colours is
    // expected to show [] and not to lack the key.
    json geometry = {{"name", "mesh"},
                     {"control_points", m.points},
                     {"polygons", triangles},
                     {"polygon_vertices", 3 * triangles},
                     {"normals", json::array({{{"mapping", "ByVertice"}, {"reference", "Direct"}}})},
                     {"uv_sets", json::array()},
                     {"material_layers", json::array()},
                     {"vertex_colors", json::array()}};
    if (m.uv)
      geometry["uv_sets"].push_back(
          {{"name", "DiffuseUV"}, {"mapping", "ByPolygonVertex"}, {"reference", "IndexToDirect"}});
    if (m.colours)
      geometry["vertex_colors"].push_back(
          {{"name", ""}, {"mapping", "ByPolygonVertex"}, {"reference", "IndexToDirect"}});
    json names = json::array();
    if (!m.materials.empty()) {
      geometry["material_layers"].push_back({{"mapping", "ByPolygon"}, {"reference", "IndexToDirect"}});
      // Names are listed in slot order, as BuildMesh adds them to the node.
      for (const int k : m.materials) names.push_back(c.materials[static_cast<size_t>(k)].name);
    }
    models.push_back({{"name", m.name},
                      {"type", "Mesh"},
                      {"parent", m.parent.empty() ? json(nullptr) : json(m.parent)},
                      {"Lcl Translation", {0.0, 0.0, 0.0}},
                      {"Lcl Rotation", {0.0, 0.0, 0.0}},
                      {"Lcl Scaling", {1.0, 1.0, 1.0}},
                      {"geometry", geometry},
                      {"materials", names}});
  }
  summary["models"] = models;
  // Models come in pre-order of the node tree, which is the order of the cases' meshes.
  json materials = json::array();
  json textures = json::array();
  for (const WantedMaterial& m : c.materials) {
    json material = {{"name", m.name},
                     {"ShadingModel", "Phong"},
                     {"EmissiveColor", Vector({0.0, 0.0, 0.0})},
                     {"AmbientColor", Vector({1.0, 0.0, 0.0})},
                     {"DiffuseColor", Vector(m.diffuse)},
                     {"TransparentColor", m.transparent ? Vector({1.0, 1.0, 1.0}) : Vector({0.0, 0.0, 0.0})},
                     {"TransparencyFactor", 1.0},
                     {"SpecularFactor", 0.0},
                     {"Shininess", 0.5},
                     {"ShininessExponent", 0.5},
                     {"textures", json::object()}};
    if (m.textured) {
      // Braces around one string make a JSON array of one item here, not a plain string.
      material["textures"]["DiffuseColor"] = {"Diffuse Texture"};
      // The relative name below is computed from the path text alone, without touching the disk:
      // tex/a.png for /out/tex/a.png and the folder /out.
      const bool embedded = c.textures == TextureUse::Embedded;
      textures.push_back(
          {{"name", "Diffuse Texture"},
           {"FileName", texturePath},
           {"RelativeFilename", std::filesystem::path(texturePath).lexically_relative(outputFolder).string()},
           {"embedded", embedded},
           {"content_bytes", embedded ? textureBytes : 0},
           {"used_by", {m.name}}});
    }
    materials.push_back(material);
  }
  summary["materials"] = materials;
  summary["textures"] = textures;
  return summary;
}

}  // namespace fbxtest
