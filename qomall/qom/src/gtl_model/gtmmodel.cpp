#include "qomall/qom/src/gtl_model/gtmmodel.h"

#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

namespace gtl {

GTM_IMPLEMENT_SERIAL(GtmModel, GtmObject)

GtmModel::GtmModel()
{
    NotifyChanged();
    m_zHatchingPatternContainer.SetOwnerModel(this);
}

void GtmModel::SerializeContents(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmModel::SerializeContents")
        GtmObject::SerializeContents(ar);
        if (ar.IsStoring()) {
            ar << m_nModelWord; // u32
        } else {
            ar >> m_nModelWord;
        }
        SerializeHatchingPatterns(ar);
    GTU_TRY_END
}

void GtmModel::SerializeHatchingPatterns(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmModel::SerializeHatchingPatterns")
        m_zHatchingPatternContainer.Serialize(ar);
    GTU_TRY_END
}

} // namespace gtl
