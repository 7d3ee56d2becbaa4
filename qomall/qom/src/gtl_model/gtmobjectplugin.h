// The plug-in through which the element model tells an application about its objects. The
// plug-in classes are supplied by the code that builds an object family; this system has none.
#pragma once

namespace gtl {

class GtmCompRep;
class GtmArchive;
class GtmAttribute;
class GtmElement;
class GtmOccInst;
class GtmOccurrence;
struct GtmRuntimeClass;

class GtmObjectPlugin {
public:
    virtual ~GtmObjectPlugin() = default;
    // Whether a model archive whose first top-level object has class pClass stores the model
    // contents without hatching patterns (written as one byte before them, 1 = true).
    virtual bool SkipsHatchingPatterns(const GtmRuntimeClass* pClass) = 0;
    // Whether a model archive (not raw) stores the generic relation from pMaster to pSlave.
    virtual bool IsGenericRelationToSave(GtmElement* pMaster, GtmElement* pSlave) = 0;
    // A representation finished loading (after its numbering).
    virtual void OnPostSerializeCompRep(GtmCompRep* pRep) = 0;
    // An occurrence finished loading (after its numbering).
    virtual void OnPostSerializeOccurrence(GtmOccurrence* pOccurrence) = 0;
    // An occurrence instance finished loading (after its numbering).
    virtual void OnPostSerializeOccInst(GtmOccInst* pInstance) = 0;
    // An attribute being stored or loaded (ar tells which), handed over after its attribute type
    // and before its Tav2 properties; nothing goes back to the attribute.
    virtual void OnSerializeAttribute(GtmAttribute* pAttribute, GtmArchive& ar) = 0;
};

} // namespace gtl
