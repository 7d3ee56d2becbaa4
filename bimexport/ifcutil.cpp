#include "bimexport/ifcutil.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <iterator>
#include <memory>
#include <mutex>
#include <random>
#include <unistd.h>

#include "bimexport/cvifcvalueelementarray.h"
#include "platform/rose/rose.h"
#include "platform/vxbase/varnoxbaseenv.h"

namespace {

constexpr char kGlobalIdAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_$";

// Marks 16 random bytes as a version-4, variant-1 UUID.
void StampVersion4(GuidBytes& guid) {
  guid[6] = static_cast<uint8_t>((guid[6] & 0x0F) | 0x40);
  guid[8] = static_cast<uint8_t>((guid[8] & 0x3F) | 0x80);
}

// Fallback when the OS random source fails: a generator seeded once from the clock, the
// process id and an address, so ids stay distinct within and across runs.
void FillFromFallback(GuidBytes& guid) {
  static std::mutex mutex;
  static std::mt19937_64 engine([] {
    std::seed_seq seq{static_cast<uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count()),
                      static_cast<uint64_t>(getpid()), static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&mutex))};
    return std::mt19937_64(seq);
  }());
  std::lock_guard<std::mutex> lock(mutex);
  for (size_t i = 0; i < guid.size(); i += 8) {
    uint64_t word = engine();
    for (size_t k = 0; k < 8; ++k) guid[i + k] = static_cast<uint8_t>(word >> (8 * k));
  }
}

// Fills the buffer from the OS random source; false when the source fails.
bool FillFromOperatingSystem(uint8_t* data, size_t size) {
  size_t filled = 0;
  while (filled < size) {
    const ssize_t got = getrandom(data + filled, size - filled, 0);
    if (got > 0)
      filled += static_cast<size_t>(got);
    else if (!(got < 0 && errno == EINTR))
      return false;
  }
  return true;
}

// Random bytes are drawn 4 KiB at a time: designs hold hundreds of thousands of roots.
GuidBytes GuidFromOperatingSystem() {
  thread_local std::array<uint8_t, 4096> pool;
  thread_local size_t used = pool.size();
  GuidBytes guid{};
  if (used == pool.size()) {
    if (!FillFromOperatingSystem(pool.data(), pool.size())) {
      FillFromFallback(guid);
      StampVersion4(guid);
      return guid;
    }
    used = 0;
  }
  std::copy_n(pool.begin() + static_cast<std::ptrdiff_t>(used), guid.size(), guid.begin());
  used += guid.size();
  StampVersion4(guid);
  return guid;
}

GuidSource& InstalledGuidSource() {
  static GuidSource source;
  return source;
}

}  // namespace

// ---- GlobalId -----------------------------------------------------------------------------

void SetGuidSource(GuidSource source) { InstalledGuidSource() = std::move(source); }

GuidSource MakeSeededGuidSource(uint64_t seed) {
  auto engine = std::make_shared<std::mt19937_64>(seed);
  return [engine]() {
    GuidBytes guid{};
    for (size_t i = 0; i < guid.size(); i += 8) {
      uint64_t word = (*engine)();
      for (size_t k = 0; k < 8; ++k) guid[i + k] = static_cast<uint8_t>(word >> (8 * k));
    }
    StampVersion4(guid);
    return guid;
  };
}

GuidBytes NewGuid() {
  const GuidSource& source = InstalledGuidSource();
  return source ? source() : GuidFromOperatingSystem();
}

