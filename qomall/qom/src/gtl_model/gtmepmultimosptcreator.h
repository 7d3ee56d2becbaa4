// Builds a cloud's octree from a point reader. Create runs these steps:
//  1. The cloud takes the reader's names and gathering flag; a cloud with nodes is refused.
//  2. ReadAllPoints: on this thread the reader writes each call's points (a block of up to
//     65536) straight into the builder's fresh arrays and is asked which of them keep their
//     identifier (only a block with such a point keeps its identifiers); the points' box (or the
//     reader's) made a cube.
//  3. Distribute: the root over the cube, the cloud's resident-block limit set to the reader's;
//     every point's path down the ten levels (30 bits) worked out on all threads.
//  4. Plan: the octree as adding the points one by one would grow it, on references to the points
//     (4 bytes, 8 beyond 65536 blocks) in the order they came; a node splits at the point of rank
//     max(threshold + 1, handed over + 1) of its cube (not ten levels down), its references placed
//     among its children by a stable pass over the paths; the large nodes level by level on all
//     threads, the smaller subtrees each on one thread, side by side.
//  5. MakeSplits: the splits made in the cloud in the order of the points that caused them (the
//     numbering of the one-by-one growth).
//  6. HandOver: each leaf's points gathered in the level order of its commit, side by side, and the
//     leaf committed as it takes them (in memory in the same task, each leaf its own; in storage
//     256 at a time, taken in node order on this thread while their blocks are resident).
//  7. The blocks' arrays are given back; the cloud's CommitAllNodes then orders any leaf left
//     by level and builds the samples of the inner nodes, under the same resident limit.
//
// Ownership: the reader and the cloud are the caller's (not owned); the builder owns the arrays
// of its blocks (in memory for the whole build, given back once the leaves have their points).
// Failures call GtmEpFailureHook and answer false; nothing throws except allocation.
#pragma once

#include "qomall/qom/src/gtl_model/gtmepmospt.h"
#include "qomall/qom/src/gtl_model/gtmeppointreader.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace gtl {

class GtmPointCloud;

class GtmEpMultiMosptCreator {
public:
    GtmEpMultiMosptCreator();
    virtual ~GtmEpMultiMosptCreator();
    GtmEpMultiMosptCreator(const GtmEpMultiMosptCreator&) = delete;
    GtmEpMultiMosptCreator& operator=(const GtmEpMultiMosptCreator&) = delete;

    // The whole build into a cloud without nodes.
    bool Create(GtmEpPointReader* pReader, GtmPointCloud* pCloud);
    // Reads every point into the blocks and makes the bounding cube; no point and no box: false.
    bool ReadAllPoints();
    // Creates the root and adds every point to its leaf, splitting full leaves; the cloud's
    // resident-block limit is nLimit meanwhile.
    bool Distribute(uint32_t nLimit);

    const float* GetBox() const { return m_box; }
    uint64_t GetTotalPointCount() const { return m_nTotal; }
    size_t GetBlockCount() const;

private:
    struct BlockArrays;
    struct PlanNode;
    template <class Ref> class Planner;

    void Reset();
    // The box of the points read, or the reader's own box when it gives one, made a cube about its
    // centre; false (hook) when there is neither a point nor a box.
    bool MakeBoundingCube();
    // Distribution: the octree is planned as adding the points one by one would grow it, without
    // moving a point (each point's path down the ten levels is worked out once; each node's points
    // are a range of references into the blocks with their paths, in the order they came, split
    // among its children by a stable pass; the nodes of a level side by side),
    // the splits are made in the cloud in the order of the points that caused them, and each leaf
    // then takes its points at once, in their order. Ref is the reference: 4 bytes while the
    // blocks' references fit them. carriesId has a bit per reference: the point's identifier stays.
    // firsts has the place of each block's first point (and the count after the last block);
    // pPaths has the paths of the points in the order they came; the plan reorders them.
    template <class Ref>
    bool Build(const std::vector<BlockArrays>& blocks, const std::vector<size_t>& firsts,
               const std::vector<uint64_t>& carriesId, uint32_t* pPaths, const GtmEpMospt& rootLeaf);
    template <class Ref>
    void Plan(const std::vector<uint64_t>& carriesId, Ref* pRefs, uint32_t* pPaths, PlanNode& root) const;
    bool MakeSplits(PlanNode& root);
    template <class Ref>
    bool HandOver(const std::vector<BlockArrays>& blocks, const std::vector<uint64_t>& carriesId, const Ref* pRefs,
                  const PlanNode& root);
    // Gathers a leaf's points from the blocks in the level order its commit gives them in its box
    // (order: the order and its level table); false, the points gathered in the order they came,
    // when that commit would refuse them.
    template <class Ref>
    bool GatherInLevelOrder(const std::vector<BlockArrays>& blocks, const std::vector<uint64_t>& carriesId,
                            const Ref* pRefs, const PlanNode& leaf, const float box[6], GtmEpPendingPoints& points,
                            GtmEpLevelOrder& order) const;

    GtmEpPointReader* m_pReader = nullptr;
    GtmPointCloud* m_pCloud = nullptr;
    bool m_bNormals = false;
    bool m_bColours = false;
    bool m_bLayers = false;
    bool m_bValues = false;
    uint64_t m_nTotal = 0;
    struct Room;
    std::vector<Room> m_rooms; // the blocks' arrays, 32 blocks to a room
    std::vector<BlockArrays> m_blocks;
    std::vector<uint64_t> m_carriesId; // a bit per reference: the point's identifier stays
    std::vector<uint8_t> m_committed; // by node: committed in the hand-over
    float m_box[6];
};

} // namespace gtl
