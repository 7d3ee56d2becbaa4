// The alias of an element: a small model object in the element's owner scope, under an index
// unique in that scope, paired one to one with the element (no counted reference either way).
// Runtime class "GtmElementAlias", creatable, base GtmObject.
//
// Its scope hook, referring elements, id list and archive form are not part of the kernel yet.
#pragma once

#include "qomall/qom/src/gtl_model/gtmobject.h"
#include "qomall/qom/src/gtl_model/gtmruh1to1.h"
#include "qomall/qom/src/gtl_model/gtmsmartptr.h"

#include <cstdint>

namespace gtl {

class GtmElement;

class GtmElementAlias : public GtmObject {
    GTM_DECLARE_SERIAL(GtmElementAlias)

public:
    // Index 0, not paired.
    GtmElementAlias();
    ~GtmElementAlias() override = default;

    // The hook paired with the element's alias hook.
    GtmRUH1To1& GetElementRUH() { return m_zElementRUH; }
    // The element the alias stands for; null when unpaired.
    GtmSmartPtr<GtmElement> GetReferredElement() const;
    int64_t GetIndex() const { return m_nIndex; }
    void SetIndexForQomInternalUse(int64_t nIndex) { m_nIndex = nIndex; }

private:
    GtmRUH1To1 m_zElementRUH;
    int64_t m_nIndex = 0;
};

} // namespace gtl