namespace {

// The two characters of every 12-bit number, high 6 bits first: a GUID's compressed text is
// byte 0 (as a 12-bit number below 256) and then the 12-bit halves of bytes 1..15.
struct GlobalIdPairs {
  std::array<std::array<char, 2>, 4096> pairs{};
  constexpr GlobalIdPairs() {
    for (std::size_t i = 0; i < pairs.size(); ++i) pairs[i] = {kGlobalIdAlphabet[i >> 6], kGlobalIdAlphabet[i & 0x3F]};
  }
};
constexpr GlobalIdPairs kGlobalIdPairs;

void WritePair(char* at, uint32_t twelveBits) {
  const std::array<char, 2>& pair = kGlobalIdPairs.pairs[twelveBits];
  at[0] = pair[0];
  at[1] = pair[1];
}

// The 22 characters of a GUID's compressed text at `text`, followed by a NUL.
void WriteGlobalId(const GuidBytes& guid, char (&text)[23]) {
  // Byte 0 gives two characters: its top 2 bits, then its low 6 bits.
  WritePair(text, guid[0]);
  // Bytes 1..15 in five groups of 3 bytes, each 4 characters of 6 bits, high bits first.
  for (size_t group = 0; group < 5; ++group) {
    const size_t at = 1 + 3 * group;
    const uint32_t bits = (uint32_t{guid[at]} << 16) | (uint32_t{guid[at + 1]} << 8) | uint32_t{guid[at + 2]};
    WritePair(text + 2 + 4 * group, bits >> 12);
    WritePair(text + 4 + 4 * group, bits & 0xFFF);
  }
  text[22] = '\0';
}

}  // namespace

std::string EncodeGlobalId(const GuidBytes& guid) {
  char text[23];
  WriteGlobalId(guid, text);
  return std::string(text, 22);
}

std::string NewGlobalId() { return EncodeGlobalId(NewGuid()); }

// ---- IFC instances -----------------------------------------------------------------------

void SetGlobalId(IfcRoot* root) {
  if (root == nullptr) return;
  char text[23];  // every root gets one: no string made on the heap for it
  WriteGlobalId(NewGuid(), text);
  root->GlobalId(text);
  root->MarkModified();
}

namespace {

IfcOwnerHistory* CreateOwnerHistory(RoseDesign* design) {
  IfcOwnerHistory* history = IfcOwnerHistory::NewInDesign(design);

  IfcPerson* person = IfcPerson::NewInDesign(design);
  person->GivenName("");
  person->FamilyName("");

  IfcPersonAndOrganization* user = IfcPersonAndOrganization::NewInDesign(design);
  user->ThePerson(person);
  IfcOrganization* userOrganization = IfcOrganization::NewInDesign(design);
  userOrganization->Name("");
  user->TheOrganization(userOrganization);

  IfcApplication* application = IfcApplication::NewInDesign(design);
  char version[64];
  std::snprintf(version, sizeof version, "%d.%d.%d.%d", 1, 0, 0, 0);
  char fullName[64];
  std::snprintf(fullName, sizeof fullName, "%s %s", "Varnox", "Model Exporter");
  IfcOrganization* developer = IfcOrganization::NewInDesign(design);
  developer->Name("Corvane Co. Ltd.");
  application->ApplicationDeveloper(developer);
  application->Version(version);
  application->ApplicationFullName(fullName);
  application->ApplicationIdentifier("Varnox");

  history->OwningUser(user);
  history->OwningApplication(application);
  history->ChangeAction(IfcChangeActionEnum::NOCHANGE);
  // Seconds since 1970 (UTC), truncated to 32 bits.
  history->CreationDate(static_cast<int32_t>(static_cast<int64_t>(std::time(nullptr))));
  history->MarkModified();
  return history;
}

IfcUnit* NamedUnit(RoseDesign* design, IfcNamedUnit* unit) {
  IfcUnit* select = IfcUnit::NewInDesign(design);
  select->_IfcNamedUnit(unit);
  return select;
}

IfcSIUnit* CreateSIUnit(RoseDesign* design, IfcUnitEnum type, IfcSIUnitName name) {
  IfcSIUnit* unit = IfcSIUnit::NewInDesign(design);
  unit->UnitType(type);
  unit->Name(name);
  return unit;
}

IfcConversionBasedUnit* CreateDegreeUnit(RoseDesign* design) {
  IfcConversionBasedUnit* degree = IfcConversionBasedUnit::NewInDesign(design);
  IfcDimensionalExponents* exponents = IfcDimensionalExponents::NewInDesign(design);
  exponents->LengthExponent(0);
  exponents->MassExponent(0);
  exponents->TimeExponent(0);
  exponents->ElectricCurrentExponent(0);
  exponents->ThermodynamicTemperatureExponent(0);
  exponents->AmountOfSubstanceExponent(0);
  exponents->LuminousIntensityExponent(0);
  degree->Dimensions(exponents);
  degree->UnitType(IfcUnitEnum::PLANEANGLEUNIT);
  degree->Name("DEGREE");

  IfcMeasureWithUnit* factor = IfcMeasureWithUnit::NewInDesign(design);
  IfcMeasureValue* measure = IfcMeasureValue::NewInDesign(design);
  measure->_IfcRatioMeasure(0.0174532925199433);  // this decimal, not pi / 180
  IfcValue* value = IfcValue::NewInDesign(design);
  value->_IfcMeasureValue(measure);
  factor->ValueComponent(value);
  IfcSIUnit* radian = CreateSIUnit(design, IfcUnitEnum::PLANEANGLEUNIT, IfcSIUnitName::RADIAN);
  factor->UnitComponent(NamedUnit(design, radian));
  degree->ConversionFactor(factor);
  return degree;
}

// GlobalId, owner history and empty name and description, as every root here starts.
void InitializeRoot(IfcRoot* relation, IfcOwnerHistory* history) {
  SetGlobalId(relation);
  AssignOwnerHistory(relation, history);
  relation->Name("");
  relation->Description("");
}

// Adds a property unless the set holds it already.
void AddProperty(IfcPropertySet* set, IfcProperty* property) { set->HasProperties()->AddUnique(property); }

// `history` is the design's owner history, or null until it is looked up (after the set is
// made, as SetOwnerHistory would, so that a design's first history is numbered after it).
IfcPropertySet* CreateOnePropertySet(CVIfcValueElementArray* caches, IfcOwnerHistory*& history, const std::string& name,
                                     const PropertyMultimap& properties) {
  RoseDesign* design = caches->GetDesign();
  IfcPropertySet* set = IfcPropertySet::NewInDesign(design);
  if (history == nullptr) history = GetOwnerHistory(design);
  InitializeRoot(set, history);
  set->Name(name);
  set->HasProperties()->Reserve(properties.size());  // one property per name at the most
  for (auto at = properties.begin(); at != properties.end();) {
    // Equal names stand one after the other: the run ends at the first other name.
    const auto first = at;
    auto end = std::next(first);
    while (end != properties.end() && end->first == first->first) ++end;
    if (std::next(first) == end) {
      AddProperty(set, caches->GetPropertySingleValue(first->first, first->second));
    } else {
      IfcPropertyListValue* list = IfcPropertyListValue::NewInDesign(design);
      list->Name(first->first);
      list->Description("");
      for (auto pair = first; pair != end; ++pair)
        list->ListValues()->Append(CreateIdentifierValue(design, pair->second));
      AddProperty(set, list);
    }
    at = end;
  }
  set->MarkModified();
  return set;
}

}  // namespace

