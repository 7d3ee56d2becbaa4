// The root of a sectioned triangle mesh: the table of sections, the section tree, the box
// hierarchy over the root sections, the channel name tables and the archive form that is the
// body of a mesh file.
//
// Global index (signed 64 bits) = section index x 32768 + local index; a negative value names
// nothing; section index = (g >> 15) & section mask. Root sections are slots 0 to root count - 1
// (root count = 2 ^ root bits); a split section gets two children appended to the slot table.
// Box node of a range (last, count >= 2) of root sections: last - count / 2 + 1; node 0 unused.
//
// Ownership: the mesh deletes the sections whose ownership flag is 1; a section element may own
// a section (flag 0). Failures call GtmEpFailureHook and answer false, null or -1; the archive
// operators raise GtmArchiveException (a mesh file that is truncated or inconsistent is refused,
// cause endOfFile or generic, before anything large is allocated).
#pragma once

#include "qomall/qom/src/gtl_model/gtmepsection.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace gtl {

class GtmArchive;
class GtmEpOutOfCoreManagerKeyOwner;

struct GtmEpBoxNode {
    GtmEpBox box = GtmEpEmptyBox();
    uint32_t nValid = 0; // 1: up to date
    // Same valid flag and, for valid nodes, each value within 1e-30.
    bool IsEqual(const GtmEpBoxNode& other) const;
};

// A name of a channel: its position in the table is the channel id; id -1 marks a free entry.
struct GtmEpDataNameEntry {
    std::string strName;
    int32_t iId = -1;
    bool operator==(const GtmEpDataNameEntry&) const = default;
};

// A range of root sections: the last index and the count (the third word is unused: -1).
struct GtmEpSectionRange {
    int64_t iLast = 0;
    int64_t iCount = 0;
    int64_t iThird = -1;
};

class GtmEpMultiSection {
public:
    // Two empty root sections, index bits 16.
    GtmEpMultiSection();
    virtual ~GtmEpMultiSection();
    GtmEpMultiSection(const GtmEpMultiSection&) = delete;
    GtmEpMultiSection& operator=(const GtmEpMultiSection&) = delete;

    // Gives two new sections the channels that the name tables list.
    virtual bool OnPrepareNewSections(int64_t iFirst, int64_t iSecond) = 0;
    // Full consistency check (needs the access layer).
    virtual bool IsValid() = 0;
    virtual bool IsEqual(GtmEpMultiSection& other);

    // Rebuilds the slot table with 2 ^ b empty owned root sections; refused once fixed.
    bool Initialize(uint32_t nRootBits, bool bSmall);

    // The key of the mesh's out-of-core manager, made on first use.
    uint32_t GetOutOfCoreManagerKey();

    bool AttachSection(int64_t iIndex, GtmEpSection*& pSection, void* pOwnerElement, bool bPut, bool bCallerOwns);
    GtmEpSection* DetachSection(int64_t iIndex);
    // Deep copy of the source (refused while the source is being edited).
    bool CopyFrom(const GtmEpMultiSection& source);
    // The next section in tree order (pre-order over the roots); the slot count ends the walk.
    int64_t GetNextSectionIndex(int64_t iSection) const;

    GtmEpSectionRange GetRootRange() const;
    bool SplitRange(const GtmEpSectionRange& range, GtmEpSectionRange& lower, GtmEpSectionRange& upper) const;
    bool IsSingleSectionRange(const GtmEpSectionRange& range) const { return range.iCount == 1; }
    int64_t GetVertexCount(const GtmEpSectionRange& range) { return GetCount(0, range); }
    int64_t GetEdgeCount(const GtmEpSectionRange& range) { return GetCount(1, range); }
    int64_t GetTriangleCount(const GtmEpSectionRange& range) { return GetCount(2, range); }
    // Box node number of a range of two or more root sections.
    static int64_t GetBoxNodeNumber(const GtmEpSectionRange& range) { return range.iLast - range.iCount / 2 + 1; }
    // Marks invalid the box nodes above root section s, stopping at the first that already was.
    bool InvalidateBoxNodesAbove(int64_t iRootSection);

