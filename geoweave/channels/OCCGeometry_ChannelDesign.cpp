// The worker side of the channel-design exchange: design numbers of connected line groups,
// design records from the lines, and removing the lines of the side a dialog does not edit.
#include <algorithm>
#include <map>
#include <queue>
#include <vector>

#include "channels/internal/ChannelDesignRecords.h"
#include "channels/internal/LineBoxTree.h"
#include "channels/internal/VolumeLineTables.h"
#include "facade/internal/OCCGeometry.h"
#include "facade/internal/VolumeLines.h"

using namespace channels_internal;

namespace {

// Line ends closer than this in every coordinate join two lines into one design group.
constexpr double kDesignJoinTolerance = 1e-8;

bool IsHeaterLine(const VolumeLines& line) { return line.Cooler && line.LineKind == 3; }

// True when an end of a equals an end of b.
bool EndsMeet(const VolumeLines& a, const VolumeLines& b) {
    for (const Vec3f* p : {&a.StartPoint, &a.EndPoint})
        for (const Vec3f* q : {&b.StartPoint, &b.EndPoint})
            if (SamePoint(*p, *q, kDesignJoinTolerance)) return true;
    return false;
}

// The adjacency of the lines of one group (neighbours per line index, in index order).
std::map<int, std::vector<int>> GroupAdjacency(const CArray<VolumeLines>& table,
                                               const std::vector<int>& group) {
    std::map<int, std::vector<int>> adjacent;
    const LineBoxTree tree(table, group);
    for (int a : group) {
        adjacent[a];
        for (int b : tree.Meeting(a, kDesignJoinTolerance))
            if (b > a && EndsMeet(table[a], table[b])) {
                adjacent[a].push_back(b);
                adjacent[b].push_back(a);
            }
    }
    for (auto& entry : adjacent) std::sort(entry.second.begin(), entry.second.end());
    return adjacent;
}

// The number most lines of the component carry (ties: the smaller); 1 when none is positive.
int ComponentNumber(const CArray<VolumeLines>& table, const std::vector<int>& component) {
    std::map<int, int> counts;
    for (int i : component)
        if (table[i].DesignNumber > 0) ++counts[table[i].DesignNumber];
    int best = 1, bestCount = 0;
    for (const auto& entry : counts)  // ascending, so a tie keeps the smaller number
        if (entry.second > bestCount) best = entry.first, bestCount = entry.second;
    return best;
}

// Numbers the connected components of one group of lines.
void NumberGroup(CArray<VolumeLines>& table, const std::vector<int>& group) {
    if (group.empty()) return;
    std::map<int, std::vector<int>> adjacent = GroupAdjacency(table, group);
    std::map<int, bool> visited;
    for (int first : group) {
        if (visited[first]) continue;
        if (adjacent[first].empty() && table[first].DesignNumber <= 0)
            table[first].DesignNumber = 1;
        std::vector<int> component;
        std::queue<int> next;
        next.push(first);
        visited[first] = true;
        while (!next.empty()) {
            const int i = next.front();
            next.pop();
            component.push_back(i);
            for (int j : adjacent[i])
                if (!visited[j]) visited[j] = true, next.push(j);
        }
        const int number = ComponentNumber(table, component);
        for (int i : component) table[i].DesignNumber = number;
    }
}

}  // namespace

void COCCGeometry::UpdateVolumeLineDesignNumbers() {
    CArray<VolumeLines>& table = VolumeLineTable;
    std::vector<int> runners, cooling, heaters;
    for (int i = 0; i < table.GetSize(); ++i) {
        const VolumeLines& line = table[i];
        (!line.Cooler ? runners : IsHeaterLine(line) ? heaters : cooling).push_back(i);
    }
    for (const std::vector<int>* group : {&runners, &cooling, &heaters}) NumberGroup(table, *group);
}

void COCCGeometry::GetChannelDesignInfo_ForVolumeLines(std::vector<fcpChannelDesignInfo>& records) {
    for (int i = 0; i < VolumeLineTable.GetSize(); ++i) {
        fcpChannelDesignInfo record;
        FillDesignRecordFromLine(VolumeLineTable[i], record);
        records.push_back(record);
    }
}

void COCCGeometry::RemoveNoUseVolumeLines(int mode, std::vector<fcpChannelDesignInfo>& records,
                                          std::vector<fcpChannelDesignInfo>& removedSide) {
    if (mode != 1 && mode != 2) return;
    CArray<int, int&> dropped;
    for (int i = 0; i < VolumeLineTable.GetSize(); ++i) {
        const VolumeLines& line = VolumeLineTable[i];
        const bool drop = mode == 1 ? (!line.Cooler || IsHeaterLine(line)) : line.Cooler;
        if (drop) dropped.Add(i);
    }
    const int32_t sideKind = mode == 1 ? kDesignRunner : kDesignCooling;
    for (const fcpChannelDesignInfo& record : records)
        if (record.ChannelKind == sideKind) removedSide.push_back(record);
    if (!dropped.IsEmpty()) DeleteVolumeLinesByIndex(dropped);
}