IfcOwnerHistory* GetOwnerHistory(RoseDesign* design) {
  if (design == nullptr) return nullptr;
  IfcOwnerHistory* history = RoseCast<IfcOwnerHistory>(design->FindByName(kOwnerHistoryDesignName));
  if (history == nullptr) {
    const RosePoolScope kept(design, RoseArena::kKept);  // found again by its name
    history = CreateOwnerHistory(design);
    design->AddName(kOwnerHistoryDesignName, history);
  }
  return history;
}

void AssignOwnerHistory(IfcRoot* root, IfcOwnerHistory* history) {
  if (root == nullptr || history == nullptr) return;
  root->OwnerHistory(history);
  root->MarkModified();
}

void SetOwnerHistory(RoseDesign* design, IfcRoot* root) {
  if (root != nullptr) AssignOwnerHistory(root, GetOwnerHistory(design));
}

IfcUnitAssignment* CreateUnitAssignment(RoseDesign* design) {
  IfcUnitAssignment* units = IfcUnitAssignment::NewInDesign(design);
  IfcSIUnit* millimetre = CreateSIUnit(design, IfcUnitEnum::LENGTHUNIT, IfcSIUnitName::METRE);
  millimetre->Prefix(IfcSIPrefix::MILLI);
  units->Units()->AddUnique(NamedUnit(design, millimetre));
  IfcSIUnit* area = CreateSIUnit(design, IfcUnitEnum::AREAUNIT, IfcSIUnitName::SQUARE_METRE);
  area->Prefix(IfcSIPrefix::MILLI);
  units->Units()->AddUnique(NamedUnit(design, area));
  units->Units()->AddUnique(NamedUnit(design, CreateDegreeUnit(design)));
  units->MarkModified();
  return units;
}

