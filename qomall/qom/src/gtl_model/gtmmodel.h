// The root object of one model (runtime class "GtmModel", creatable, base GtmObject), held by the
// model session. It owns the model's hatching-pattern container (by value; its owner is this
// model) and a word that is only saved and loaded.
//
// Archive form: contents: the model word (u32), then the hatching-pattern container.
#pragma once

#include "qomall/qom/src/gtl_model/gtmhatchingpatterncontainer.h"
#include "qomall/qom/src/gtl_model/gtmobject.h"

#include <cstdint>

namespace gtl {

class GtmModel : public GtmObject {
    GTM_DECLARE_SERIAL(GtmModel)

public:
    // Model word 0 and an empty container; the model is notified, then owns the container.
    GtmModel();
    ~GtmModel() override = default;

    void SerializeContents(GtmArchive& ar) override;

    GtmHatchingPatternContainer& GetHatchingPatternContainer() { return m_zHatchingPatternContainer; }
    // Writes or reads the container (by the archive's direction).
    void SerializeHatchingPatterns(GtmArchive& ar);
    uint32_t GetModelWord() const { return m_nModelWord; }

private:
    uint32_t m_nModelWord = 0;
    GtmHatchingPatternContainer m_zHatchingPatternContainer;
};

} // namespace gtl
