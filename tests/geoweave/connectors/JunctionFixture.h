// The fixture of the junction connector tests: pipes meshed into rings around a node, and what
// the checks of a connector read off the solid (its end discs, the cells it appended, nodes at
// one position, its log lines).
#pragma once

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <tuple>

#include "../channelmesh/ChannelSolidFixture.h"
#include "common/HostViewScope.h"
#include "hostview/HostMessages.h"

namespace geoweave_test {

class JunctionConnectorTest : public ChannelSolidTest {
protected:
    void Restart() {
        TearDown();
        SetUp();
        builder = PipeMeshBuilder();
    }
    /// The network prepared, then the rings of every line, each filling its end discs.
    void MeshAllLines() {
        PrepareNetwork();
        for (int line = 0; line < WorkingVolumeLineTable.GetSize(); ++line)
            ASSERT_EQ(builder.BuildPipePrismsByLine(line), 1) << line;
    }
    static int NodeWithEnds(size_t ends) {
        for (int n = 0; n < ChannelNodeTable.GetSize(); ++n)
            if (ChannelNodeTable[n].JoinedEnds.size() == ends) return n;
        ADD_FAILURE() << "no node of " << ends << " ends";
        return -1;
    }
    /// Every node of the end discs of the node's joined ends.
    static std::set<int> EndDiscNodes(int node) {
        std::set<int> nodes;
        for (int code : ChannelNodeTable[node].JoinedEnds) {
            const auto& disc = WorkingVolumeLineTable[code / 2].EndRingNodeIds[code % 2];
            if (disc) nodes.insert(disc->begin(), disc->end());
        }
        return nodes;
    }
    static int Cells() {
        const CSolidDataNew& s = Solid();
        return static_cast<int>(s.m_HexahedralDataVector->size() + s.m_PrismDataVector->size() +
                                s.m_PyramidDataVector->size() + s.m_TetrahedralDataVector->size());
    }
    struct Marks {
        size_t hexahedra, prisms, pyramids, tetrahedra;
    };
    static Marks Mark() {
        const CSolidDataNew& s = Solid();
        return {s.m_HexahedralDataVector->size(), s.m_PrismDataVector->size(),
                s.m_PyramidDataVector->size(), s.m_TetrahedralDataVector->size()};
    }
    /// The nodes used by cells appended after `m`.
    static std::set<int> NodesOfCellsAfter(const Marks& m) {
        std::set<int> used;
        const CSolidDataNew& s = Solid();
        const auto add = [&used](const auto& cells, size_t from, int corners) {
            for (size_t c = from; c < cells.size(); ++c) {
                const int32_t* ids = cells[c].GetNodeIndices();
                used.insert(ids, ids + corners);
            }
        };
        add(*s.m_HexahedralDataVector, m.hexahedra, 8);
        add(*s.m_PrismDataVector, m.prisms, 6);
        add(*s.m_PyramidDataVector, m.pyramids, 5);
        add(*s.m_TetrahedralDataVector, m.tetrahedra, 4);
        return used;
    }
    /// The first two nodes of the solid at one position (to 1e-5), or an empty text.
    static std::string SharedPosition() {
        std::map<std::tuple<long, long, long>, int> at;
        for (int i = 0; i < Nodes(); ++i) {
            const Vec3f p = (*Solid().m_VertexDataVector)[static_cast<size_t>(i)];
            const auto key = std::make_tuple(std::lround(p.x * 1e5), std::lround(p.y * 1e5),
                                             std::lround(p.z * 1e5));
            const auto inserted = at.emplace(key, i);
            if (!inserted.second)
                return "nodes " + std::to_string(inserted.first->second) + " and " +
                       std::to_string(i);
        }
        return {};
    }
    /// The host's log lines that begin with `prefix`.
    static int LogLinesStartingWith(const HostViewScope& host, const std::string& prefix) {
        int lines = 0;
        for (const auto& m : host.view.Messages())
            if (m.message == hostview::MSG_LOG_LINE && m.text.ToUtf8().rfind(prefix, 0) == 0)
                ++lines;
        return lines;
    }
};

}  // namespace geoweave_test
