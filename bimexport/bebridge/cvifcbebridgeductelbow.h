#pragma once
// CVIfcBEBridgeDuctElbow: the BE-Bridge sets of one element of its kind.
// A rectangular duct elbow matched to its duct standard record.

#include "bimexport/bebridge/cvifcbebridge.h"
#include "platform/vxbase/vxmprimitiveelementductelbow.h"

class CVIfcBEBridgeDuctElbow : public CVIfcBEBridge {
public:
  CVIfcBEBridgeDuctElbow(const CVIfcOutputConfig* config, const CVIfcModelLibrary* library,
                         const vxbase::VxmPrimitiveElementDuctElbow* element)
      : CVIfcBEBridge(config, library, element), m_kindElement(element) {}
  ~CVIfcBEBridgeDuctElbow() override = default;

  PropertySetTable Build() override;

private:
  const vxbase::VxmPrimitiveElementDuctElbow* m_kindElement;
};
