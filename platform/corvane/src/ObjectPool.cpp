#include "corvane/ObjectPool.h"

#include <sys/mman.h>

#include <cassert>
#include <cstdint>
#include <new>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#define CORVANE_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CORVANE_ADDRESS_SANITIZER 1
#endif
#endif

#ifdef CORVANE_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
// Free and never-used slots are poisoned, so that a reach into a freed object stops the program
// as a use after free of its own allocation would.
#define POOL_POISON(at, bytes) ASAN_POISON_MEMORY_REGION(at, bytes)
#define POOL_UNPOISON(at, bytes) ASAN_UNPOISON_MEMORY_REGION(at, bytes)
// The leak checker does not look into mapped memory of its own accord: the blocks are roots, so
// that what live objects point to (a node's edge array, say) is not reported as leaked.
#define POOL_ROOT(at, bytes) __lsan_register_root_region(at, bytes)
#define POOL_UNROOT(at, bytes) __lsan_unregister_root_region(at, bytes)
#else
#define POOL_POISON(at, bytes) ((void)(at), (void)(bytes))
#define POOL_UNPOISON(at, bytes) ((void)(at), (void)(bytes))
#define POOL_ROOT(at, bytes) ((void)(at), (void)(bytes))
#define POOL_UNROOT(at, bytes) ((void)(at), (void)(bytes))
#endif

