#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "corvane/EdgeData.h"
#include "corvane/ObjectPool.h"
#include "corvane/TriangleData.h"
#include "corvane/VertexData.h"

using corvane::ObjectPool;

namespace {

// An object of the pool stamped with its number in every word, so that two objects sharing
// memory, or a slot handed out twice, show as a wrong stamp.
constexpr size_t kObject = 56;

void Stamp(void* p, uint64_t number) {
    auto* words = static_cast<uint64_t*>(p);
    for (size_t i = 0; i < kObject / 8; ++i) words[i] = number;
}

bool HasStamp(const void* p, uint64_t number) {
    const auto* words = static_cast<const uint64_t*>(p);
    return std::all_of(words, words + kObject / 8, [&](uint64_t w) { return w == number; });
}

// Objects enough for a few blocks.
size_t SeveralBlocks() { return 3 * ObjectPool::kBlockSize / kObject + 17; }

TEST(ObjectPool, ObjectsStayApartAndEmptyBlocksAreKeptForReuse) {
    ObjectPool pool(kObject, 8);
    std::vector<void*> objects(SeveralBlocks());
    for (size_t i = 0; i < objects.size(); ++i) {
        objects[i] = pool.Allocate();
        ASSERT_EQ(reinterpret_cast<uintptr_t>(objects[i]) % 8, 0u);
        Stamp(objects[i], i);
    }
    EXPECT_EQ(pool.LiveCount(), objects.size());
    const size_t blocks = pool.BlockCount();
    EXPECT_GE(blocks, 4u);

    // Free every other object, in shuffled order: the others keep their stamps, and new objects
    // fill the freed slots before any new block is taken.
    std::vector<size_t> odd;
    for (size_t i = 1; i < objects.size(); i += 2) odd.push_back(i);
    std::shuffle(odd.begin(), odd.end(), std::mt19937(7));
    for (size_t i : odd) ObjectPool::Free(objects[i]);
    for (size_t i = 0; i < objects.size(); i += 2) ASSERT_TRUE(HasStamp(objects[i], i)) << i;
    for (size_t i : odd) {
        objects[i] = pool.Allocate();
        Stamp(objects[i], i);
    }
    EXPECT_EQ(pool.BlockCount(), blocks);
    for (size_t i = 0; i < objects.size(); ++i) ASSERT_TRUE(HasStamp(objects[i], i)) << i;

    // All freed: every block but the one serving allocation is kept as a spare, and the next
    // model takes the spares before asking the system.
    for (void* p : objects) ObjectPool::Free(p);
    EXPECT_EQ(pool.LiveCount(), 0u);
    EXPECT_EQ(pool.BlockCount(), 1u);
    EXPECT_EQ(pool.SpareCount(), blocks - 1);
    for (size_t i = 0; i < objects.size(); ++i) Stamp(objects[i] = pool.Allocate(), i);
    EXPECT_EQ(pool.BlockCount(), blocks);
    EXPECT_EQ(pool.SpareCount(), 0u);
    for (size_t i = 0; i < objects.size(); ++i) ASSERT_TRUE(HasStamp(objects[i], i)) << i;
    for (void* p : objects) ObjectPool::Free(p);
}

TEST(ObjectPool, SizesAreRoundedToTheAlignment) {
    struct Case {
        size_t size, alignment;
    };
    for (const Case& c : {Case{1, 1}, Case{20, 8}, Case{24, 16}, Case{100, 64}}) {
        ObjectPool pool(c.size, c.alignment);
        void* a = pool.Allocate();
        void* b = pool.Allocate();
        const size_t align = std::max<size_t>(c.alignment, alignof(void*));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % align, 0u) << c.size;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % align, 0u) << c.size;
        const auto gap = static_cast<size_t>(static_cast<char*>(b) - static_cast<char*>(a));
        EXPECT_GE(gap, c.size);
        EXPECT_LT(gap, c.size + align);
        std::memset(a, 0xab, c.size);
        std::memset(b, 0xcd, c.size);
        ObjectPool::Free(a);
        ObjectPool::Free(b);
        ObjectPool::Free(nullptr);
        EXPECT_EQ(pool.LiveCount(), 0u);
    }
}

// Threads allocate and free at once, some freeing objects another thread made.
TEST(ObjectPool, ThreadsShareAPool) {
    ObjectPool pool(kObject, 8);
    constexpr int kThreads = 4;
    const size_t each = SeveralBlocks() / 2;
    std::vector<std::vector<void*>> made(kThreads);
    std::vector<std::thread> threads;
    std::vector<int> faults(kThreads, 0);
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (size_t i = 0; i < each; ++i) {
                void* p = pool.Allocate();
                Stamp(p, t * each + i);
                made[t].push_back(p);
                if (i % 3 == 2) {  // free one of the last three now and then
                    ObjectPool::Free(made[t][made[t].size() - 2]);
                    made[t].erase(made[t].end() - 2);
                }
            }
        });
    for (std::thread& t : threads) t.join();
    threads.clear();
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // Check and free the objects of the next thread.
            for (void* p : made[(t + 1) % kThreads]) {
                const uint64_t stamp = *static_cast<uint64_t*>(p);
                if (stamp / each != uint64_t((t + 1) % kThreads) || !HasStamp(p, stamp))
                    ++faults[t];
                ObjectPool::Free(p);
            }
        });
    for (std::thread& t : threads) t.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(faults[t], 0) << t;
    EXPECT_EQ(pool.LiveCount(), 0u);
    EXPECT_EQ(pool.BlockCount(), 1u);
}

