#pragma once
// CVIfcBEBridgeDuctConnection: the BE-Bridge sets of one element of its kind.
// A rectangular duct connection box.

#include "bimexport/bebridge/cvifcbebridge.h"
#include "platform/vxbase/vxmprimitiveelementductconnection.h"

class CVIfcBEBridgeDuctConnection : public CVIfcBEBridge {
public:
  CVIfcBEBridgeDuctConnection(const CVIfcOutputConfig* config, const CVIfcModelLibrary* library,
                              const vxbase::VxmPrimitiveElementDuctConnection* element)
      : CVIfcBEBridge(config, library, element), m_kindElement(element) {}
  ~CVIfcBEBridgeDuctConnection() override = default;

  PropertySetTable Build() override;

private:
  const vxbase::VxmPrimitiveElementDuctConnection* m_kindElement;
};
