// A surface written out in numbers, so that two surfaces made apart compare equal exactly when
// they are the same element for element: the same nodes and faces in the same order and the
// same relations, whatever the objects' addresses.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "corvane/DataModel.h"

namespace fixtures {

/// Per node (vector order) its exact position; per face (vector order) its tags, its nodes and
/// slot edges and its normal; per edge (numbered as the face slots meet them) its two nodes and
/// face count; per node its edge list. A node or edge outside the surface shows as -1.
inline std::vector<std::string> SurfaceRecord(CSurfaceData* s) {
    std::map<const void*, int> node, edge;
    std::vector<std::string> out;
    char text[160];
    auto number = [](std::map<const void*, int>& m, const void* p) {
        const auto it = m.find(p);
        return std::to_string(it == m.end() ? -1 : it->second);
    };
    for (CVertexData* v : s->m_VertexArray) {
        node[v] = int(node.size());
        std::snprintf(text, sizeof text, "node %a %a %a", v->m_Position.x, v->m_Position.y,
                      v->m_Position.z);
        out.push_back(text);
    }
    std::vector<CEdgeData*> edges;
    for (CTriangleData* f : s->m_FaceArray) {
        std::string line =
            "face " + std::to_string(f->m_CadFaceTag) + " " + std::to_string(f->m_BodyIndex);
        for (int k = 0; k < f->GetNodeCount(); ++k) {
            CEdgeData* e = f->m_Edge[k];
            if (e && edge.emplace(e, int(edges.size())).second) edges.push_back(e);
            line += " " + number(node, f->m_Vertex[k]) + "/" + number(edge, e);
        }
        std::snprintf(text, sizeof text, " %a %a %a", f->m_Normal.x, f->m_Normal.y, f->m_Normal.z);
        out.push_back(line + text);
    }
    for (CEdgeData* e : edges)
        out.push_back("edge " + number(node, e->m_Vertex[0]) + " " + number(node, e->m_Vertex[1]) +
                      " faces " + std::to_string(e->m_FaceArray.size()));
    for (CVertexData* v : s->m_VertexArray) {
        std::string line = "around";
        for (CEdgeData* e : v->m_EdgeArray) line += " " + number(edge, e);
        out.push_back(line);
    }
    return out;
}

}  // namespace fixtures
