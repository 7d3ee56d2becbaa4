// Library set-up: reads the per-schema entity tables and maps every early-bound class onto them.
#include "platform/rose/roselib.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "platform/rose/generated/ifcentities.h"
#include "platform/rose/rosedesign.h"
#include "platform/rose/roseschema.h"

namespace {

// One schema's entity table as read from generated/*.inc.
struct TableEntity {
  std::string super;
  bool abstract = false;
  std::vector<std::string> attrs;
  std::set<std::string> derived;
};

// Filled by a sequence of calls in which Entity must come first: Attr and Derived add to the
// entity named last, through current_. That pointer stays valid while entities are added because
// std::map does not move its nodes.
class Table {
public:
  void Entity(const char* name, const char* super, int abstract) {
    current_ = &entities_[name];
    current_->super = super;
    current_->abstract = abstract != 0;
  }
  // Only the name and its order matter here; the type and the optional mark are dropped.
  void Attr(const char* name, const char*, int) { current_->attrs.push_back(name); }
  void Derived(const char* name) { current_->derived.insert(name); }

  // Flattened attribute names (inherited first) and their derived marks, or false when the
  // entity is not in the table.
  bool Flatten(const std::string& name, std::vector<std::string>* attrs, std::set<std::string>* derived) const {
    auto it = entities_.find(name);
    if (it == entities_.end()) return false;
    // The supertype goes first, so A(x) with subtype B(y) gives x, y for B. Results are appended,
    // hence callers pass empty containers. Derived names are gathered along the whole chain, which
    // lets a subtype mark an inherited attribute.
    if (!it->second.super.empty()) Flatten(it->second.super, attrs, derived);
    attrs->insert(attrs->end(), it->second.attrs.begin(), it->second.attrs.end());
    derived->insert(it->second.derived.begin(), it->second.derived.end());
    return true;
  }

private:
  std::map<std::string, TableEntity> entities_;
  TableEntity* current_ = nullptr;
};

// These expand to calls on a variable named t, so the loaders' parameter must keep that name.
#define ROSE_ENTITY(name, super, abstract) t.Entity(name, super, abstract);
#define ROSE_ATTR(name, type, optional) t.Attr(name, type, optional);
#define ROSE_DERIVED(name) t.Derived(name);
void LoadIfc4(Table& t) {
#include "platform/rose/generated/ifc4.inc"
}
void LoadIfc2x3(Table& t){
#include "platform/rose/generated/ifc2x3.inc"
}
#undef ROSE_ENTITY
#undef ROSE_ATTR
#undef ROSE_DERIVED

std::vector<RoseWritePlan> BuildPlans(const Table& table) {
  std::vector<RoseWritePlan> plans(rose_ifc_type_count);
  for (unsigned k = 0; k < rose_ifc_type_count; ++k) {
    const RoseType* type = rose_ifc_types[k];
    if (type->isSelect) continue;
    std::vector<std::string> attrs;
    std::set<std::string> derived;
    // Plans are placed by type->index, not by k, since RoseGetWritePlan looks them up that way.
    // Select types keep a default plan.
    RoseWritePlan& plan = plans[type->index];
    plan.present = table.Flatten(type->name, &attrs, &derived);
    for (const std::string& a : attrs) {
      int slot = type->FindAttr(a.c_str());
      // The derived mark wins even when the class has a slot. With attributes a, b, c, where b is
      // derived, a is in slot 0 and c is unknown to the class, the columns are 0, kDerived,
      // kUnset.
      if (derived.count(a))
        plan.columns.push_back(RoseWritePlan::kDerived);
      else if (slot < 0)
        plan.columns.push_back(RoseWritePlan::kUnset);
      else
        plan.columns.push_back(static_cast<int16_t>(slot));
    }
  }
  return plans;
}

struct Library {
  std::vector<RoseWritePlan> plans[2];  // IFC4, IFC2X3
};

std::mutex g_mutex;
std::unique_ptr<Library> g_library;
int g_schemaVersion = kRoseSchemaIfc4;

}  // namespace

void IfclibInitialize() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_library) return;
  auto lib = std::make_unique<Library>();
  Table ifc4, ifc2x3;
  LoadIfc4(ifc4);
  LoadIfc2x3(ifc2x3);
  lib->plans[0] = BuildPlans(ifc4);
  lib->plans[1] = BuildPlans(ifc2x3);
  // Published only when both schemas are complete, so an exception while building leaves it null
  // and the next call starts again.
  g_library = std::move(lib);
}

// Frees the plans, so pointers obtained from RoseGetWritePlan dangle afterwards; IfclibInitialize
// can build them anew.
void RoseShutdown() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_library.reset();
}

bool IfclibSetSchemaVersion(RoseDesign* design, int version) {
  if (!design || !RoseSchemaName(version)) return false;
  design->SetSchemaVersion(version);
  return true;
}

bool IfclibSetSchemaVersion(int version) {
  if (!RoseSchemaName(version)) return false;
  g_schemaVersion = version;
  return true;
}

int IfclibGetSchemaVersion() { return g_schemaVersion; }

const RoseWritePlan* RoseGetWritePlan(int schemaVersion, const RoseType* type) {
  // Header types fail the index test and get null, as does any type before IfclibInitialize. The
  // name check keeps the subscript within 0 and 1.
  if (!g_library || !RoseSchemaName(schemaVersion) || type->index >= rose_ifc_type_count) return nullptr;
  return &g_library->plans[schemaVersion - 1][type->index];
}

const char* RoseSchemaName(int schemaVersion) {
  switch (schemaVersion) {
    case kRoseSchemaIfc4: return "IFC4";
    case kRoseSchemaIfc2x3: return "IFC2X3";
    default: return nullptr;
  }
}