namespace corvane {

namespace {

// Empty blocks kept at most per pool (512 MB): enough for the next model of a few million faces
// to be built without a page fault, as the freed memory of the general heap would be.
constexpr size_t kMaxSpare = 256;

// A block-aligned block of fresh memory, or null; on a large page when `large`.
void* MapBlock(bool large) {
    constexpr size_t size = ObjectPool::kBlockSize;
    void* raw = mmap(nullptr, 2 * size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (start + size - 1) & ~(size - 1);
    if (aligned > start) munmap(raw, aligned - start);
    if (aligned + size < start + 2 * size)
        munmap(reinterpret_cast<void*>(aligned + size), start + 2 * size - aligned - size);
    void* block = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
    if (large) madvise(block, size, MADV_HUGEPAGE);
#else
    (void)large;
#endif
    POOL_ROOT(block, size);
    return block;
}

// Gives a block of MapBlock back to the system.
void UnmapBlock(void* block) {
    POOL_UNPOISON(block, ObjectPool::kBlockSize);
    POOL_UNROOT(block, ObjectPool::kBlockSize);
    munmap(block, ObjectPool::kBlockSize);
}

}  // namespace

// The head of a block; the slots follow it.
struct ObjectPool::Block {
    ObjectPool* pool;
    void* freed;  // freed slots, linked through their first word
    char* fresh;  // first never-used slot
    size_t live;
    Block* prev;  // in the pool's list of roomy blocks, when linked
    Block* next;
    bool linked;
    Block* older;  // in the pool's list of all blocks in use
    Block* newer;
};

// The pool's lock: held for a few instructions, so waiting spins, then yields.
class ObjectPool::Guard {
public:
    explicit Guard(const ObjectPool& pool) : m_busy(pool.m_busy) {
        for (int spins = 0; m_busy.exchange(true, std::memory_order_acquire);)
            while (m_busy.load(std::memory_order_relaxed))
                if (++spins > 64) std::this_thread::yield();
    }
    ~Guard() { m_busy.store(false, std::memory_order_release); }

private:
    std::atomic<bool>& m_busy;
};

ObjectPool::ObjectPool(size_t size, size_t alignment) {
    assert(alignment && (alignment & (alignment - 1)) == 0 && alignment <= 64);
    if (alignment < alignof(void*)) alignment = alignof(void*);
    if (size < sizeof(void*)) size = sizeof(void*);
    m_size = (size + alignment - 1) & ~(alignment - 1);
    m_first = (sizeof(Block) + 63) & ~size_t{63};
    assert(m_first + 8 * m_size <= kBlockSize);
}

ObjectPool::~ObjectPool() {
    for (Block* b : m_spare) UnmapBlock(b);
    for (Block* b = m_newest; b;) {
        Block* older = b->older;
        UnmapBlock(b);
        b = older;
    }
}

void* ObjectPool::Allocate() {
    Guard guard(*this);
    Block* b = m_current;
    if (!b || (!b->freed && b->fresh + m_size > reinterpret_cast<char*>(b) + kBlockSize)) {
        b = TakeBlock();
        if (!b) throw std::bad_alloc();
        m_current = b;
    }
    void* slot;
    if (b->freed) {
        slot = b->freed;
        POOL_UNPOISON(slot, m_size);
        b->freed = *static_cast<void**>(slot);
    } else {
        slot = b->fresh;
        POOL_UNPOISON(slot, m_size);
        b->fresh += m_size;
    }
    ++b->live;
    ++m_live;
    return slot;
}

void ObjectPool::Free(void* object) {
    if (!object) return;
    auto* b = reinterpret_cast<Block*>(reinterpret_cast<uintptr_t>(object) & ~(kBlockSize - 1));
    ObjectPool& pool = *b->pool;
    Guard guard(pool);
    assert(b->live > 0);
    *static_cast<void**>(object) = b->freed;
    b->freed = object;
    POOL_POISON(object, pool.m_size);
    --b->live;
    --pool.m_live;
    if (b == pool.m_current) return;
    if (b->live == 0)
        pool.Release(b);
    else if (!b->linked)
        pool.Link(b);
}

size_t ObjectPool::LiveCount() const {
    Guard guard(*this);
    return m_live;
}

size_t ObjectPool::BlockCount() const {
    Guard guard(*this);
    return m_blocks;
}

size_t ObjectPool::SpareCount() const {
    Guard guard(*this);
    return m_spare.size();
}

// A block to allocate from: one with freed slots, else a spare one, else a new one.
ObjectPool::Block* ObjectPool::TakeBlock() {
    if (Block* b = m_roomy) {
        Unlink(b);
        return b;
    }
    void* memory;
    if (!m_spare.empty()) {
        memory = m_spare.back();
        m_spare.pop_back();
    } else {
        // A pool's first block stays on small pages: a large page is zeroed whole when first
        // touched, which a small model's few objects do not repay. A pool that fills one block
        // is building a large model.
        memory = MapBlock(m_blocks > 0);
        if (!memory) return nullptr;
    }
    POOL_UNPOISON(memory, m_first);
    auto* b = new (memory)
        Block{this,     nullptr, static_cast<char*>(memory) + m_first, 0, nullptr, nullptr, false,
              m_newest, nullptr};
    if (m_newest) m_newest->newer = b;
    m_newest = b;
    POOL_POISON(b->fresh, kBlockSize - m_first);
    ++m_blocks;
    return b;
}

// An empty block, not the current one, goes back to the spares, or to the system when there
// are enough. Spares keep their pages: handing them back lazily costs a system call per block
// and the next model a page fault per page taken.
void ObjectPool::Release(Block* b) {
    if (b->linked) Unlink(b);
    (b->newer ? b->newer->older : m_newest) = b->older;
    if (b->older) b->older->newer = b->newer;
    --m_blocks;
    POOL_UNPOISON(b, kBlockSize);
    if (m_spare.size() >= kMaxSpare) {
        UnmapBlock(b);
        return;
    }
    m_spare.push_back(b);
}

void ObjectPool::Link(Block* b) {
    b->prev = nullptr;
    b->next = m_roomy;
    if (m_roomy) m_roomy->prev = b;
    m_roomy = b;
    b->linked = true;
}

void ObjectPool::Unlink(Block* b) {
    (b->prev ? b->prev->next : m_roomy) = b->next;
    if (b->next) b->next->prev = b->prev;
    b->prev = b->next = nullptr;
    b->linked = false;
}

}  // namespace corvane
