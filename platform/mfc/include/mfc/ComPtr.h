// CComPtr: an owning pointer to a reference-counted interface (anything with AddRef and
// Release). Copies add a reference; destruction and Release() drop one.
#pragma once

#include <memory>
#include <utility>

template <class T>
class CComPtr {
public:
    CComPtr() = default;
    /// Takes a new reference to p.
    CComPtr(T* p) : p_(p) {
        if (p_) p_->AddRef();
    }
    CComPtr(const CComPtr& other) : CComPtr(other.p_) {}
    CComPtr(CComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    CComPtr& operator=(T* p) {
        if (p) p->AddRef();
        T* old = std::exchange(p_, p);
        if (old) old->Release();
        return *this;
    }
    CComPtr& operator=(const CComPtr& other) { return *this = other.p_; }
    CComPtr& operator=(CComPtr&& other) noexcept {
        if (this != std::addressof(other)) {
            T* old = std::exchange(p_, std::exchange(other.p_, nullptr));
            if (old) old->Release();
        }
        return *this;
    }
    ~CComPtr() { Release(); }

    void Release() {
        if (T* old = std::exchange(p_, nullptr)) old->Release();
    }
    /// Takes over a reference the caller already holds (no AddRef).
    void Attach(T* p) {
        Release();
        p_ = p;
    }
    /// Gives up the reference without releasing it.
    T* Detach() { return std::exchange(p_, nullptr); }
    /// The address for an out-parameter that hands over a reference; the pointer must be empty.
    T** operator&() { return &p_; }

    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    operator T*() const { return p_; }
    T* p() const { return p_; }

private:
    T* p_ = nullptr;
};