IfcRelAggregates* CreateRelAggregates(RoseDesign* design, IfcObjectDefinition* relating, IfcObjectDefinition* related) {
  IfcRelAggregates* relation = IfcRelAggregates::NewInDesign(design);
  InitializeRoot(relation, GetOwnerHistory(design));
  relation->RelatingObject(relating);
  if (related != nullptr) relation->RelatedObjects()->AddUnique(related);
  relation->MarkModified();
  return relation;
}

IfcRelContainedInSpatialStructure* CreateRelContainedInSpatialStructure(RoseDesign* design,
                                                                        IfcSpatialElement* structure,
                                                                        IfcProduct* product) {
  IfcRelContainedInSpatialStructure* relation = IfcRelContainedInSpatialStructure::NewInDesign(design);
  InitializeRoot(relation, GetOwnerHistory(design));
  relation->RelatingStructure(structure);
  if (product != nullptr) relation->RelatedElements()->AddUnique(product);
  relation->MarkModified();
  return relation;
}

void CreatePropertySet(CVIfcValueElementArray* caches, const PropertySetTable& table, IfcObjectDefinition* object) {
  if (caches == nullptr || object == nullptr || table.empty()) return;
  RoseDesign* design = caches->GetDesign();
  if (design == nullptr) return;
  IfcOwnerHistory* history = nullptr;  // looked up once for every root the table makes
  for (const auto& [name, properties] : table) {
    if (properties.empty()) continue;  // an empty HasProperties is not allowed
    IfcPropertySet* set = CreateOnePropertySet(caches, history, name, properties);
    IfcRelDefinesByProperties* relation = IfcRelDefinesByProperties::NewInDesign(design);
    InitializeRoot(relation, history);
    relation->RelatedObjects()->AddUnique(object);
    IfcPropertySetDefinitionSelect* definition = IfcPropertySetDefinitionSelect::NewInDesign(design);
    definition->_IfcPropertySetDefinition(set);
    relation->RelatingPropertyDefinition(definition);
    relation->MarkModified();
  }
}

IfcValue* CreateIdentifierValue(RoseDesign* design, std::string text) {
  IfcSimpleValue* simple = IfcSimpleValue::NewInDesign(design);
  simple->_IfcIdentifier(text.c_str());
  IfcValue* value = IfcValue::NewInDesign(design);
  value->_IfcSimpleValue(simple);
  return value;
}

// ---- Names --------------------------------------------------------------------------------

std::string ElementTypeName(int code) {
  static const std::map<int, std::string> names = {
      {0, "Unknown"},
      {1, "Plane"},
      {2, "Cylinder"},
      {3, "Flange"},
      {4, "Elbow"},
      {5, "Tee"},
      {6, "Box"},
      {7, "Reducer"},
      {8, "Valve"},
      {9, "Steel Custom"},
      {10, "Steel H Section"},
      {11, "Steel I Section"},
      {12, "Steel T Section"},
      {13, "Steel Angle"},
      {14, "Steel Channel"},
      {15, "Steel Flat"},
      {16, "Steel Square Pipe"},
      {17, "Steel Round Pipe"},
      {18, "Duct Straight"},
      {19, "Duct Elbow"},
      {20, "Duct Hopper"},
      {21, "Duct Scurve"},
      {22, "Duct Connection"},
  };
  auto found = names.find(code);
  return found != names.end() ? found->second : "Other";
}

// ---- Text conversions ---------------------------------------------------------------------

std::string ConvertWideToUtf8(const std::u16string& text) {
  const std::u16string_view upToNul(text.c_str());
  // ASCII is its own UTF-8 whatever the code page: most names are, and skip the two passes.
  if (std::all_of(upToNul.begin(), upToNul.end(), [](char16_t unit) { return unit < 0x80; }))
    return std::string(upToNul.begin(), upToNul.end());
  return vxbase::VarnoxBaseEnv::ConvertStringUCS2IntoUTF8(upToNul);
}

std::u16string ConvertUtf8ToWide(const std::string& text) {
  const std::string_view upToNul(text.c_str());
  return vxbase::VarnoxBaseEnv::ConvertStringUTF8IntoUCS2(upToNul);
}

