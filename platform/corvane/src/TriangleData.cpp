#include "corvane/TriangleData.h"

#include <atomic>

namespace {
std::atomic<uint64_t> g_nextFaceSerial{0};
}

CTriangleData::CTriangleData()
    : m_Serial(g_nextFaceSerial.fetch_add(1, std::memory_order_relaxed)) {}

uint64_t CTriangleData::NextSerial() { return g_nextFaceSerial.load(std::memory_order_relaxed); }
