// The hexahedral mesher's input built from touching closed surfaces: one merged surface in
// which every interface face and every node exists once, each domain named by a seed face,
// in memory for the in-process mesher or as a binary GMF file (with size files) for the
// program.
#include <glib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "gmf/BinaryMeshIO.h"
#include "lumivex/ANNTtool.h"
#include "trellis/DataProjectSolidTool.h"
#include "trellis/OverlapErrorFunction.h"
#include "trellis/Progress.h"
#include "trellis/SolidMesh.h"
#include "win/ReplacementFile.h"
#include "win/WinApi.h"

namespace {

using Surfaces = CArray<CSurfaceData*>;

// Every face of every surface in domain and face-vector order, with its domain index.
template <class Visit>
void ForEachFace(Surfaces& surfaces, Visit visit) {
    for (int k = 0; k < surfaces.GetSize(); ++k) {
        if (surfaces[k] == nullptr) continue;
        for (CTriangleData* f : surfaces[k]->m_FaceArray)
            if (f != nullptr) visit(k, f);
    }
}

// Every node, in surface and node-vector order.
template <class Visit>
void ForEachNode(Surfaces& surfaces, Visit visit) {
    for (int k = 0; k < surfaces.GetSize(); ++k) {
        if (surfaces[k] == nullptr) continue;
        for (CVertexData* v : surfaces[k]->m_VertexArray)
            if (v != nullptr) visit(v);
    }
}

// Which faces repeat an interface face of an earlier domain: the first face of a face record
// of two or more is kept (an interface face), the others are its duplicates.
struct FaceRoles {
    std::unordered_set<const CTriangleData*> interface;
    std::unordered_map<const CTriangleData*, const CTriangleData*> keptOf;  // duplicate -> kept
    bool IsDuplicate(const CTriangleData* f) const { return keptOf.count(f) != 0; }
};

// The overlap relation's records, built in the order the repair builds them (the per-surface
// edge lists released at once); the vertex records stay for the node numbering.
struct OverlapRelation {
    COverlapErrorFunction::VertexRecords vertices;
    COverlapErrorFunction::FaceRecords faces;
};

OverlapRelation BuildRelation(Surfaces& surfaces) {
    OverlapRelation relation;
    COverlapErrorFunction::EdgeRecords edges;
    COverlapErrorFunction::CalculateOverlapeVertexReleation_fix(surfaces, relation.vertices);
    {
        std::vector<std::vector<void*>> surfaceEdges;
        COverlapErrorFunction::CreateOverlapEdgeRelation(surfaces, relation.vertices, surfaceEdges,
                                                         edges);
    }
    COverlapErrorFunction::CreateOverlapTriangleRelation(surfaces, relation.vertices, edges,
                                                         relation.faces);
    return relation;
}

// Face roles from the face records; every face's attach word becomes -1 (kept) or 0
// (duplicate).
FaceRoles MarkFaces(Surfaces& surfaces, const OverlapRelation* relation) {
    FaceRoles roles;
    ForEachFace(surfaces, [](int, CTriangleData* f) { f->m_AttachData = -1; });
    if (relation == nullptr) return roles;
    for (const auto& record : relation->faces) {
        if (record.m_Items.size() < 2) continue;
        const CTriangleData* kept = record.m_Items[0];
        roles.interface.insert(kept);
        for (size_t i = 1; i < record.m_Items.size(); ++i) {
            record.m_Items[i]->m_AttachData = 0;
            roles.keptOf[record.m_Items[i]] = kept;
        }
    }
    return roles;
}

// The face that tells the mesher which side is each domain's inside, walking the domains and their kept faces numbered 1, 2, ... as
// they are written: the first interface face (orientation -1: the domain lies behind its own
// face), else the kept face of the first duplicate whose number no earlier domain seeds
// (orientation 1: the domain lies in front of the other domain's face), else the domain's
// last kept face (-1); a domain without any face gets -1 (none) and a log line.
std::vector<CSolidSubDomainData> Seeds(Surfaces& surfaces, const FaceRoles& roles,
                                       std::unordered_map<const CTriangleData*, int>* numbers) {
    std::vector<CSolidSubDomainData> seeds(size_t(surfaces.GetSize()), {-1, -1, -1});
    int number = 0;
    for (int k = 0; k < surfaces.GetSize(); ++k) {
        CSolidSubDomainData& seed = seeds[size_t(k)];
        seed.tag = k + 1;
        int last = -1;
        const auto seeded = [&](int face) {
            for (int j = 0; j < k; ++j)
                if (seeds[size_t(j)].seedFace == face) return true;
            return false;
        };
        if (surfaces[k] != nullptr) {
            for (const CTriangleData* f : surfaces[k]->m_FaceArray) {
                if (f == nullptr) continue;
                if (!roles.IsDuplicate(f)) {
                    (*numbers)[f] = last = ++number;
                    if (seed.seedFace == -1 && roles.interface.count(f) != 0)
                        seed = {-1, number, k + 1};
                    continue;
                }
                const auto kept = numbers->find(roles.keptOf.at(f));
                if (seed.seedFace == -1 && kept != numbers->end() && !seeded(kept->second))
                    seed = {1, kept->second, k + 1};
            }
        }
        if (seed.seedFace == -1 && last != -1) seed = {-1, last, k + 1};
        if (seed.seedFace == -1) {
            WriteLogToFCPFromView(CString::FromUtf8("hexahedral mesher input: domain " +
                                                    std::to_string(k + 1) +
                                                    " has no face to seed it; it is left out"));
        }
    }
    return seeds;
}

// A node's size in the table (0 when it has none): a float in the low half of the value.
float SizeOf(GHashTable* sizes, const CVertexData* node) {
    const auto value = reinterpret_cast<uintptr_t>(g_hash_table_lookup(sizes, node));
    const uint32_t bits = static_cast<uint32_t>(value);
    float size = 0;
    std::memcpy(&size, &bits, sizeof size);
    return size;
}

// The native form of a work path.
std::string Native(const CString& path) { return win::NativePath(path.str()); }

// Coordinates as the program takes them: single precision.
double Single(double value) { return double(float(value)); }

// The merged nodes of the writers: one entry per number, its opening node, its reference
// (the opening node's position from 1 in all node vectors) and its size.
struct MergedNodes {
    std::vector<CVertexData*> opening;
    std::vector<int> references;
    std::vector<float> sizes;
};

// Numbers the nodes by proximity: a node not yet numbered opens the next number, which goes
// to every unnumbered node within the tolerance (a twenty-fifth of the smallest squared
// length of the faces' first three edges). Each group takes the smallest size the table
// holds for its nodes.
MergedNodes NumberByProximity(Surfaces& surfaces, GHashTable* sizes) {
    std::vector<CVertexData*> nodes;
    ForEachNode(surfaces, [&](CVertexData* v) { nodes.push_back(v); });
    double tolerance = std::numeric_limits<double>::max();
    ForEachFace(surfaces, [&](int, CTriangleData* f) {
        for (int k = 0; k < 3; ++k) {
            const Vec3f d = f->m_Vertex[k]->m_Position - f->m_Vertex[(k + 1) % 3]->m_Position;
            tolerance =
                std::min(tolerance, double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z);
        }
    });
    tolerance = tolerance == std::numeric_limits<double>::max() ? 0 : tolerance / 25.0;
    std::vector<Vec3f> points;
    for (const CVertexData* v : nodes) points.push_back(v->m_Position);
    for (CVertexData* v : nodes) v->m_AttachData = 0;
    MergedNodes merged;
    ANNTree* tree = ANNTtool::MakeAnnTool(points);
    std::vector<int> found;
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i]->m_AttachData != 0) continue;
        const int number = int(merged.opening.size()) + 1;
        merged.opening.push_back(nodes[i]);
        merged.references.push_back(int(i) + 1);
        nodes[i]->m_AttachData = number;
        int hits = ANNTtool::AnnSearchClosePt(tree, points[i], tolerance, 1, nullptr, nullptr);
        found.assign(size_t(std::max(hits, 1)), -1);
        if (hits > 0)
            ANNTtool::AnnSearchClosePt(tree, points[i], tolerance, hits, found.data(), nullptr);
        float size = 0;
        if (sizes != nullptr) size = SizeOf(sizes, nodes[i]);
        for (int j : found) {
            if (j < 0) continue;
            CVertexData* other = nodes[size_t(j)];
            if (other->m_AttachData == 0) other->m_AttachData = number;
            if (sizes != nullptr && other->m_AttachData == number) {
                const float s = SizeOf(sizes, other);
                if (s != 0 && (size == 0 || s < size)) size = s;
            }
        }
        merged.sizes.push_back(size);
    }
    ANNTtool::DestroyANNkdtree(tree);
    return merged;
}