std::string ConvertAcpToUtf8(const char* text) {
  if (text == nullptr) return std::string();
  return vxbase::VarnoxBaseEnv::ConvertStringUCS2IntoUTF8(vxbase::VarnoxBaseEnv::ConvertStringAcpIntoUCS2(text));
}

std::u16string ConvertFullWidthToAscii(std::u16string text) {
  constexpr char16_t kFirst = u'\uFF01', kLast = u'\uFF5D', kShift = kFirst - u'!';
  for (char16_t& c : text)
    if (c >= kFirst && c <= kLast) c = static_cast<char16_t>(c - kShift);
  return text;
}

// ---- Number texts -------------------------------------------------------------------------

namespace {

// Writes the text of `std::ostream << value` in the classic locale (%g, 6 digits) at `at`, which
// has room for 32 characters; returns its end. A whole number below a million in magnitude is
// its digits in that format (no exponent, no point), and the integer formatting is the faster.
char* WriteDouble(char* at, double value) {
  if (value > -1e6 && value < 1e6 && value == std::trunc(value) && !(value == 0 && std::signbit(value)))
    return std::to_chars(at, at + 32, static_cast<int32_t>(value)).ptr;
  return std::to_chars(at, at + 32, value, std::chars_format::general, 6).ptr;
}

}  // namespace

std::string ConvertDoubleToString(double value) {
  char text[32];
  return std::string(text, WriteDouble(text, value));
}

std::string ConvertIntToString(int32_t value) { return std::to_string(value); }

std::string ConvertLongToString(int32_t value) { return std::to_string(value); }

std::string ConvertVectorToString(double x, double y, double z) {
  char text[3 * 32 + 2];
  char* end = WriteDouble(text, x);
  *end++ = ',';
  end = WriteDouble(end, y);
  *end++ = ',';
  return std::string(text, WriteDouble(end, z));
}

// ---- Geometry -----------------------------------------------------------------------------

float CalcAngleBetweenVectors(const vxbase::VxbVector3& a, const vxbase::VxbVector3& b) {
  const float product = static_cast<float>(a.LengthSQ()) * static_cast<float>(b.LengthSQ());
  if (!(product >= 1e-24f)) return 0.0f;  // zero vector or not a number
  const double dot = a.x * b.x + a.y * b.y + a.z * b.z;
  // Long legs overflow the single-precision product (and the dot product): their cosine is
  // taken in double precision, since a quotient of infinities would bend every such pair by 90
  // degrees or none.
  const bool overflows = !std::isfinite(product) || !std::isfinite(static_cast<float>(dot));
  const float cosine = overflows ? static_cast<float>(dot / std::sqrt(a.LengthSQ() * b.LengthSQ()))
                                 : static_cast<float>(dot) / std::sqrt(product);
  if (cosine > 1.0f) return 0.0f;
  if (cosine < -1.0f) return 3.1415927f;
  return std::acos(cosine);
}

float CalcHalfAngleFactor(float angle) {
  const float c = std::cos(angle * 0.5f);
  if (c < 1e-12f || c > 1.0f) return -1.0f;
  const float factor = 1.0f / ((1.0f / c - c) * c);
  // A bend too small to resolve in single precision has no finite factor: treat it like
  // the other degenerate angles rather than hand infinity to the facet builders.
  return std::isfinite(factor) ? factor : -1.0f;
}

PerpendicularAxes CalcPerpendicularAxes(double dx, double dy, double dz) {
  const double ax = std::fabs(dx), ay = std::fabs(dy), az = std::fabs(dz);
  double e[3] = {0.0, 0.0, 0.0};
  if (az < std::min(ax, ay))
    e[2] = 1.0;
  else if (ax <= ay)
    e[0] = 1.0;
  else
    e[1] = 1.0;
  const double d[3] = {dx, dy, dz};
  double u[3], v[3];
  vxbase::VarnoxBaseEnv::BfVecPrd(d, e, u);
  vxbase::VxbVector3 unitU(u[0], u[1], u[2]);
  unitU.Normalize(1.0);
  const double uu[3] = {unitU.x, unitU.y, unitU.z};
  vxbase::VarnoxBaseEnv::BfVecPrd(d, uu, v);
  return PerpendicularAxes{unitU, vxbase::VxbVector3(v[0], v[1], v[2])};
}
