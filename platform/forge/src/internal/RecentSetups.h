// The set-ups (adaptors, extremum searches, intersectors) a thread keeps for the objects it
// works on.
#pragma once

#include <Standard_Handle.hxx>
#include <array>
#include <cstdint>

namespace forge_internal {

// Set-ups of one thread, one per recently used object (surface, curve, face) and range. Setting
// up a projection costs far more than running it (a surface's is sampled on a grid, and an
// adaptor evaluates a spline from a span's cached polynomial); the mesher asks run after run of
// points about the face or edge it is working on, so a few slots per thread keep almost every
// setup. Each slot holds its object, so an object's address is never reused while a slot names
// it; and threads never share a slot, whose adaptors keep scratch state.
template <class Object, class Setup, int Slots>
class RecentSetups {
public:
    using Key = std::array<double, 5>;

    // The set-up of the object over the key's range, made on first use by
    // Setup::Init(object, key, args...).
    template <class... Args>
    Setup& Get(const Handle(Object) & object, const Key& key, const Args&... args) {
        Slot* chosen = &slots_[0];
        for (Slot& slot : slots_) {
            if (slot.object == object && slot.key == key) {
                slot.used = ++clock_;
                return slot.setup;
            }
            if (slot.used < chosen->used) chosen = &slot;
        }
        // The least recently used slot takes the new object; it names the object only once
        // its set-up is made, so a set-up that throws leaves no half-made slot behind.
        chosen->object.Nullify();
        chosen->setup.Init(object, key, args...);
        chosen->object = object;
        chosen->key = key;
        chosen->used = ++clock_;
        return chosen->setup;
    }

private:
    struct Slot {
        Handle(Object) object;
        Key key = {0, 0, 0, 0, 0};
        uint64_t used = 0;
        Setup setup;
    };
    Slot slots_[Slots];
    uint64_t clock_ = 0;
};

}  // namespace forge_internal