// The size files of the program: base + "sol.sol" and base + "sol.mesh" over the merged
// nodes whose size is not 0, both complete or neither. Prepared (temporaries written) first,
// committed after the mesh file.
class SizeFiles {
public:
    bool Prepare(const CString& base, const MergedNodes& merged) {
        const std::string b = Native(base);
        m_targets = {b + "sol.sol", b + "sol.mesh"};
        for (int i = 0; i < 2; ++i) {
            m_files[i] = win::CreateReplacementFile(m_targets[i], m_temporaries[i]);
            if (m_files[i] == nullptr) return false;
        }
        int m = 0;
        for (float s : merged.sizes) m += s != 0 ? 1 : 0;
        std::fprintf(m_files[0], "MeshVersionFormatted 2\nDimension 3\nSolAtVertices\n%d\n1 1\n",
                     m);
        std::fprintf(m_files[1], "MeshVersionFormatted\n1\nDimension\n3\nVertices\n%d\n", m);
        for (size_t n = 0; n < merged.sizes.size(); ++n) {
            if (merged.sizes[n] == 0) continue;
            const Vec3f& p = merged.opening[n]->m_Position;
            std::fprintf(m_files[0], "%f\n", double(merged.sizes[n]));
            std::fprintf(m_files[1], "%f %f %f 0\n", Single(p.x), Single(p.y), Single(p.z));
        }
        std::fprintf(m_files[0], "End");
        std::fprintf(m_files[1], "End");
        return true;
    }
    bool Commit() {
        bool ok = true;
        for (int i = 0; i < 2; ++i) {
            ok =
                win::CommitReplacementFile(m_files[i], m_temporaries[i], m_targets[i], false) && ok;
            m_files[i] = nullptr;
        }
        if (!ok)
            for (const std::string& t : m_targets) std::remove(t.c_str());
        return ok;
    }
    ~SizeFiles() {
        for (int i = 0; i < 2; ++i) {
            if (m_files[i] == nullptr) continue;
            std::fclose(m_files[i]);
            std::remove(m_temporaries[i].c_str());
        }
    }

private:
    std::FILE* m_files[2] = {nullptr, nullptr};
    std::string m_temporaries[2];
    std::vector<std::string> m_targets;
};

