/*
 * Exercises an intrusive ring list with items named by one letter, so the order of a list can be
 * compared as a short string. An item derives from two node types: index 0 reports to an observer
 * that records its calls, index 1 to the null observer. The recorded calls go into one global
 * vector, which a test must clear before it relies on the contents. Misuse is checked by the text
 * of the failed check, followed by a look at the list to see that it stayed as it was.
 */
#include "qomall/qom/src/gtl_model/gtmlinkedlist.h"

#include "fixtures/kernel_trace.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace gtl;

namespace {

// Declared ahead because the node and list aliases name these types, and Item in turn derives from
// the nodes.
class TestList;
class Item;
struct RecordingObserver;

using ItemNode0 = GtmLinkedListNode<TestList, Item, RecordingObserver, 0>;
using ItemNode1 = GtmLinkedListNode<TestList, Item, GtmLinkedListNullObserver, 1>;
using List0 = GtmLinkedList<TestList, Item, RecordingObserver, 0>;
using List1 = GtmLinkedList<TestList, Item, GtmLinkedListNullObserver, 1>;

// An element that can be in one list of each index at once.
class Item : public ItemNode0, public ItemNode1 {
public:
    explicit Item(char c) : name(c) { }
    char name;
};

// Global because the observer's functions are static and have no object to keep the calls in.
std::vector<std::string> g_calls;

// The list calls these functions through its template argument. Each one adds an entry such as
// "pre-insert a", so the vector shows both the order and the item.
struct RecordingObserver {
    static void Note(const char* what, ItemNode0* node)
    {
        // The cast from node to item is valid while the item is whole. It would not be for the
        // ring's dummy or for a node whose item is already being destroyed.
        g_calls.push_back(std::string(what) + static_cast<Item*>(node)->name);
    }
    template <class L> static void OnPreInsert(L*, ItemNode0* node) { Note("pre-insert ", node); }
    template <class L> static void OnPostInsert(L*, ItemNode0* node) { Note("post-insert ", node); }
    template <class L> static void OnPreErase(L*, ItemNode0* node) { Note("pre-erase ", node); }
    template <class L> static void OnPostErase(L*, ItemNode0* node) { Note("post-erase ", node); }
};

// Works for both indices: the iterator gives the node type of its list, and the cast finds the
// item from that base.
template <class L> std::string Names(const L& list)
{
    std::string names;
    for (typename L::Iterator it(list); !it.IsEnd(); it.Next()) {
        names += static_cast<Item*>(it.GetCurrentNode())->name;
    }
    return names;
}

// Walks the ring backwards from the dummy, so broken back links show.
std::string NamesBackwards(const List0& list)
{
    std::string names;
    // Starts at the last node, the one before the dummy, and puts each name in front. The ring a,
    // b, c is visited as c, b, a and still gives "abc", so the result compares directly with
    // Names.
    for (const ItemNode0* node = list.GetDummyNode()->GetPrevNode(); !node->IsDummyNode(); node = node->GetPrevNode()) {
        names.insert(names.begin(), static_cast<const Item*>(node)->name);
    }
    return names;
}

TEST(GtmLinkedList, InsertRemoveAndMoveKeepTheRingInOrder)
{
    // Each step names an operation on items a..d: "+x" append, "+x<y" insert before y,
    // "-x" remove, "mx<y" / "mx" move before y / to the end.
    struct Row {
        const char* name;
        std::vector<std::string> steps;
        std::string order;
    };
    const Row rows[] = {
        {"append keeps the order of insertion", {"+a", "+b", "+c"}, "abc"},
        {"insert before the first prepends", {"+a", "+b", "+c<a"}, "cab"},
        {"insert in the middle", {"+a", "+c", "+b<c"}, "abc"},
        {"remove the only node", {"+a", "-a"}, ""},
        {"remove first, middle and last", {"+a", "+b", "+c", "+d", "-a", "-c", "-d"}, "b"},
        {"removed node can come back", {"+a", "+b", "-a", "+a"}, "ba"},
        {"move to the front", {"+a", "+b", "+c", "mc<a"}, "cab"},
        {"move to the end", {"+a", "+b", "+c", "ma"}, "bca"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::unique_ptr<Item>> items;
        // New items for each row, so no links are carried over from the row before.
        for (char c : std::string("abcd")) items.push_back(std::make_unique<Item>(c));
        auto item = [&](char c) { return items[static_cast<size_t>(c - 'a')].get(); };
        List0 list;
        for (const std::string& step : row.steps) {
            // A step of four characters such as "mc<a" names its position in the last one; a
            // shorter step leaves the position null, which means the end of the list.
            ItemNode0* pos = step.size() == 4 ? item(step[3]) : nullptr;
            if (step[0] == '+') list.Insert(item(step[1]), pos);
            if (step[0] == '-') list.Remove(item(step[1]));
            if (step[0] == 'm') list.Move(item(step[1]), pos);
        }
        EXPECT_EQ(Names(list), row.order);
        // An operation has to mend links in both directions; a fault in the back links alone would
        // pass the forward check.
        EXPECT_EQ(NamesBackwards(list), row.order);
        EXPECT_EQ(list.GetCount(), row.order.size());
        if (row.order.empty()) {
            EXPECT_EQ(list.GetFirstNode(), nullptr);
            // An empty ring is the dummy linked to itself both ways, not to null.
            EXPECT_EQ(list.GetDummyNode()->GetNextNode(), list.GetDummyNode());
            EXPECT_EQ(list.GetDummyNode()->GetPrevNode(), list.GetDummyNode());
        }
        list.Clear();
    }
}

TEST(GtmLinkedList, ObserverRunsAroundInsertAndRemoveButNotMove)
{
    g_calls.clear();
    Item a('a'), b('b');
    {
        List0 list;
        list.Insert(&a, nullptr);
        list.Insert(&b, nullptr);
        // Changes the order to b, a without adding an entry to the expected calls.
        list.Move(&b, &a);
        // Remove gives the node that followed the removed one, here a, because the move put b in
        // front.
        ItemNode0* next = list.Remove(&b);
        EXPECT_EQ(next, static_cast<ItemNode0*>(&a));
        EXPECT_TRUE(list.Remove(&a)->IsDummyNode()); // the last node is followed by the dummy
        // Put back so that the destructor has a node to clear; this accounts for the last four
        // recorded calls.
        list.Insert(&a, nullptr);
    } // the list's destructor clears it
    // The items are declared outside the block and outlive the list, so the destructor must reset
    // their list pointers.
    EXPECT_EQ(a.ItemNode0::GetLinkedList(), nullptr);
    EXPECT_EQ(g_calls,
              (std::vector<std::string>{"pre-insert a", "post-insert a", "pre-insert b", "post-insert b", "pre-erase b",
                                        "post-erase b", "pre-erase a", "post-erase a", "pre-insert a", "post-insert a",
                                        "pre-erase a", "post-erase a"}));
}

TEST(GtmLinkedList, NextCyclicWrapsAndNeverGivesTheDummy)
{
    Item a('a'), b('b'), c('c');
    List0 list;
    list.Insert(&a, nullptr);
    // With one node the step meets the dummy, skips it and arrives at the same node again.
    EXPECT_EQ(List0::GetNextNodeCyclic(&a), static_cast<ItemNode0*>(&a)); // the only node
    list.Insert(&b, nullptr);
    list.Insert(&c, nullptr);
    EXPECT_EQ(List0::GetNextNodeCyclic(&a), static_cast<ItemNode0*>(&b));
    // From the last node the step passes over the dummy to the first.
    EXPECT_EQ(List0::GetNextNodeCyclic(&c), static_cast<ItemNode0*>(&a));
    list.Clear();
}

TEST(GtmLinkedList, DestroyedNodeLeavesItsListWithoutObserverCalls)
{
    List0 list;
    Item a('a'), c('c');
    list.Insert(&a, nullptr);
    {
        // Ends its life in the middle of the ring a, b, c, so both neighbours have to be linked to
        // each other by the node's destructor.
        Item b('b');
        list.Insert(&b, nullptr);
        list.Insert(&c, nullptr);
        EXPECT_EQ(list.GetCount(), 3u);
        // Removes the calls of the three inserts, so anything recorded from here on comes from the
        // destruction of b.
        g_calls.clear();
    }
    EXPECT_TRUE(g_calls.empty()); // the element around the node is gone: the observer is not asked
    EXPECT_EQ(list.GetCount(), 2u);
    EXPECT_EQ(Names(list), "ac");
    EXPECT_EQ(NamesBackwards(list), "ac");
    list.Clear();
}

TEST(GtmLinkedList, OneElementInTwoListsThroughItsTwoIndexes)
{
    Item a('a'), b('b');
    List0 first;
    List1 second;
    first.Insert(&a, nullptr);
    first.Insert(&b, nullptr);
    second.Insert(&b, nullptr);
    // The opposite order from the first list, so mixed-up links between the two indexes would show
    // in the names.
    second.Insert(&a, nullptr);
    EXPECT_EQ(Names(first), "ab");
    EXPECT_EQ(Names(second), "ba");
    first.Remove(&a);
    EXPECT_EQ(Names(second), "ba");
    // The base has to be named, because both node types of the item have this function.
    EXPECT_EQ(a.ItemNode1::GetLinkedList(), &second);
    first.Clear();
    second.Clear();
}

TEST(GtmLinkedList, MisuseRaisesTheCheckText)
{
    Item a('a'), b('b'), lone('x');
    // Two lists of the same type: the compiler accepts a node of either, so just the check at run
    // time can tell them apart.
    List0 list, other;
    list.Insert(&a, nullptr);
    other.Insert(&b, nullptr);
    struct Row {
        const char* name;
        std::function<void()> call;
        const char* message;
    };
    const Row rows[] = {
        {"insert null", [&] { list.Insert(nullptr, nullptr); }, "pInserted != NULL"},
        {"insert a node twice", [&] { list.Insert(&a, nullptr); }, "pInserted->GetLinkedList() == NULL"},
        {"insert a node of another list", [&] { list.Insert(&b, nullptr); }, "pInserted->GetLinkedList() == NULL"},
        {"position in another list", [&] { list.Insert(&lone, &b); }, "pPos == NULL || pPos->GetLinkedList() == this"},
        {"remove null", [&] { list.Remove(nullptr); }, "pNode != NULL"},
        {"remove a node of another list", [&] { list.Remove(&b); }, "pNode->m_pList == this"},
        {"remove a node in no list", [&] { list.Remove(&lone); }, "pNode->m_pList == this"},
        {"move before itself", [&] { list.Move(&a, &a); }, "pTarget != pPos"},
        {"move a node of another list", [&] { list.Move(&b, nullptr); }, "pTarget->GetLinkedList() == this"},
        {"next of a node in no list", [&] { List0::GetNextNodeCyclic(&lone); }, "m_pList != NULL"},
        {"next of the dummy", [&] { List0::GetNextNodeCyclic(list.GetDummyNode()); }, "!IsDummyNode()"},
        {"cursor past the end",
         [&] {
             // The list holds one item, so a single step puts the iterator on the dummy, which it
             // refuses to give out as a node.
             List0::Iterator it(list);
             it.Next();
             it.GetCurrentNode();
         },
         "!m_pCurrentNode->IsDummyNode()"},
    };
    // All rows use the same lists one after another, so a call that changed something before
    // failing would also disturb the rows after it.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(kerneltest::RuntimeErrorMessage(row.call), row.message);
    }
    EXPECT_EQ(Names(list), "a"); // nothing changed
    EXPECT_EQ(lone.ItemNode0::GetLinkedList(), nullptr);
    list.Clear();
    other.Clear();
}

} // namespace
