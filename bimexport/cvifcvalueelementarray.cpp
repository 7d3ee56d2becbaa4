#include "bimexport/cvifcvalueelementarray.h"

#include <bit>
#include <cmath>

#include "bimexport/cvifclog.h"
#include "bimexport/ifcutil.h"

namespace {

// -1, 0 or 1 for a before, equal to or after b; exact, -0.0 equal to 0.0. A NaN equals a NaN
// and comes after every number, so a NaN value cannot break the map's order.
int CompareExactly(double a, double b) {
  const bool aNan = std::isnan(a), bNan = std::isnan(b);
  if (aNan || bNan) return static_cast<int>(aNan) - static_cast<int>(bNan);
  return a < b ? -1 : (b < a ? 1 : 0);
}

template <class Map>
Map& InnerMapOf(std::map<int32_t, Map>& outer, int dimension, const CVIfcValueKey& key) {
  auto found = outer.find(dimension);
  if (found == outer.end() || key.count != dimension) {
    // A dimension that Initialize did not prepare, or values of another number.
    CVIFC_LOG_SOURCE_POSITION();
  }
  return found != outer.end() ? found->second : outer[dimension];
}

}  // namespace

bool CVIfcValueKeyLess::operator()(const CVIfcValueKey& a, const CVIfcValueKey& b) const {
  if (a.count != b.count) CVIFC_LOG_SOURCE_POSITION();
  for (int32_t i = 0; i < a.count && i < static_cast<int32_t>(a.values.size()); ++i) {
    const int order = CompareExactly(a.values[i], b.values[i]);
    if (order != 0) return order < 0;
  }
  return a.count < b.count;  // keeps the order strict should counts ever differ
}

bool CVIfcValueKeyEqual::operator()(const CVIfcValueKey& a, const CVIfcValueKey& b) const {
  if (a.count != b.count) {
    CVIFC_LOG_SOURCE_POSITION();
    return false;
  }
  for (int32_t i = 0; i < a.count && i < static_cast<int32_t>(a.values.size()); ++i) {
    if (CompareExactly(a.values[i], b.values[i]) != 0) return false;
  }
  return true;
}

std::size_t CVIfcValueKeyHash::operator()(const CVIfcValueKey& key) const {
  std::uint64_t hash = static_cast<std::uint64_t>(key.count);
  for (int32_t i = 0; i < key.count && i < static_cast<int32_t>(key.values.size()); ++i) {
    const double v = key.values[i];
    // Equal keys hash alike: every NaN as one value, -0.0 as 0.0.
    const std::uint64_t bits = std::isnan(v) ? 0x7ff8000000000000ull : std::bit_cast<std::uint64_t>(v + 0.0);
    hash = (hash ^ bits) * 0x9e3779b97f4a7c15ull;
    hash ^= hash >> 31;
  }
  return static_cast<std::size_t>(hash);
}

void CVIfcValueElementArray::Initialize() {
  m_directions[2];
  m_directions[3];
  m_points[1];
  m_points[2];
  m_points[3];
}

void CVIfcValueElementArray::Clear() {
  // Swapped with empty ones, so that the memory of the buckets goes back too.
  decltype(m_directions)().swap(m_directions);
  decltype(m_points)().swap(m_points);
  decltype(m_styles)().swap(m_styles);
  decltype(m_singleValues)().swap(m_singleValues);
}

IfcDirection* CVIfcValueElementArray::GetDirectionOf(int dimension, const CVIfcValueKey& key) {
  KeyMap<IfcDirection>& directions = InnerMapOf(m_directions, dimension, key);
  auto found = directions.find(key);
  if (found != directions.end()) return found->second;
  const RosePoolScope kept(m_design, RoseArena::kKept);  // shared by later instances
  IfcDirection* direction = IfcDirection::NewInDesign(m_design);
  for (int32_t i = 0; i < key.count; ++i) direction->DirectionRatios()->Append(key.values[i]);
  direction->MarkModified();
  directions.emplace(key, direction);
  return direction;
}

IfcCartesianPoint* CVIfcValueElementArray::GetCartesianPointOf(int dimension,
                                                               const CVIfcValueKey& key) {
  KeyMap<IfcCartesianPoint>& points = InnerMapOf(m_points, dimension, key);
  auto found = points.find(key);
  if (found != points.end()) return found->second;
  const RosePoolScope kept(m_design, RoseArena::kKept);  // shared by later instances
  IfcCartesianPoint* point = IfcCartesianPoint::NewInDesign(m_design);
  for (int32_t i = 0; i < key.count; ++i) point->Coordinates()->Append(key.values[i]);
  point->MarkModified();
  points.emplace(key, point);
  return point;
}

IfcPresentationStyleAssignment* CVIfcValueElementArray::GetSurfaceStyle(double red, double green,
                                                                        double blue) {
  const CVIfcValueKey colour = MakeKey(red, green, blue);
  auto found = m_styles.find(colour);
  if (found != m_styles.end()) return found->second;
  const RosePoolScope kept(m_design, RoseArena::kKept);  // shared by later instances
  IfcPresentationStyleAssignment* style = CreateSurfaceStyle(colour);
  m_styles.emplace(colour, style);
  return style;
}

IfcPresentationStyleAssignment* CVIfcValueElementArray::CreateSurfaceStyle(
    const CVIfcValueKey& colour) {
  IfcColourRgb* rgb = IfcColourRgb::NewInDesign(m_design);
  rgb->Red(colour.values[0]);
  rgb->Green(colour.values[1]);
  rgb->Blue(colour.values[2]);

  IfcSurfaceStyleShading* shading = IfcSurfaceStyleShading::NewInDesign(m_design);
  shading->SurfaceColour(rgb);

  IfcSurfaceStyleElementSelect* element = IfcSurfaceStyleElementSelect::NewInDesign(m_design);
  element->_IfcSurfaceStyleShading(shading);

  IfcSurfaceStyle* surface = IfcSurfaceStyle::NewInDesign(m_design);
  surface->Side(IfcSurfaceSide::BOTH);
  surface->Name("");
  surface->Styles()->AddUnique(element);

  IfcPresentationStyleSelect* select = IfcPresentationStyleSelect::NewInDesign(m_design);
  select->_IfcSurfaceStyle(surface);

  IfcPresentationStyleAssignment* assignment =
      IfcPresentationStyleAssignment::NewInDesign(m_design);
  assignment->Styles()->AddUnique(select);
  assignment->MarkModified();
  return assignment;
}

IfcPropertySingleValue* CVIfcValueElementArray::GetPropertySingleValue(const std::string& name,
                                                                       const std::string& value) {
  std::unordered_map<std::string, IfcPropertySingleValue*>& values = m_singleValues[name];
  auto found = values.find(value);
  if (found != values.end()) return found->second;
  const RosePoolScope kept(m_design, RoseArena::kKept);  // shared by later instances
  IfcPropertySingleValue* single = IfcPropertySingleValue::NewInDesign(m_design);
  single->Name(name);
  single->Description("");
  single->NominalValue(CreateIdentifierValue(m_design, value));
  single->MarkModified();
  values.emplace(value, single);
  return single;
}