// Writes the binary GMF input; with `seeds` also the SubDomainFromGeom block (two surfaces or
// more). Faces whose attach word is 0 (duplicates) are left out. 1, or -1 when the size
// files or the mesh file cannot be written (then nothing is left).
int WriteInput(Surfaces& surfaces, const CString& base, GHashTable* sizes,
               const MergedNodes& merged, const std::vector<CSolidSubDomainData>* seeds) {
    SizeFiles sizeFiles;
    if (sizes != nullptr && !sizeFiles.Prepare(base, merged)) return -1;
    const CString meshName = base + L".meshb";
    const int file = BinaryMeshIO::GmfOpenMesh(meshName, GmfWrite, 2, 3);
    if (file == 0) return -1;
    BinaryMeshIO::GmfSetKwd(file, GmfVertices, int(merged.opening.size()));
    for (size_t n = 0; n < merged.opening.size(); ++n) {
        const Vec3f& p = merged.opening[n]->m_Position;
        BinaryMeshIO::GmfSetLin(file, GmfVertices, Single(p.x), Single(p.y), Single(p.z),
                                merged.references[n]);
    }
    int written = 0;
    ForEachFace(surfaces, [&](int, CTriangleData* f) { written += f->m_AttachData != 0 ? 1 : 0; });
    BinaryMeshIO::GmfSetKwd(file, GmfTriangles, written);
    ForEachFace(surfaces, [&](int k, CTriangleData* f) {
        if (f->m_AttachData == 0) return;
        BinaryMeshIO::GmfSetLin(file, GmfTriangles, int(f->m_Vertex[0]->m_AttachData),
                                int(f->m_Vertex[1]->m_AttachData),
                                int(f->m_Vertex[2]->m_AttachData), k + 1);
    });
    if (seeds != nullptr && surfaces.GetSize() >= 2) {
        BinaryMeshIO::GmfSetKwd(file, GmfSubDomainFromGeom, int(seeds->size()));
        for (const CSolidSubDomainData& s : *seeds)
            BinaryMeshIO::GmfSetLin(file, GmfSubDomainFromGeom, 3, s.seedFace, s.orientation,
                                    s.tag);
    }
    if (BinaryMeshIO::GmfCloseMesh(file) != 1) return -1;
    if (sizes != nullptr && !sizeFiles.Commit()) {
        std::remove(Native(meshName).c_str());
        return -1;
    }
    return 1;
}

