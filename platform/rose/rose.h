// The STEP toolkit: an in-memory design of early-bound IFC instances written as ISO 10303-21.
//
// Usage:
//   IfclibInitialize();
//   RoseDesign* design = new RoseDesign("model");
//   IfclibSetSchemaVersion(design, 2);                          // 1 IFC4 (default), 2 IFC2X3
//   design->InitializeHeader();
//   design->GetHeaderName()->originating_system("Varnox");
//   design->GetHeaderDescription()->description()->Append("");
//
//   IfcCartesianPoint* origin = IfcCartesianPoint::NewInDesign(design);   // or
//   //   RoseObject::NewInDesign<IfcCartesianPoint>(design)
//   origin->Coordinates()->Append(0.0);                          // aggregates: created on first access
//   origin->Coordinates()->Append(0.0);
//   origin->Coordinates()->Append(0.0);
//
//   IfcAxis2Placement3D* axes = IfcAxis2Placement3D::NewInDesign(design);
//   axes->Location(origin);                                      // Axis, RefDirection stay unset ($)
//
//   IfcAxis2Placement* select = IfcAxis2Placement::NewInDesign(design);    // a select value
//   select->_IfcAxis2Placement3D(axes);                          // early-bound member, or
//   //   select->SelectMember("_IfcAxis2Placement3D"); select->StoreObject(axes);
//   IfcLocalPlacement* placement = IfcLocalPlacement::NewInDesign(design);
//   placement->RelativePlacement(select);
//
//   IfcSimpleValue* simple = IfcSimpleValue::NewInDesign(design);          // nested selects
//   simple->_IfcIdentifier("25A");
//   IfcValue* value = IfcValue::NewInDesign(design);
//   value->_IfcSimpleValue(simple);                              // written IFCIDENTIFIER('25A')
//
//   IfcPolyLoop* loop = IfcPolyLoop::NewInDesign(design);
//   loop->Polygon()->Append(origin);                             // RosePtrList: order, duplicates kept
//   IfcFace* face = IfcFace::NewInDesign(design);
//   face->Bounds()->AddUnique(bound);                            // RosePtrSet: no duplicates
//
//   root->GlobalId("0123456789012345678901");                   // texts are UTF-8
//   root->StoreString("Name", "pipe");                          // late-bound store by attribute name
//   site->CompositionType(IfcElementCompositionEnum::ELEMENT);  // enumerations
//   design->AddName("__CONSTANT OWNER HISTORY", history);       // name table, never written
//   IfcOwnerHistory* h = RoseCast<IfcOwnerHistory>(design->FindByName("__CONSTANT OWNER HISTORY"));
//
//   RoseP21Writer::SetLineWidth(0);
//   design->SetDirectory("./"); design->SetPath("out"); design->SetExtension("ifc");
//   design->SetFormat("step");
//   if (!design->Save()) log(design->LastError());
//   delete design;                                              // frees every instance
//   RoseShutdown();
#pragma once

#include "platform/rose/generated/ifcentities.h"
#include "platform/rose/roseaggregate.h"
#include "platform/rose/rosedesign.h"
#include "platform/rose/roseheader.h"
#include "platform/rose/roselib.h"
#include "platform/rose/roseobject.h"
#include "platform/rose/rosep21writer.h"

// obj viewed as T, or null when obj is null or not a T.
template <class T>
T* RoseCast(RoseObject* obj) {
  return obj ? obj->TypeCast<T>() : nullptr;
}
