// What the CAD import measures of each body it makes an object of. By default everything the
// object has fields for: the face areas and their sum, the volume and the shortest edge, and a
// suggested mesh size. A host that never reads the volumes holds a CadVolumeScope around its
// loads: the volume is an integral over every face of the body, about as costly as their
// areas, and a load of a small part spends a good part of its time in it. A host that gives
// every object its size holds a CadSizeEstimateScope that skips the suggestions, which cast
// rays through every face of each body.
#pragma once

/// Whether the CAD loads made while it lives measure the volumes of their objects (the scope
/// made before it comes back when it goes). Unmeasured, m_Volume stays 0. Made and ended on
/// the thread that loads.
class CadVolumeScope {
public:
    explicit CadVolumeScope(bool measured);
    ~CadVolumeScope();
    CadVolumeScope(const CadVolumeScope&) = delete;
    CadVolumeScope& operator=(const CadVolumeScope&) = delete;

    /// The innermost scope's choice; true without a scope.
    static bool Measured();

private:
    bool m_measured;
    const CadVolumeScope* m_previous;
};

/// Whether the CAD loads made while it lives suggest a mesh size for each object they make
/// (the scope made before it comes back when it goes). Unsuggested, m_MeshSize stays as the
/// import leaves it. Made and ended on the thread that loads.
class CadSizeEstimateScope {
public:
    explicit CadSizeEstimateScope(bool estimated);
    ~CadSizeEstimateScope();
    CadSizeEstimateScope(const CadSizeEstimateScope&) = delete;
    CadSizeEstimateScope& operator=(const CadSizeEstimateScope&) = delete;

    /// The innermost scope's choice; true without a scope.
    static bool Estimated();

private:
    bool m_estimated;
    const CadSizeEstimateScope* m_previous;
};
