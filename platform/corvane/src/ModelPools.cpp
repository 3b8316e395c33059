// Nodes, faces and edges of surface meshes come from one pool per class: a model of millions
// of them is built and freed in large blocks (see corvane/ObjectPool.h).
#include <new>

#include "corvane/EdgeData.h"
#include "corvane/ObjectPool.h"
#include "corvane/TriangleData.h"
#include "corvane/VertexData.h"

namespace {

// The pool of a class. Never destroyed: objects freed while the process ends still find it.
template <class T>
corvane::ObjectPool& PoolOf() {
    static auto* pool = new corvane::ObjectPool(sizeof(T), alignof(T));
    return *pool;
}

template <class T>
void* New(size_t size) {
    if (!corvane::ModelPoolsActive()) return ::operator new(size);
    return PoolOf<T>().Allocate();
}

void Delete(void* object) {
    if (!corvane::ModelPoolsActive())
        ::operator delete(object);
    else
        corvane::ObjectPool::Free(object);
}

}  // namespace

void* CVertexData::operator new(size_t size) { return New<CVertexData>(size); }
void CVertexData::operator delete(void* object) { Delete(object); }
void* CTriangleData::operator new(size_t size) { return New<CTriangleData>(size); }
void CTriangleData::operator delete(void* object) { Delete(object); }
void* CEdgeData::operator new(size_t size) { return New<CEdgeData>(size); }
void CEdgeData::operator delete(void* object) { Delete(object); }