#if defined(__SANITIZE_ADDRESS__)
// Under the address sanitizer a freed or never-used slot is poisoned: reaching into it stops
// the program as a use after free would.
TEST(ObjectPoolDeathTest, FreedSlotsArePoisoned) {
    ObjectPool pool(kObject, 8);
    void* p = pool.Allocate();
    void* q = pool.Allocate();
    ObjectPool::Free(p);
    EXPECT_DEATH(Stamp(p, 1), "use-after-poison");
    EXPECT_DEATH(Stamp(static_cast<char*>(q) + kObject, 1), "use-after-poison");
    ObjectPool::Free(q);
}
#endif

// Model objects come from the pools in every build, so a freed face's room goes to the next
// face as it does in the build users run; under the sanitizer the freed face is poisoned.
TEST(ObjectPoolDeathTest, AFreedModelObjectsRoomGoesToTheNextInEveryBuild) {
    auto* first = new CTriangleData;
    auto* kept = new CTriangleData;
    void* const room = first;
    delete first;
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_DEATH(static_cast<CTriangleData*>(room)->m_Flag = 1, "use-after-poison");
#endif
    auto* next = new CTriangleData;
    EXPECT_EQ(static_cast<void*>(next), room);
    EXPECT_GT(next->m_Serial, kept->m_Serial);
    delete next;
    delete kept;
}

// Nodes, faces and edges are made and freed one by one.
TEST(ObjectPool, ModelObjectsAreMadeAndFreedSingly) {
    std::vector<CVertexData*> nodes;
    std::vector<CTriangleData*> faces;
    std::vector<CEdgeData*> edges;
    for (int i = 0; i < 1000; ++i) {
        nodes.push_back(new CVertexData(i, 2 * i, 3 * i));
        faces.push_back(new CTriangleData);
        faces.back()->m_Vertex[0] = nodes.back();
        edges.push_back(new CEdgeData(nodes.back(), nodes.front()));
        edges.back()->m_FaceArray.assign(3, faces.back());
    }
    for (int i = 0; i < 1000; i += 2) delete nodes[i], delete faces[i], delete edges[i];
    for (int i = 1; i < 1000; i += 2) {
        EXPECT_EQ(nodes[i]->m_Position.y, 2.0 * i);
        EXPECT_EQ(faces[i]->m_Vertex[0], nodes[i]);
        EXPECT_EQ(edges[i]->m_FaceArray.size(), 3u);
        delete nodes[i], delete faces[i], delete edges[i];
    }
}

// The kernel's flags of the mapping holding `at` (the VmFlags line of /proc/self/smaps), or
// empty where the system does not show them.
std::string MappingFlags(const void* at) {
    std::ifstream smaps("/proc/self/smaps");
    const auto address = reinterpret_cast<uintptr_t>(at);
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        uintptr_t from = 0, to = 0;
        char dash = 0;
        std::istringstream head(line);
        if (line.find('-') < line.find(' ') && head >> std::hex >> from >> dash >> to) {
            inside = from <= address && address < to;
            continue;
        }
        if (inside && line.rfind("VmFlags:", 0) == 0) return line.substr(8) + " ";
    }
    return {};
}

// A pool's first block is left on small pages (a large page is zeroed whole when first touched,
// more than a small model's objects repay); the blocks after it ask for large pages.
TEST(ObjectPool, OnlyBlocksAfterTheFirstAskForLargePages) {
#ifndef MADV_HUGEPAGE
    GTEST_SKIP() << "no large pages to ask for";
#else
    // A kernel without large pages refuses the request: nothing to see then.
    void* probe = mmap(nullptr, ObjectPool::kBlockSize, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(probe, MAP_FAILED);
    const bool granted = madvise(probe, ObjectPool::kBlockSize, MADV_HUGEPAGE) == 0;
    munmap(probe, ObjectPool::kBlockSize);
    if (!granted) GTEST_SKIP() << "the system gives no large pages on request";
    constexpr size_t kLarge = 128 << 10;
    ObjectPool pool(kLarge, 64);
    std::vector<void*> objects;
    while (pool.BlockCount() < 3) objects.push_back(pool.Allocate());
    auto blockOf = [](const void* p) {
        return reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(p) &
                                             ~(ObjectPool::kBlockSize - 1));
    };
    const std::string first = MappingFlags(blockOf(objects.front()));
    if (first.empty()) GTEST_SKIP() << "the system shows no mapping flags";
    EXPECT_EQ(first.find(" hg "), std::string::npos) << first;
    const std::string later = MappingFlags(blockOf(objects.back()));
    EXPECT_NE(later.find(" hg "), std::string::npos) << later;
    for (void* p : objects) pool.Free(p);
#endif
}

}  // namespace
