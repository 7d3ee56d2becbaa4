#include "qomall/qom/src/gtl_model/gtmmodelsession.h"

#include "qomall/qom/src/gtl_utility/gtutrace.h"

#include <algorithm>

namespace gtl {

void GtmModelSession::AddObserver(GtmObjectObserver* pObserver)
{
    if (pObserver && std::find(m_zObservers.begin(), m_zObservers.end(), pObserver) == m_zObservers.end()) {
        m_zObservers.push_back(pObserver);
    }
}

void GtmModelSession::RemoveObserver(GtmObjectObserver* pObserver)
{
    m_zObservers.erase(std::remove(m_zObservers.begin(), m_zObservers.end(), pObserver), m_zObservers.end());
}

uint32_t GtmModelSession::MakeNewMeaningCode(uint32_t)
{
    GTU_TRY_BEGIN("GtmModelSession::MakeNewMeaningCode")
        GtxThrowNotSupportedException();
    GTU_TRY_END
}

void GtmModelSession::SerializeModelContents(GtmArchive&, bool)
{
    GTU_TRY_BEGIN("GtmModelSession::SerializeModelContents")
        GtxThrowNotSupportedException();
    GTU_TRY_END
}

} // namespace gtl