    // The section that a global index names, or null.
    GtmEpSection* GetSectionOf(int64_t iGlobal) const;
    GtmEpSection* GetSection(int64_t iSection) const;
    int64_t GetSectionIndexOf(int64_t iGlobal) const
    {
        return static_cast<int64_t>((static_cast<uint64_t>(iGlobal) >> 15) & m_nSectionMask);
    }
    static uint16_t GetLocalIndexOf(int64_t iGlobal) { return static_cast<uint16_t>(iGlobal & 0x7FFF); }
    // The vertex record a global index names, or null.
    GtmEpVertexRecord* GetVertexRecord(int64_t iGlobal) const;
    // The representative of vertex g (following positive links, at most as many steps as there
    // are vertex records); g itself when it names no vertex (hook) or the ring is broken (hook).
    int64_t ResolveVertexIndexChecked(int64_t iGlobal) const;
    // Float coordinates of vertex g's record (double coordinates narrowed when the float flag is clear).
    bool GetRecordCoordAsFloat(int64_t iGlobal, float (&xyz)[3]) const;

    size_t GetSlotCount() const { return m_sections.size(); }
    uint64_t GetRootCount() const { return m_nRootCount; }
    uint64_t GetSectionCount() const { return m_nSectionCount; }
    uint32_t GetRootBits() const { return m_nRootBits; }
    uint32_t GetIndexBits() const { return m_nIndexBits; }
    uint64_t GetSectionMask() const { return m_nSectionMask; }
    int64_t GetEndMarker() const { return static_cast<int64_t>(m_sections.size()) * GTM_EP_LOCAL_LIMIT - 1; }
    bool IsFixed() const { return m_bFixed; }
    bool IsTransient() const { return m_bTransient; }
    bool IsComplete() const { return m_bComplete; }
    bool IsFloatCoordinates() const { return m_bFloatCoordinates; }
    bool IsDoubleCoordinates() const { return m_bDoubleCoordinates; }
    bool IsSectionOwned(size_t i) const { return i < m_owned.size() && m_owned[i] != 0; }

    // Reads or writes the archive form; without sections, field 7 is absent on both sides.
    void Read(GtmArchive& ar, bool bWithSections);
    void Write(GtmArchive& ar, bool bWithSections) const;
    // Refuses (GtmArchiveException generic) a read mesh whose tree, links or references the
    // mesh code could not follow safely. Read runs it when the sections came with the mesh; a
    // mesh whose sections were read elsewhere and bound later runs it once they are in place.
    void CheckReadMesh() const;

    // Mesh state (plain data: the access layer and the triangle set work on it).
    std::array<int64_t, 3> m_aCachedCounts{-1, -1, -1};
    std::vector<GtmEpBoxNode> m_boxNodes;
    std::vector<uint32_t> m_nodeCodes;
    std::array<std::vector<GtmEpDataNameEntry>, 3> m_additionalNames;
    std::array<std::vector<GtmEpDataNameEntry>, 3> m_workNames;
    bool m_bOutOfCoreWanted = false;
    bool m_bFixed = false;
    bool m_bTransient = false;
    bool m_bComplete = true;
    bool m_bFloatCoordinates = true;
    bool m_bDoubleCoordinates = false;
    bool m_bWorkDataCache = true;
    // The edit state: idle in this system (no editing operations); copying refuses any other.
    struct EditState {
        std::array<uint32_t, 3> aWord{0, 0, 0};
        std::array<uint16_t, 3> aShort{0, 0, 0};
        std::array<uint8_t, 3> aByte{0, 0, 0};
        uint64_t nLong = UINT64_MAX;
        uint32_t nWord = UINT32_MAX;
        std::array<std::array<int32_t, 7>, 3> aSlots{
            {{-1, -1, -1, -1, -1, -1, -1}, {-1, -1, -1, -1, -1, -1, -1}, {-1, -1, -1, -1, -1, -1, -1}}};
        bool IsIdle() const;
    } m_editState;

protected:
    // Sets every section's back pointer to this mesh.
    void PointSectionsHere();
    // Deletes owned sections and empties the slot table.
    void ClearSections();
    std::vector<GtmEpSection*> m_sections;
    std::vector<uint32_t> m_owned;
    uint64_t m_nRootCount = 0;
    uint64_t m_nSectionCount = 0;
    uint32_t m_nRootBits = 0;
    uint32_t m_nIndexBits = 0;
    uint64_t m_nSectionMask = 0;
    int64_t GetCount(uint32_t nKind, const GtmEpSectionRange& range);

private:
    std::unique_ptr<GtmEpOutOfCoreManagerKeyOwner> m_pKeyOwner;
};

} // namespace gtl
