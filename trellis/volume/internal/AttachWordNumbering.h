// Numbering of a surface's nodes for one in-process mesher run.
#pragma once

#include <cstdint>
#include <vector>

#include "trellis/LattixTools.h"

// Numbers the surface's nodes 1, 2, ... through their attach words while it lives, and puts
// the former words back when it ends, on every exit path.
class AttachWordNumbering {
public:
    explicit AttachWordNumbering(CSurfaceData* surface) : m_surface(surface) {
        CLattixTools::BackUpAndSetVertexAttachData(surface, m_saved);
    }
    ~AttachWordNumbering() { CLattixTools::RestoreVertexAttachData(m_surface, m_saved); }
    AttachWordNumbering(const AttachWordNumbering&) = delete;
    AttachWordNumbering& operator=(const AttachWordNumbering&) = delete;

private:
    CSurfaceData* m_surface;
    std::vector<int64_t> m_saved;
};
