// The scope of a representation (runtime class "GtmCompRepScope", creatable, base
// GtmElementOwnerScope; its second base is the back net, GtmCompRepBackNet). It owns the
// representation's child elements (polygon volumes, multi-polylines, multi-points and the B-rep
// volumes, faces, surface uses, edges and vertices), numbers them from its child-id counter, and
// keeps the back net of the B-rep elements of its bodies.
//
// Ownership: the child list holds one counted reference to each member; the back-net lists hold
// none; the representation's scope hook holds the scope, the scope's hook back to it nothing.
//
// Child ids: each child element and polygon face that the child list's observer numbers gets the
// counter + 1 (the first id of a fresh scope is 1), the other elements it reaches 0. The counter
// is not stored; after a load it starts past the highest id of the loaded children (and their
// polygon faces), so a new child never takes the id of a loaded one.
//
// Archive form:
// - contents: the owner-scope part, then the attached files, when the archive is raw or its
//   stored schema of "GtmCompRepScope" (bit 31 cleared) is 40 or more;
// - relations: the owner-scope part without its fourth list; the back net (from schema 50 and in
//   raw archives the seven lists through the delayed pass, below 50 the old five lists written
//   at once); the representation hook (raw archives only: the representation's record restores
//   the pair); the child list (saving its members' objects with the scope); then the fourth list
//   (as the owner scope stores it).
#pragma once

#include "qomall/qom/src/gtl_model/gtmattachedfilemap.h"
#include "qomall/qom/src/gtl_model/gtmcomprepbacknet.h"
#include "qomall/qom/src/gtl_model/gtmelementownerscope.h"
#include "qomall/qom/src/gtl_model/gtmruh1to1.h"
#include "qomall/qom/src/gtl_model/gtmruh1ton.h"

#include <cstdint>

namespace gtl {

class GtmCompRepChildElement;

class GtmCompRepScope : public GtmElementOwnerScope, public GtmCompRepBackNet {
    GTM_DECLARE_SERIAL(GtmCompRepScope)

public:
    // Empty child list and back net, unpaired, counter 0.
    GtmCompRepScope();
    // The child list is emptied (no events; the list's references go), the pair with the
    // representation is cleared (the representation notified), then the back net from its last
    // list to its first and the owner-scope part.
    ~GtmCompRepScope() override;

    void SerializeContents(GtmArchive& ar) override;
    void SerializeRelations(GtmArchive& ar) override;
    // Loading: a scope hook paired with a hook of another class is refused (GTM_ARCHIVE_BAD_CLASS).
    void OnPostSerializePhases(GtmArchive& ar) override;
    // After loading: the counter moves past the highest loaded child id.
    void OnPostSerialize(GtmArchive& ar) override;
    // The representation paired with the representation hook; null when unpaired.
    void OnGetOwnerElement(GtmSmartPtr<GtmElement>& rpzOwner) const override;
    // Deletes every child (collected first, in list order), unpairs the representation (both
    // notified; its count on the scope goes), then the owner-scope part.
    void OnDeleteElement() override;
    // The scope saves its fourth list itself, at the end of its relations.
    bool HasExtraElementList() const override { return false; }

    // Appends the element to the child list. Nothing when it is a member already; otherwise the
    // scope is notified, the element leaves its previous scope's child list (keeping the one
    // reference a child list holds) or is held, is linked at the end and counted, then the list's
    // observer fires its post-attach event and numbers it. Raises GtuRuntimeError
    // "!pzElement.IsNull()".
    void AddChildElement(const GtmSmartPtr<GtmCompRepChildElement>& pzElement);

    // The last child id given (0: none yet).
    int32_t GetChildElementIdCounter() const { return m_iChildElementIdCounter; }
    // Counter + 1, returned: the next child id. Ids are positive i32; once INT32_MAX is given the
    // counter stays there and every further call raises GtuRuntimeError
    // "m_iChildElementIdCounter < INT32_MAX" (no id wraps to a negative or a used one).
    int32_t TakeNextChildElementIdForQomInternalUse();

    GtmRUH1To1& GetOwnerCompRepRUH() { return m_zOwnerCompRepRUH; }
    GtmRUH1ToN& GetChildElementList() { return m_zChildElementListRUH; }
    const GtmRUH1ToN& GetChildElementList() const { return m_zChildElementListRUH; }
    // The representation's attached files; a loading scope gives the map a temporary-file
    // controller when it has no storage.
    GtmAttachedFileMap& GetAttachedFileMap() { return m_zAttachedFileMap; }
    const GtmAttachedFileMap& GetAttachedFileMap() const { return m_zAttachedFileMap; }

private:
    // The old form of the back net: five lists (vertex, edge, surface use, face, volume), each an
    // i64 count and that many objects.
    void SerializeBackNet(GtmArchive& ar);

    GtmRUH1To1 m_zOwnerCompRepRUH;
    GtmRUH1ToN m_zChildElementListRUH;
    int32_t m_iChildElementIdCounter = 0;
    GtmAttachedFileMap m_zAttachedFileMap; // last: the destructor dismantles it first
};

} // namespace gtl
