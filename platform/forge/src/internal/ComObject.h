// Implementation helpers for the host's objects: interface query over a list of interfaces,
// objects with their own reference count, and entities whose count is their document's.
#pragma once

#include <algorithm>
#include <atomic>
#include <utility>
#include <vector>

#include "forge/ForgeEnum.h"
#include "forge/Unknown.h"
#include "mfc/ComPtr.h"

class CForgeDocument;

namespace forge_internal {

// Finds iid among the interfaces Is of self.
template <class Self>
void* FindInterface(Self*, REFIID) {
    return nullptr;
}
template <class Self, class I, class... Rest>
void* FindInterface(Self* self, REFIID iid) {
    if (iid == I::kIid) return static_cast<I*>(self);
    return FindInterface<Self, Rest...>(self, iid);
}

// QueryInterface over First, Rest...; IUnknown and IDispatch answer with First, so that every
// query for IUnknown gives the same pointer (the object's identity).
template <class Self, class First, class... Rest>
HRESULT QueryFor(Self* self, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    void* found = nullptr;
    if (iid == IUnknown::kIid || iid == IDispatch::kIid)
        found = static_cast<IUnknown*>(static_cast<First*>(self));
    else
        found = FindInterface<Self, First, Rest...>(self, iid);
    *out = found;
    if (!found) return E_NOINTERFACE;
    self->AddRef();
    return S_OK;
}

// What a document keeps of an entity for its persistent reference.
struct PersistKey {
    uint8_t kind = 0;
    int32_t a = 0;
    int32_t b = 0;
};

// Persistent-reference kinds.
enum : uint8_t {
    KEY_BODY = 1,
    KEY_FACE = 2,
    KEY_EDGE = 3,
    KEY_VERTEX = 4,
    KEY_SKETCH = 10,
    KEY_SEGMENT = 11,
    KEY_BLOCK_DEFINITION = 12,
    KEY_BLOCK_INSTANCE = 13,
    KEY_INSTANCE_SEGMENT = 14,
};

// The side of every document entity that the document itself reads: its owner, its
// persistent key and its selection type. Reached by a query with kIid (no reference kept).
class EntityBase {
public:
    static constexpr IID kIid = ForgeIid(0x900);
    virtual CForgeDocument* OwnerDocument() const = 0;
    virtual bool GetPersistKey(PersistKey* key) const {
        (void)key;
        return false;
    }
    /// FORGE_SEL_* for entities a selection can hold, 0 otherwise.
    virtual LONG SelectionType() const { return 0; }

protected:
    ~EntityBase() = default;
};

// The entity side of a host object, or null for objects of other hosts.
EntityBase* AsEntity(IUnknown* object);

// An object with its own reference count, made with count 1.
template <class... Is>
class ComObject : public Is... {
public:
    HRESULT QueryInterface(REFIID iid, void** out) override {
        return QueryFor<ComObject, Is...>(this, iid, out);
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

protected:
    ComObject() = default;
    virtual ~ComObject() = default;

private:
    std::atomic<ULONG> refs_{1};
};

// The document's reference count, for its entities.
ULONG DocumentAddRef(CForgeDocument* doc);
ULONG DocumentRelease(CForgeDocument* doc);

// An entity of a document: it lives exactly as long as its document, so a reference to it
// keeps the document alive. Each entity counts its own references and holds one reference to
// the document while that count is above zero: threads working on different faces then never
// touch one shared counter. Handing the document's reference over when one thread takes the
// count to zero while another raises it again is safe, because the raising thread reached
// the entity through some other reference to the same document.
template <class... Is>
class DocObject : public Is..., public EntityBase {
public:
    explicit DocObject(CForgeDocument* doc) : doc_(doc) {}
    DocObject(const DocObject&) = delete;
    DocObject& operator=(const DocObject&) = delete;
    virtual ~DocObject() = default;

    HRESULT QueryInterface(REFIID iid, void** out) override {
        return QueryFor<DocObject, Is..., EntityBase>(this, iid, out);
    }
    ULONG AddRef() override {
        const ULONG count = refs_.fetch_add(1, std::memory_order_relaxed) + 1;
        if (count == 1) DocumentAddRef(doc_);
        return count;
    }
    ULONG Release() override {
        const ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) DocumentRelease(doc_);
        return left;
    }
    CForgeDocument* OwnerDocument() const override { return doc_; }

private:
    CForgeDocument* doc_;
    std::atomic<ULONG> refs_{0};
};

// An enumerator over a fixed list of references.
template <class T>
class ListEnum final : public ComObject<IForgeEnum<T>> {
public:
    explicit ListEnum(std::vector<CComPtr<T>> items) : items_(std::move(items)) {}
    HRESULT Next(LONG count, T** items, LONG* fetched) override {
        if (count < 0 || (count > 0 && !items)) return E_INVALIDARG;
        LONG n = 0;
        while (n < count && cursor_ < items_.size()) {
            items[n] = items_[cursor_++].p();
            items[n]->AddRef();
            ++n;
        }
        if (fetched) *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(LONG count) override {
        if (count < 0) return E_INVALIDARG;
        const size_t left = items_.size() - cursor_;
        cursor_ += std::min(left, size_t(count));
        return size_t(count) <= left ? S_OK : S_FALSE;
    }
    HRESULT Reset() override {
        cursor_ = 0;
        return S_OK;
    }

private:
    std::vector<CComPtr<T>> items_;
    size_t cursor_ = 0;
};

// Hands out a new reference to `object` through *out (E_POINTER for a null out).
template <class T>
HRESULT HandOut(T* object, T** out) {
    if (!out) return E_POINTER;
    *out = object;
    if (object) object->AddRef();
    return object ? S_OK : S_FALSE;
}

// Fills list[0..count-1] from `items` (null past the end), each with a new reference.
template <class T, class Source>
HRESULT FillList(const std::vector<Source*>& items, LONG count, T** list) {
    if (count < 0) return E_INVALIDARG;
    if (count > 0 && !list) return E_POINTER;
    for (LONG i = 0; i < count; ++i) {
        list[i] = size_t(i) < items.size() ? static_cast<T*>(items[size_t(i)]) : nullptr;
        if (list[i]) list[i]->AddRef();
    }
    return S_OK;
}

// A new enumerator over `items`.
template <class T, class Source>
HRESULT MakeEnum(const std::vector<Source*>& items, IForgeEnum<T>** out) {
    if (!out) return E_POINTER;
    std::vector<CComPtr<T>> refs(items.begin(), items.end());
    *out = new ListEnum<T>(std::move(refs));
    return S_OK;
}

// Writes a VARIANT_BOOL.
inline VARIANT_BOOL ToVariantBool(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

}  // namespace forge_internal