// The writers: face marks (from the overlap relation when duplicates are removed), node
// numbers by proximity, the side-marking faces when asked, then the files.
int SaveCubixInput(Surfaces& surfaces, const CString& base, GHashTable* sizes, int& nodeCount,
                   int& faceCount, bool removeOverlap) {
    std::unique_ptr<OverlapRelation> relation;
    if (removeOverlap) relation = std::make_unique<OverlapRelation>(BuildRelation(surfaces));
    const FaceRoles roles = MarkFaces(surfaces, relation.get());
    const MergedNodes merged = NumberByProximity(surfaces, sizes);
    nodeCount = int(merged.opening.size());
    faceCount = 0;
    ForEachFace(surfaces,
                [&](int, CTriangleData* f) { faceCount += f->m_AttachData != 0 ? 1 : 0; });
    std::vector<CSolidSubDomainData> seeds;
    if (removeOverlap) {
        std::unordered_map<const CTriangleData*, int> numbers;
        seeds = Seeds(surfaces, roles, &numbers);
    }
    return WriteInput(surfaces, base, sizes, merged, removeOverlap ? &seeds : nullptr);
}

}  // namespace

CSurfaceData* CDataProjectSolidTool::CreateMesh_Cubix_RemoveOverlapRegion(
    CArray<CSurfaceData*>& surfaces, CString, GHashTable* sizes, int& nodeCount, int& faceCount,
    std::vector<LXSizemapData>& sizemap, std::vector<CSolidSubDomainData>& subdomains) {
    // 1. The overlap relation; each node's vertex record, read before the numbering.
    const OverlapRelation relation = BuildRelation(surfaces);
    std::unordered_map<const CVertexData*, size_t> recordOf;
    for (size_t r = 0; r < relation.vertices.size(); ++r)
        for (const CVertexData* v : relation.vertices[r].m_Items) recordOf[v] = r;
    // 2. Node numbers: a record's nodes share one.
    ForEachNode(surfaces, [](CVertexData* v) { v->m_AttachData = 0; });
    std::vector<CVertexData*> opening;
    ForEachNode(surfaces, [&](CVertexData* v) {
        if (v->m_AttachData != 0) return;
        opening.push_back(v);
        const int64_t number = int64_t(opening.size());
        const auto record = recordOf.find(v);
        if (record == recordOf.end()) {
            v->m_AttachData = number;
            return;
        }
        for (CVertexData* member : relation.vertices[record->second].m_Items)
            member->m_AttachData = number;
    });
    nodeCount = int(opening.size());
    // Face roles, the merged surface of the kept faces and the side-marking faces.
    const FaceRoles roles = MarkFaces(surfaces, &relation);
    std::unordered_map<const CTriangleData*, int> numbers;
    subdomains = Seeds(surfaces, roles, &numbers);
    auto* merged = new CSurfaceData;
    merged->m_VertexArray.reserve(opening.size());
    for (const CVertexData* v : opening)
        merged->m_VertexArray.push_back(
            new CVertexData(v->m_Position.x, v->m_Position.y, v->m_Position.z));
    ForEachFace(surfaces, [&](int k, CTriangleData* f) {
        if (roles.IsDuplicate(f)) return;
        auto* face = new CTriangleData;
        for (int j = 0; j < 3; ++j)
            face->m_Vertex[j] = merged->m_VertexArray[size_t(f->m_Vertex[j]->m_AttachData - 1)];
        face->m_AttachData = k + 1;
        merged->m_FaceArray.push_back(face);
    });
    faceCount = int(merged->m_FaceArray.size());
    // 6. Size-map entries: one per node without a record, one per record (its smallest size,
    // at its first node), in the table's own order.
    sizemap.clear();
    if (sizes != nullptr) {
        std::unordered_set<size_t> seen;
        GHashTableIter iter;
        gpointer key = nullptr, value = nullptr;
        g_hash_table_iter_init(&iter, sizes);
        while (g_hash_table_iter_next(&iter, &key, &value)) {
            const auto* node = static_cast<const CVertexData*>(key);
            const auto record = recordOf.find(node);
            if (record == recordOf.end()) {
                sizemap.push_back({SizeOf(sizes, node), node->m_Position.x, node->m_Position.y,
                                   node->m_Position.z});
                continue;
            }
            if (!seen.insert(record->second).second) continue;
            float smallest = std::numeric_limits<float>::max();
            for (const CVertexData* member : relation.vertices[record->second].m_Items)
                if (g_hash_table_contains(sizes, member))
                    smallest = std::min(smallest, SizeOf(sizes, member));
            const CVertexData* first = relation.vertices[record->second].m_Items[0];
            sizemap.push_back(
                {smallest, first->m_Position.x, first->m_Position.y, first->m_Position.z});
        }
    }
    return merged;
}

