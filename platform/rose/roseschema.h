// Write plans: for each class and schema, what the writer puts in each attribute position of
// the schema's entity (an IFC4 slot, '$' or '*'). Built by IfclibInitialize from tables/*.inc.
#pragma once

#include <cstdint>
#include <vector>

struct RoseType;

struct RoseWritePlan {
  static constexpr int16_t kUnset = -1;    // attribute the IFC4 layout does not hold: '$'
  static constexpr int16_t kDerived = -2;  // attribute redeclared as DERIVE: '*'
  bool present = false;                    // the entity exists in the schema
  std::vector<int16_t> columns;            // slot index, kUnset or kDerived per attribute
};

// The plan of the type in a schema version (1 IFC4, 2 IFC2X3), or null before IfclibInitialize.
const RoseWritePlan* RoseGetWritePlan(int schemaVersion, const RoseType* type);
// "IFC4" or "IFC2X3"; null for an unknown version.
const char* RoseSchemaName(int schemaVersion);
