// The model session of an object family, as far as the object core and the archive reach it:
// the observers that receive object events, the notifier event queue, new meaning codes and the
// model contents stored ahead of the first top-level object of a model archive.
//
// It is also the element model's only door to the registry (meaning codes of property and
// relation keys, the shared material colours) and keeps the table of the colours its model uses,
// numbered in the order they were first registered.
//
// The session is counted in itself (GtuRefCountPtr). It owns neither its observers nor its queue.
#pragma once

#include "qomall/qom/src/gtl_model/gtmobjectevent.h"
#include "qomall/qom/src/gtl_model/gtmsmartptr.h"
#include "qomall/qom/src/gtl_utility/gturefcountpointeebase.h"

#include "qomall/qom/src/gtl_utility/gtustring.h"

#include <cstdint>
#include <map>
#include <vector>

namespace gtl {

class GtmArchive;
class GtmHatchingPatternContainer;
class GtmMaterialColor;
class GtmModel;
class GtmNotifierEventQueue;

class GtmModelSession : public GtuRefCountPointeeBase {
public:
    GtmModelSession();
    // Releases the model.
    ~GtmModelSession() override;

    // The session's model (null when none) and the code that opens a model setting it.
    GtmSmartPtr<GtmModel> GetModel() const;
    void SetModel(const GtmSmartPtr<GtmModel>& pzModel);
    // The hatching patterns of the model. Raises GtuRuntimeError "!m_pzModel.IsNull()".
    GtmHatchingPatternContainer& GetHatchingPatternContainer() const;

    const GtmObjectObserverRegistry& GetObserverRegistry() const { return m_zObservers; }
    // Adds an observer at the end (once) / removes it.
    void AddObserver(GtmObjectObserver* pObserver);
    void RemoveObserver(GtmObjectObserver* pObserver);

    // The session's queue of pending notifications; null when it has none.
    GtmNotifierEventQueue* GetNotifierEventQueue() const { return m_pNotifierEventQueue; }
    void SetNotifierEventQueue(GtmNotifierEventQueue* pQueue) { m_pNotifierEventQueue = pQueue; }

    // Meaning codes of the registry (category 0 relation keys, 1 property keys).
    GtuString GetKeyFromMeaningCode(int32_t eCategory, int32_t iCode);
    // The code of the key (compared by its UTF-8 text), registered when new.
    int32_t GetMeaningCodeFromKey(int32_t eCategory, const GtuString& strKey);
    // A new meaning code of the category (0 or 1) with an empty key.
    virtual uint32_t MakeNewMeaningCode(uint32_t eCategory);

    // The shared colour equal to the value (null for a kind outside 1 to 5), entered in the
    // session's table.
    GtmMaterialColor* GetMaterialColorInstanceFor(const GtmMaterialColor& zValue);
    // Enters a shared colour with the next number (null ignored; a colour keeps its first number).
    void RegisterMaterialColor(GtmMaterialColor* pColor);
    // The number of a registered colour, 0 when it has none.
    uint32_t GetMaterialColorNumber(const GtmMaterialColor* pColor) const;
    size_t GetMaterialColorCount() const { return m_zMaterialColors.size(); }

    // The model contents of an archive: meaning codes of category 0, material colours and, with
    // the flag, hatching patterns.
    virtual void SerializeModelContents(GtmArchive& ar, bool bWithHatchingPatterns);
    void SerializeSingletons(GtmArchive& ar);
    // Storing writes the colours in the order of their numbers.
    void SerializeMaterialColors(GtmArchive& ar);
    // The hatching patterns of the session's model (GtmModel::SerializeHatchingPatterns). Raises
    // GtuRuntimeError "!m_pzModel.IsNull()".
    void SerializeHatchingPatterns(GtmArchive& ar);

private:
    GtmSmartPtr<GtmObject> m_pzModel; // a GtmModel
    GtmObjectObserverRegistry m_zObservers;
    GtmNotifierEventQueue* m_pNotifierEventQueue = nullptr;
    std::map<const GtmMaterialColor*, uint32_t> m_zMaterialColors;
    uint32_t m_nMaterialColorCounter = 0;
};

} // namespace gtl
