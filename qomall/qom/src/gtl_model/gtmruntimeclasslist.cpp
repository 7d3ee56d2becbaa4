/*
 * Keeps the registered records in one linked list that fills itself on first use.
 * GtxEnsureRuntimeClassesRegistered leads to GetInstance, whose constructor runs the explicit
 * list, and each class there comes back through GtmClassInit to Register.
 */
#include "qomall/qom/src/gtl_model/gtmruntimeclasslist.h"

#include <cstring>

namespace gtl {

namespace {

// Set while the explicit list runs, so that the records it builds do not ask for the list again.
bool s_bRegistering = false;

} // namespace

GtmRuntimeClassList::GtmRuntimeClassList()
{
    // Set before the fill, because GetInstance's static is still under construction and entering
    // it again from here would be undefined behaviour.
    s_bRegistering = true;
    GtxRegisterRuntimeClasses(*this);
    s_bRegistering = false;
}

GtmRuntimeClassList::~GtmRuntimeClassList()
{
    Clear();
}

GtmRuntimeClassList& GtmRuntimeClassList::GetInstance()
{
    // Records built during this construction are complete before s_list is, so at exit the list is
    // destroyed first and unlinks records that still exist.
    static GtmRuntimeClassList s_list;
    return s_list;
}

void GtmRuntimeClassList::Register(GtmRuntimeClass* pClass)
{
    List::InsertAtFront(pClass);
}

void GtmRuntimeClassList::Clear()
{
    List::Clear();
}

GtmRuntimeClass* GtmRuntimeClassList::FindByName(const char* acName) const
{
    if (!acName) return nullptr;
    for (Iterator it(*this); !it.IsEnd(); it.Next()) {
        auto* pClass = static_cast<GtmRuntimeClass*>(it.GetCurrentNode());
        if (std::strcmp(pClass->m_lpszClassName, acName) == 0) return pClass;
    }
    return nullptr;
}

std::vector<GtmRuntimeClass*> GtmRuntimeClassList::GetAll() const
{
    std::vector<GtmRuntimeClass*> zClasses;
    for (Iterator it(*this); !it.IsEnd(); it.Next())
        zClasses.push_back(static_cast<GtmRuntimeClass*>(it.GetCurrentNode()));
    return zClasses;
}

GtmClassInit::GtmClassInit(GtmRuntimeClass* pClass)
{
    GtmRuntimeClassList::GetInstance().Register(pClass);
}

GtmClassInit::GtmClassInit(GtmRuntimeClass* pClass, GtmRuntimeClassList& zList)
{
    zList.Register(pClass);
}

void GtxEnsureRuntimeClassesRegistered()
{
    if (!s_bRegistering) GtmRuntimeClassList::GetInstance();
}

} // namespace gtl