int CDataProjectSolidTool::SaveMeshBFile_Cubix(CArray<CSurfaceData*>& surfaces, CString base,
                                               GHashTable* sizes, int& nodeCount, int& faceCount) {
    return SaveCubixInput(surfaces, base, sizes, nodeCount, faceCount, false);
}

int CDataProjectSolidTool::SaveMeshBFile_Cubix_RemoveOverlapRegion(CArray<CSurfaceData*>& surfaces,
                                                                   CString base, GHashTable* sizes,
                                                                   int& nodeCount, int& faceCount) {
    return SaveCubixInput(surfaces, base, sizes, nodeCount, faceCount, true);
}

int CDataProjectSolidTool::SaveMeshFile_Cubix(CArray<CSurfaceData*>& surfaces, CString base,
                                              GHashTable* sizes) {
    MarkFaces(surfaces, nullptr);
    const MergedNodes merged = NumberByProximity(surfaces, sizes);
    const std::string meshTarget = Native(base + L".mesh");
    const std::string solTarget = Native(base + L".sol");
    std::string meshTemporary, solTemporary;
    std::FILE* mesh = win::CreateReplacementFile(meshTarget, meshTemporary);
    if (mesh == nullptr) return -1;
    std::FILE* sol = nullptr;
    if (sizes != nullptr &&
        (sol = win::CreateReplacementFile(solTarget, solTemporary)) == nullptr) {
        std::fclose(mesh);
        std::remove(meshTemporary.c_str());
        return -1;
    }
    std::fprintf(mesh, "MeshVersionFormatted 1 \nDimension\n3\n\n");
    std::fprintf(mesh, "# Set of mesh vertices\nVertices\n%d\n", int(merged.opening.size()));
    for (size_t n = 0; n < merged.opening.size(); ++n) {
        const Vec3f& p = merged.opening[n]->m_Position;
        std::fprintf(mesh, "%f %f %f %d\n", Single(p.x), Single(p.y), Single(p.z),
                     merged.references[n]);
    }
    int faces = 0;
    ForEachFace(surfaces, [&](int, CTriangleData*) { ++faces; });
    std::fprintf(mesh, "# Set of mesh triangles (v1,v2,v3,ref)\nTriangles\n%d\n", faces);
    ForEachFace(surfaces, [&](int k, CTriangleData* f) {
        std::fprintf(mesh, "%d %d %d %d\n", int(f->m_Vertex[0]->m_AttachData),
                     int(f->m_Vertex[1]->m_AttachData), int(f->m_Vertex[2]->m_AttachData), k + 1);
    });
    if (sol != nullptr) {
        int m = 0;
        for (float s : merged.sizes) m += s != 0 ? 1 : 0;
        std::fprintf(sol, "MeshVersionFormatted 1\nDimension 3\nSolAtVertices\n%d 1 1\n", m);
        for (float s : merged.sizes)
            if (s != 0) std::fprintf(sol, "%f\n", double(s));
        std::fprintf(sol, "End");
    }
    // Both files or neither.
    if (!win::CommitReplacementFile(mesh, meshTemporary, meshTarget, false)) {
        if (sol != nullptr) {
            std::fclose(sol);
            std::remove(solTemporary.c_str());
        }
        return -1;
    }
    if (sol != nullptr && !win::CommitReplacementFile(sol, solTemporary, solTarget, false)) {
        std::remove(meshTarget.c_str());
        return -1;
    }
    return 1;
}
