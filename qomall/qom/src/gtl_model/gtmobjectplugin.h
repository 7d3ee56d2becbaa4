// The plug-in through which the element model tells an application about its objects. The
// plug-in classes are supplied by the code that builds an object family; this system has none.
#pragma once

namespace gtl {

class GtmCompRep;
class GtmArchive;
class GtmAttribute;
class GtmBrepEdge;
class GtmBrepFace;
class GtmBrepLoop;
class GtmBrepShell;
class GtmBrepTSurface;
class GtmBrepVertex;
class GtmBrepVolume;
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
    // Frees the plug-in data that a B-rep face or surface use carried (called by their destructors).
    virtual void ReleasePluginData(void* pPluginData) = 0;
    // A B-rep element was linked into a representation scope's back net / is about to leave it.
    virtual void OnPostAttachBrepVolume(GtmBrepVolume* pVolume) = 0;
    virtual void OnPreDetachBrepVolume(GtmBrepVolume* pVolume) = 0;
    virtual void OnPostAttachBrepShell(GtmBrepShell* pShell) = 0;
    virtual void OnPreDetachBrepShell(GtmBrepShell* pShell) = 0;
    virtual void OnPostAttachBrepFace(GtmBrepFace* pFace) = 0;
    virtual void OnPreDetachBrepFace(GtmBrepFace* pFace) = 0;
    virtual void OnPostAttachBrepTSurface(GtmBrepTSurface* pTSurface) = 0;
    virtual void OnPreDetachBrepTSurface(GtmBrepTSurface* pTSurface) = 0;
    virtual void OnPostAttachBrepLoop(GtmBrepLoop* pLoop) = 0;
    virtual void OnPreDetachBrepLoop(GtmBrepLoop* pLoop) = 0;
    virtual void OnPostAttachBrepEdge(GtmBrepEdge* pEdge) = 0;
    virtual void OnPreDetachBrepEdge(GtmBrepEdge* pEdge) = 0;
    virtual void OnPostAttachBrepVertex(GtmBrepVertex* pVertex) = 0;
    virtual void OnPreDetachBrepVertex(GtmBrepVertex* pVertex) = 0;
};

} // namespace gtl
