// Every family object starts with a header naming its kind, so that entry points can refuse
// an object of the wrong kind (a size map passed as a mesh) instead of misreading it.
#pragma once

#include <cstdint>
#include <new>
#include <type_traits>

#include "lattix/types.h"

namespace lattix::core {

enum class ObjectKind : std::uint32_t {
    Context = 0x4c584301,
    Message = 0x4c584302,
    Mesh = 0x4c584303,
    Sizemap = 0x4c584304,
    TagSystem = 0x4c584305,
    TetraSession = 0x4c584306,
    Cad = 0x4c584307,
    Dcad = 0x4c584308,
    FacetorSession = 0x4c584309,
    SizemapCreator = 0x4c58430a,
    CleanerSession = 0x4c58430b,
    HexaSession = 0x4c58430c,
    HybridSession = 0x4c58430d,
    CellSession = 0x4c58430e,
    CellSizeTable = 0x4c58430f,
    AdaptSession = 0x4c584340,
};

struct ObjectHeader {
    explicit ObjectHeader(ObjectKind k) : kind(k) {}
    ObjectKind kind;
};

/// Objects that can carry size maps besides meshes (CAD descriptions and CAD-surface
/// sessions) start with their header followed by their context.
struct SupportHeader {
    ObjectHeader header;
    lattix_context_t* context;
};

/// The context of a CAD description or CAD-surface session, else null.
inline lattix_context_t* supportContext(void* handle) {
    if (handle == nullptr) return nullptr;
    auto* support = static_cast<SupportHeader*>(handle);
    if (support->header.kind != ObjectKind::Cad &&
        support->header.kind != ObjectKind::FacetorSession) {
        return nullptr;
    }
    return support->context;
}

/// The object behind a handle when it is of kind T::kKind, else null. T must start with its
/// ObjectHeader (standard layout), which makes the two pointers interconvertible.
template <class T>
T* as(void* handle) {
#if defined(__clang__)
    // To clang, libstdc++'s unique_ptr (an empty deleter packed as a base) is not standard
    // layout, nor any record holding one: there the cast's own need is checked, no virtual
    // table before the header.
    static_assert(!std::is_polymorphic_v<T>, "family objects start with their header");
#else
    static_assert(std::is_standard_layout_v<T>, "family objects start with their header");
#endif
    if (handle == nullptr) return nullptr;
    auto* header = static_cast<ObjectHeader*>(handle);
    return header->kind == T::kKind ? static_cast<T*>(handle) : nullptr;
}

/// Runs an entry point's body with nothing escaping into C frames: memory short gives -5,
/// any other exception -1.
template <class F>
int guardStatus(F&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return -5;
    } catch (...) {
        return -1;
    }
}

/// The same for creators: null on any exception.
template <class F>
auto guardPointer(F&& body) noexcept -> decltype(body()) {
    try {
        return body();
    } catch (...) {
        return nullptr;
    }
}

}  // namespace lattix::core
