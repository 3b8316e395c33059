// Face tags in the face attach words for one boundary-layer run.
#pragma once

#include <cstdint>
#include <vector>

#include "corvane/DataModel.h"

// Stores each face's CAD face number (1 when it is below 1) in its attach word while it
// lives, which the tag callbacks read, and puts the former words back on every exit path.
class FaceTagWords {
public:
    explicit FaceTagWords(CSurfaceData* surface) : m_surface(surface) {
        m_saved.reserve(surface->m_FaceArray.size());
        for (CTriangleData* f : surface->m_FaceArray) {
            m_saved.push_back(f != nullptr ? f->m_AttachData : 0);
            if (f != nullptr) f->m_AttachData = f->m_CadFaceTag < 1 ? 1 : f->m_CadFaceTag;
        }
    }
    ~FaceTagWords() {
        std::vector<CTriangleData*>& faces = m_surface->m_FaceArray;
        for (size_t i = 0; i < faces.size() && i < m_saved.size(); ++i)
            if (faces[i] != nullptr) faces[i]->m_AttachData = m_saved[i];
    }
    FaceTagWords(const FaceTagWords&) = delete;
    FaceTagWords& operator=(const FaceTagWords&) = delete;

private:
    CSurfaceData* m_surface;
    std::vector<int64_t> m_saved;
};
