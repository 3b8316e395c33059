// Fixtures of the repair tests: planar grids with holes, a finely divided cube with a hole,
// environment scopes for the work folder and the programs folder, and chain checks of hole
// loops.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/RelationChecker.h"
#include "common/SurfaceFixtures.h"
#include "trellis/ToolObjects.h"

namespace repairfix {

using fixtures::FaceNodes;
using fixtures::SurfacePtr;

/// An n x n grid of unit squares in z = 0, node (i, j) at (i, j, 0), each square two
/// counter-clockwise triangles, without the squares listed as {i, j} (and the nodes left
/// without faces). Relations built.
inline SurfacePtr GridWithout(int n, const std::set<std::pair<int, int>>& removed) {
    std::vector<Vec3f> p;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) p.emplace_back(i, j, 0);
    std::vector<FaceNodes> f;
    auto id = [n](int i, int j) { return i + (n + 1) * j; };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            if (removed.count({i, j})) continue;
            f.push_back({id(i, j), id(i + 1, j), id(i + 1, j + 1)});
            f.push_back({id(i, j), id(i + 1, j + 1), id(i, j + 1)});
        }
    SurfacePtr s = fixtures::MakeSurface(p, f);
    m_DataSurfaceTool.RemoveUn_UsedNodeData(s.get());
    return fixtures::Related(std::move(s));
}

/// The node at the point.
inline CVertexData* NodeAt(CSurfaceData* s, const Vec3f& p) {
    for (CVertexData* v : s->m_VertexArray)
        if ((v->m_Position - p).lengthSquared() < 1e-18) return v;
    return nullptr;
}

/// The unit cube with each side divided into n x n squares (two outward triangles each), less
/// the squares of the top side (z = 1) listed as {i, j}. Relations built.
inline SurfacePtr DividedCubeWithout(int n, const std::set<std::pair<int, int>>& removedTop) {
    std::vector<Vec3f> p;
    std::vector<FaceNodes> f;
    auto node = [&](const Vec3f& q) {
        for (size_t k = 0; k < p.size(); ++k)
            if ((p[k] - q).lengthSquared() < 1e-18) return static_cast<int>(k);
        p.push_back(q);
        return static_cast<int>(p.size()) - 1;
    };
    // Each side: an origin and two in-plane axes whose cross product points outward.
    const Vec3f o[6] = {{0, 0, 0}, {0, 0, 1}, {0, 0, 0}, {0, 1, 0}, {0, 0, 0}, {1, 0, 0}};
    const Vec3f u[6] = {{0, 1, 0}, {1, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 0, 1}, {0, 1, 0}};
    const Vec3f v[6] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int s = 0; s < 6; ++s)
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                if (s == 1 && removedTop.count({i, j})) continue;
                auto at = [&](int a, int b) {
                    return node(o[s] + u[s] * (double(a) / n) + v[s] * (double(b) / n));
                };
                const int a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
                f.push_back({a, b, c});
                f.push_back({a, c, d});
            }
    return fixtures::Related(fixtures::MakeSurface(p, f));
}

/// True when every edge's first node is the second node of the edge after it, cyclically.
inline bool IsChained(GSList* loop) {
    for (GSList* l = loop; l; l = l->next) {
        auto* e = static_cast<CEdgeData*>(l->data);
        auto* next = static_cast<CEdgeData*>((l->next ? l->next : loop)->data);
        if (e->m_Vertex[0] != next->m_Vertex[1]) return false;
    }
    return true;
}

/// Sets an environment variable for the scope's lifetime.
class EnvScope {
public:
    EnvScope(const char* name, const std::string& value) : m_name(name) {
        const char* old = std::getenv(name);
        m_had = old != nullptr;
        if (old) m_old = old;
        setenv(name, value.c_str(), 1);
    }
    ~EnvScope() {
        if (m_had)
            setenv(m_name.c_str(), m_old.c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }
    EnvScope(const EnvScope&) = delete;
    EnvScope& operator=(const EnvScope&) = delete;

private:
    std::string m_name, m_old;
    bool m_had = false;
};

/// A private temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder() {
        char name[] = "/tmp/molvex-repair-XXXXXX";
        m_path = mkdtemp(name);
    }
    ~TempFolder() { std::filesystem::remove_all(m_path); }
    std::string Path(const std::string& sub = "") const {
        return sub.empty() ? m_path : m_path + "/" + sub;
    }
    /// A private sub-folder.
    std::string Folder(const std::string& sub) const {
        const std::string path = Path(sub);
        std::filesystem::create_directories(path);
        chmod(path.c_str(), 0700);
        return path;
    }
    /// An executable shell script.
    void Script(const std::string& path, const std::string& body) const {
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        chmod(path.c_str(), 0755);
    }

private:
    std::string m_path;
};

inline std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    return names;
}

/// The whole file as bytes; empty when it cannot be read.
inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace repairfix
