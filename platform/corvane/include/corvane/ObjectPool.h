// ObjectPool: objects of one size carved from 2 MB blocks. A model of millions of nodes, faces
// and edges then costs a few hundred page faults (the blocks are asked for large pages) instead
// of one per few objects, and no allocator bookkeeping per object beyond a free-slot list.
//
// Freed slots are reused first; a block whose objects are all freed is kept, up to a bound, for
// the next model, so that reading the next file does not pay the first touch of its memory
// again; past the bound it goes back to the system.
//
// Under the address sanitizer the pools work the same way (so slots are reused as in the build
// users run) and free slots are poisoned: reaching into a freed object stops the program. A
// model object that is never freed is not reported as a leak, since its block stays reachable.
#pragma once

#include <atomic>
#include <cstddef>
#include <vector>

namespace corvane {

class ObjectPool {
public:
    static constexpr size_t kBlockSize = size_t{2} << 20;

    /// Objects of `size` bytes aligned to `alignment` (a power of two, at most 64); the size
    /// must leave room for several objects in a block.
    ObjectPool(size_t size, size_t alignment);
    /// Returns every block to the system: objects still live are gone with them.
    ~ObjectPool();
    ObjectPool(const ObjectPool&) = delete;
    ObjectPool& operator=(const ObjectPool&) = delete;

    /// \name Objects (safe from any thread)
    /// Room for one object; throws std::bad_alloc when the system gives no memory.
    void* Allocate();
    /// Gives back the room of an object Allocate of any pool returned; null does nothing.
    static void Free(void* object);

    /// \name State
    size_t LiveCount() const;
    /// Blocks holding live objects or serving allocation.
    size_t BlockCount() const;
    /// Empty blocks kept for reuse (at most 256).
    size_t SpareCount() const;

private:
    struct Block;
    class Guard;

    Block* TakeBlock();
    void Release(Block* block);
    void Link(Block* block);
    void Unlink(Block* block);

    size_t m_size;
    size_t m_first;  // offset of the first slot in a block
    mutable std::atomic<bool> m_busy{false};
    Block* m_current = nullptr;  // allocation goes here first
    Block* m_roomy = nullptr;    // other blocks with freed slots, doubly linked
    Block* m_newest = nullptr;   // every block in use, doubly linked
    size_t m_blocks = 0;
    size_t m_live = 0;
    std::vector<Block*> m_spare;
};

}  // namespace corvane
