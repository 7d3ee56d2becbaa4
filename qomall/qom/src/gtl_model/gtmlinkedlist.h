// The intrusive, doubly linked, circular list and its node.
//
// Elements carry their own links by deriving from GtmLinkedListNode, so insertion and removal
// allocate nothing and a node knows the list that holds it. The list does not own its nodes.
// A dummy node embedded in the list closes the ring: its next is the first node, its previous
// the last one (both the dummy when the list is empty). Both templates take the same four
// parameters: the list class, the element class, an observer policy (static OnPreInsert,
// OnPostInsert, OnPreErase, OnPostErase taking the list and the node) and an index (0 or 1) that
// lets one element class be in two lists at once through two node bases.
// Failed preconditions raise GtuRuntimeError with the text of the condition.
#pragma once

#include "qomall/qom/src/gtl_utility/gtunoncopyable.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

#include <cstdint>

namespace gtl {

// The observer policy that does nothing.
struct GtmLinkedListNullObserver {
    template <class TList, class TNode> static void OnPreInsert(TList*, TNode*) { }
    template <class TList, class TNode> static void OnPostInsert(TList*, TNode*) { }
    template <class TList, class TNode> static void OnPreErase(TList*, TNode*) { }
    template <class TList, class TNode> static void OnPostErase(TList*, TNode*) { }
};

template <class TList, class TElement, class TObserver, int N> class GtmLinkedList;

template <class TList, class TElement, class TObserver, int N> class GtmLinkedListNode : public GtuNonCopyable {
public:
    using List = GtmLinkedList<TList, TElement, TObserver, N>;

    GtmLinkedListNode() = default;
    // A node destroyed while in a list leaves it without observer calls: the element around the
    // node is already gone by then, so an element that needs them leaves its lists in its own
    // destructor (errors are traced as ignored).
    ~GtmLinkedListNode() override;

    // The list that holds the node; null when it is in none.
    List* GetLinkedList() const { return m_pList; }
    // True only for the dummy node of a list.
    bool IsDummyNode() const;
    GtmLinkedListNode* GetPrevNode() const { return m_pPrevNode; }
    GtmLinkedListNode* GetNextNode() const { return m_pNextNode; }

private:
    friend List;
    List* m_pList = nullptr;
    GtmLinkedListNode* m_pPrevNode = nullptr;
    GtmLinkedListNode* m_pNextNode = nullptr;
};

template <class TList, class TElement, class TObserver, int N> class GtmLinkedList : public GtuNonCopyable {
public:
    using Node = GtmLinkedListNode<TList, TElement, TObserver, N>;

    // A cursor from the first node to the last; it stands on the dummy at the end.
    class Iterator {
    public:
        explicit Iterator(const GtmLinkedList& list) : m_pList(&list), m_pCurrentNode(list.m_dummy.m_pNextNode) { }
        bool IsEnd() const { return !m_pCurrentNode || m_pCurrentNode->IsDummyNode(); }
        void Next()
        {
            if (!IsEnd()) m_pCurrentNode = m_pCurrentNode->m_pNextNode;
        }
        // The node under the cursor; raises at the end.
        Node* GetCurrentNode() const
        {
            GTU_TRY_BEGIN("GtmLinkedList::Iterator::GetCurrentNode")
                GTU_REQUIRE(m_pCurrentNode != nullptr, "m_pCurrentNode != NULL");
                GTU_REQUIRE(m_pList != nullptr, "m_pList != NULL");
                GTU_REQUIRE(!m_pCurrentNode->IsDummyNode(), "!m_pCurrentNode->IsDummyNode()");
                return m_pCurrentNode;
            GTU_TRY_END
        }

    private:
        const GtmLinkedList* m_pList;
        Node* m_pCurrentNode;
    };

    GtmLinkedList()
    {
        m_dummy.m_pList = this;
        m_dummy.m_pPrevNode = m_dummy.m_pNextNode = &m_dummy;
    }
    // Clears the list (the nodes are not deleted).
    ~GtmLinkedList() override
    {
        GTU_NOTHROW_BEGIN("GtmLinkedList::~GtmLinkedList")
            Clear();
        GTU_NOTHROW_END
        m_dummy.m_pList = nullptr;
    }

    uint64_t GetCount() const { return m_nCount; }
    bool IsEmpty() const { return m_nCount == 0; }
    // First and last node; null when the list is empty.
    Node* GetFirstNode() const { return m_nCount ? m_dummy.m_pNextNode : nullptr; }
    Node* GetLastNode() const { return m_nCount ? m_dummy.m_pPrevNode : nullptr; }
    const Node* GetDummyNode() const { return &m_dummy; }

    // Links pInserted before pPos (null: at the end), with the observer before and after.
    void Insert(Node* pInserted, Node* pPos)
    {
        GTU_TRY_BEGIN("GtmLinkedList::Insert")
            GTU_REQUIRE(pInserted != nullptr, "pInserted != NULL");
            GTU_REQUIRE(pInserted->GetLinkedList() == nullptr, "pInserted->GetLinkedList() == NULL");
            GTU_REQUIRE(pPos == nullptr || pPos->GetLinkedList() == this,
                        "pPos == NULL || pPos->GetLinkedList() == this");
            Node* pNext = pPos ? pPos : &m_dummy;
            Node* pPrev = pNext->m_pPrevNode;
            GTU_REQUIRE(pPrev != nullptr, "pPrev != NULL");
            TObserver::OnPreInsert(this, pInserted);
            Link(pInserted, pPrev, pNext);
            TObserver::OnPostInsert(this, pInserted);
        GTU_TRY_END
    }
    // Links pInserted at the front.
    void InsertAtFront(Node* pInserted) { Insert(pInserted, GetFirstNode()); }

    // Unlinks pNode, with the observer before and after; returns the node that followed it
    // (the dummy when it was the last).
    Node* Remove(Node* pNode)
    {
        GTU_TRY_BEGIN("GtmLinkedList::Remove")
            GTU_REQUIRE(pNode != nullptr, "pNode != NULL");
            GTU_REQUIRE(pNode->m_pList == this, "pNode->m_pList == this");
            TObserver::OnPreErase(this, pNode);
            Node* pNext = Unlink(pNode);
            TObserver::OnPostErase(this, pNode);
            return pNext;
        GTU_TRY_END
    }

    // Moves pTarget, a node of this list, before pPos (null: to the end) without observer calls.
    void Move(Node* pTarget, Node* pPos)
    {
        GTU_TRY_BEGIN("GtmLinkedList::Move")
            GTU_REQUIRE(pTarget != nullptr, "pTarget != NULL");
            GTU_REQUIRE(pTarget != pPos, "pTarget != pPos");
            GTU_REQUIRE(pTarget->GetLinkedList() == this, "pTarget->GetLinkedList() == this");
            GTU_REQUIRE(pPos == nullptr || pPos->GetLinkedList() == this,
                        "pPos == NULL || pPos->GetLinkedList() == this");
            Node* pNext = pPos ? pPos : &m_dummy;
            Unlink(pTarget);
            Link(pTarget, pNext->m_pPrevNode, pNext);
        GTU_TRY_END
    }

    // Unlinks pNode without observer calls (a node of this list).
    void RemoveQuietly(Node* pNode)
    {
        GTU_TRY_BEGIN("GtmLinkedList::Remove")
            GTU_REQUIRE(pNode != nullptr, "pNode != NULL");
            GTU_REQUIRE(pNode->m_pList == this, "pNode->m_pList == this");
            Unlink(pNode);
        GTU_TRY_END
    }

    // Removes the first node until the list is empty.
    void Clear()
    {
        while (m_nCount) Remove(m_dummy.m_pNextNode);
    }

    // The node after pNode, the first one after the last; never the dummy.
    static Node* GetNextNodeCyclic(const Node* pNode)
    {
        GTU_TRY_BEGIN("GtmLinkedList::GetNextNodeCyclic")
            GTU_REQUIRE(pNode != nullptr, "pNode != NULL");
            GTU_REQUIRE(pNode->m_pList != nullptr, "m_pList != NULL");
            GTU_REQUIRE(!pNode->IsDummyNode(), "!IsDummyNode()");
            Node* pNext = pNode->m_pNextNode;
            return pNext->IsDummyNode() ? pNext->m_pNextNode : pNext;
        GTU_TRY_END
    }

private:
    void Link(Node* pNode, Node* pPrev, Node* pNext)
    {
        pNode->m_pPrevNode = pPrev;
        pNode->m_pNextNode = pNext;
        pPrev->m_pNextNode = pNode;
        pNext->m_pPrevNode = pNode;
        pNode->m_pList = this;
        ++m_nCount;
    }
    Node* Unlink(Node* pNode)
    {
        GTU_REQUIRE(pNode->m_pPrevNode != nullptr, "m_pPrevNode != NULL");
        GTU_REQUIRE(pNode->m_pNextNode != nullptr, "m_pNextNode != NULL");
        Node* pNext = pNode->m_pNextNode;
        pNode->m_pPrevNode->m_pNextNode = pNext;
        pNext->m_pPrevNode = pNode->m_pPrevNode;
        pNode->m_pPrevNode = pNode->m_pNextNode = nullptr;
        pNode->m_pList = nullptr;
        --m_nCount;
        return pNext;
    }

    Node m_dummy;
    uint64_t m_nCount = 0;
};

template <class TList, class TElement, class TObserver, int N>
bool GtmLinkedListNode<TList, TElement, TObserver, N>::IsDummyNode() const
{
    return m_pList && m_pList->GetDummyNode() == this;
}

template <class TList, class TElement, class TObserver, int N>
GtmLinkedListNode<TList, TElement, TObserver, N>::~GtmLinkedListNode()
{
    if (!m_pList || IsDummyNode()) return;
    GTU_NOTHROW_BEGIN("GtmLinkedListNode::~GtmLinkedListNode")
        m_pList->RemoveQuietly(this);
    GTU_NOTHROW_END
}

} // namespace gtl
