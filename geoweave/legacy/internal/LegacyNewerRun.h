// One object's run of the legacy drivers with the newer parameter names, shared by the
// multi-object members and the two locating members: CAD description with the faces the
// mesher reported left out, local sizes and required points from the size assignments, the
// triangle estimate and memory check, the parameter set of the member, the compute and the
// hand-over of the result mesh.
#pragma once

#include <functional>
#include <set>

#include "lattix/mesh.h"
#include "legacy/internal/LegacyObjectKinds.h"

class CSurfaceData;

namespace legacy_internal {

enum class NewerMember { ObjectsOfKind, Discrete, SingleGroup, Locate, LocateLocal };

struct NewerRunRequest {
    NewerMember Member = NewerMember::ObjectsOfKind;
    CSurfaceData* Object = nullptr;  ///< taken for the run already (state 1, no mesh)
    int ObjectNumber = 0;            ///< the assignments' object number
    LegacySizingGroup Group;
    bool ElementQ = false;
    double SizeMinRatio = -1.0;  ///< -1.0 stands for 0.3
    bool GeometricLocal = false;
    /// Receives the result mesh (the run's state still held); not called without one.
    std::function<void(lattix_mesh_t*)> Store;
    /// LocateLocal: filled with the 0-based face ids and edge ids given local sizes.
    std::set<int>* LocalFaces = nullptr;
    std::set<int>* LocalEdges = nullptr;
};

enum class NewerRunOutcome {
    Meshed,         ///< the mesh went to Store
    NoMesh,         ///< no mesh (the failed-face list emptied)
    MemoryShort,    ///< nothing computed, the object flagged, the user told
    FacesReported,  ///< the compute failed and reported faces not left out yet (list kept)
};

/// False, with one log line naming the object, when the object's shape index or face-area
/// list do not fit the shape tables: such an object is not to be taken.
bool CheckNewerRunObject(const CSurfaceData* object, int objectNumber);

/// Steps 3 to 21 for one object.
NewerRunOutcome RunNewerLegacyObject(const NewerRunRequest& request);

/// Runs objects[index] (already found of its kind, `take` doing the taking) again while the
/// mesher reports faces it has not left out yet, at most once per face of the object. False
/// when the run found memory short.
bool MeshNewerObjectWithRetries(CArray<CSurfaceData*>& objects, int index,
                                const std::function<bool()>& take, NewerRunRequest request);

}  // namespace legacy_internal
