// Nodes, faces and edges of surface meshes come from one pool per class: a model of millions
// of them is built and freed in large blocks (see corvane/ObjectPool.h).
#include <malloc.h>

#include <new>

#include "corvane/EdgeData.h"
#include "corvane/ObjectPool.h"
#include "corvane/TriangleData.h"
#include "corvane/VertexData.h"

namespace {

// The small arrays of a model (a node's edges, an edge's faces) stay on the general heap. By
// default the heap hands all but a few tens of megabytes of freed memory back when a model is
// dropped, and the next model then pays the first touch of every page again (about a third of
// reading a large STL file). Like the pools, the heap keeps up to 256 MB for the next model;
// requests of up to 32 MB come from it, as they would once the heap's own threshold has risen.
bool KeepModelMemory() {
#if defined(M_TRIM_THRESHOLD) && defined(M_MMAP_THRESHOLD)
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
#endif
    return true;
}

// The pool of a class. Never destroyed: objects freed while the process ends still find it.
template <class T>
corvane::ObjectPool& PoolOf() {
    static const bool kept = KeepModelMemory();
    static auto* pool = new corvane::ObjectPool(sizeof(T), alignof(T));
    (void)kept;
    return *pool;
}

template <class T>
void* New(size_t size) {
    (void)size;
    return PoolOf<T>().Allocate();
}

void Delete(void* object) { corvane::ObjectPool::Free(object); }

}  // namespace

void* CVertexData::operator new(size_t size) { return New<CVertexData>(size); }
void CVertexData::operator delete(void* object) { Delete(object); }
void* CTriangleData::operator new(size_t size) { return New<CTriangleData>(size); }
void CTriangleData::operator delete(void* object) { Delete(object); }
void* CEdgeData::operator new(size_t size) { return New<CEdgeData>(size); }
void CEdgeData::operator delete(void* object) { Delete(object); }
