// The process-wide list of registered runtime classes, most recently registered first.
//
// The list is made on first use and then filled, in a fixed order, from the one explicit list of
// gtmruntimeclassregistry.cpp; it does not own the records. Registration runs on one thread
// (the first user); afterwards the list is only read.
#pragma once

#include "qomall/qom/src/gtl_model/gtmruntimeclass.h"

#include <vector>

namespace gtl {

class GtmRuntimeClassList : private GtmLinkedList<GtmRuntimeClassList, GtmRuntimeClass, GtmLinkedListNullObserver, 0> {
public:
    // The single list, registered in full on first use; destroyed at exit.
    static GtmRuntimeClassList& GetInstance();
    ~GtmRuntimeClassList() override;

    // Puts a record at the front (the newest first).
    void Register(GtmRuntimeClass* pClass);
    // Removes the first record until the list is empty.
    void Clear();
    // The first record from the front whose name equals acName exactly; null when none.
    GtmRuntimeClass* FindByName(const char* acName) const;
    // Every record, front first.
    std::vector<GtmRuntimeClass*> GetAll() const;
    uint64_t GetCount() const { return List::GetCount(); }

private:
    using List = GtmLinkedList<GtmRuntimeClassList, GtmRuntimeClass, GtmLinkedListNullObserver, 0>;
    GtmRuntimeClassList();
};

// The static registration object of one record: puts it at the front of the list.
class GtmClassInit {
public:
    explicit GtmClassInit(GtmRuntimeClass* pClass);
    GtmClassInit(GtmRuntimeClass* pClass, GtmRuntimeClassList& zList);
};

// Makes sure the list exists and holds every class of the explicit list.
void GtxEnsureRuntimeClassesRegistered();
// The explicit list: registers every class of the system in its fixed order.
void GtxRegisterRuntimeClasses(GtmRuntimeClassList& zList);

} // namespace gtl
