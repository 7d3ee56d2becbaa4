// Type descriptors of the early-bound classes: what each attribute slot of an instance holds.
// The descriptors give the IFC4 layout that every instance is built in; the per-schema tables
// (tables/*.inc) decide what the writer puts in the file.
#pragma once

#include <cstdint>

// What one attribute slot (or one select member) holds.
enum class RoseKind : uint8_t {
  Unsupported,   // not carried by this toolkit: always written unset
  String,        // UTF-8 text
  Real,          // double
  Integer,       // 64-bit integer
  Boolean,       // .T. / .F.
  Logical,       // .T. / .F. / .U.
  Enum,          // index into RoseAttrDesc::enumeration
  Entity,        // reference to an instance
  Select,        // a RoseUnion value
  ListOfDouble,  // LIST OF REAL
  ListOfString,  // LIST OF STRING
  PtrList,       // LIST OF entity or select (order and duplicates kept)
  PtrSet,        // SET OF entity or select (no duplicates)
};

// Three-valued logical of a LOGICAL attribute.
enum class RoseLogical : uint8_t { False, True, Unknown };

struct RoseType;

// An enumeration: its name and literals (written between dots).
struct RoseEnumDesc {
  const char* name;
  unsigned count;
  const char* const* literals;
};

// One attribute of an entity's flattened (inherited first) IFC4 attribute list.
struct RoseAttrDesc {
  const char* name;
  RoseKind kind;
  bool optional;
  const RoseType* type;             // entity or select referred to (Entity, Select, PtrList, PtrSet)
  const RoseEnumDesc* enumeration;  // Enum only
};

// One member of a select: an entity, a nested select or a typed simple value.
struct RoseMemberDesc {
  const char* name;       // "_IfcAxis2Placement3D", "_IfcIdentifier"
  RoseKind kind;          // Entity, Select, or the simple value kind
  const RoseType* type;   // Entity and Select members
  const char* typedName;  // "IFCIDENTIFIER" for simple values, written as IFCIDENTIFIER('...')
  bool inIfc2x3;          // the typed name exists in IFC2X3
};

// An entity class or a select type.
struct RoseType {
  const char* name;       // "IfcCartesianPoint"
  const char* upperName;  // "IFCCARTESIANPOINT"
  const RoseType* super;
  bool isSelect;
  bool isAbstract;  // no instance can be made: abstract, or only a supertype of the used ones
  unsigned attrCount;
  const RoseAttrDesc* attrs;
  unsigned memberCount;
  const RoseMemberDesc* members;
  unsigned index;  // position in the type list of its family

  // True when this type is t or one of its subtypes.
  bool IsA(const RoseType* t) const {
    for (const RoseType* p = this; p; p = p->super)
      if (p == t) return true;
    return false;
  }
  // Attribute index by name, or -1.
  int FindAttr(const char* attrName) const;
  // Member index by name ("_IfcLabel"), or -1.
  int FindMember(const char* memberName) const;
};
