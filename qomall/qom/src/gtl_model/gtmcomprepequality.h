// A group of representations that are treated as equal. Runtime class "GtmCompRepEquality",
// creatable, base GtmObject: no properties, no id, no owner scope. Groups and their members come
// from archives only.
//
// Ownership: every member representation holds one counted reference to the group while it is a
// member; the group holds none to its members. An empty group counts as deleted.
//
// Archive form: no contents of its own; relations: the member list through the delayed pass.
#pragma once

#include "qomall/qom/src/gtl_model/gtmobject.h"
#include "qomall/qom/src/gtl_model/gtmruh1ton.h"

namespace gtl {

class GtmCompRepEquality : public GtmObject {
    GTM_DECLARE_SERIAL(GtmCompRepEquality)

public:
    // An empty member list.
    GtmCompRepEquality();
    // Unlinks every member that is still linked (both notified).
    ~GtmCompRepEquality() override = default;

    void SerializeRelations(GtmArchive& ar) override;
    // True exactly when no representation is in the group.
    bool IsDeletedObject() const override;

    // The members' equality hooks.
    GtmRUH1ToN& GetCompRepList() { return m_zCompRepListRUH; }

private:
    GtmRUH1ToN m_zCompRepListRUH;
};

} // namespace gtl
