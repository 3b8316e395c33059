// CSurfaceHost: the command-line host playing the host CAD around a surface-meshing request.
// It holds a document over the CAD objects' shapes (one host body per object, in object
// order), groups touching bodies into coincident groups with the faces they touch each other
// on, numbers the bodies and their faces, keeps the body entity table, and makes the facade's
// calls in the host's order: SetHalyard, SetFacetorInit, SetForgecadBodyData,
// SetCoincidentGroupInformation, SetSelectGroupIds, DoFacetor, RemoveForgecadBodyData,
// DeleteFacetorStop.
#pragma once

#include <glib.h>

#include <string>
#include <vector>

#include "forge/ForgeBody.h"
#include "forge/ForgeDocument.h"
#include "forge/ForgeFace.h"
#include "forge/ForgeHostApp.h"
#include "mfc/Array.h"
#include "mfc/ComPtr.h"

class CSurfaceData;
class TopoDS_Shape;
class CView;
namespace cad_internal {
struct ImprintedBody;
}

class CSurfaceHost {
public:
    /// What a body's CAD shape measures: its area in square millimetres, the coordinate of
    /// its box farthest from the origin (millimetres; axis 0, 1, 2 for x, y, z; not finite
    /// when the box is not), and whether its faces close.
    /// Edges of its CAD faces that bound one face only (seams and degenerate edges aside)
    /// mean the file lacks faces to close the body: their count and the middle of the first
    /// (millimetres).
    struct BodyExtent {
        double area = 0.0;
        double farthest = 0.0;
        int axis = 0;
        int openEdges = 0;
        double openAt[3] = {0.0, 0.0, 0.0};
        /// Edges of its CAD faces that bound more than two faces: their count and the middle
        /// of the first (millimetres).
        int nonManifoldEdges = 0;
        double nonManifoldAt[3] = {0.0, 0.0, 0.0};
        /// Where the box is unbounded: the edges and faces whose own boxes are, entities the
        /// file's damage left without bounded geometry.
        int unboundedEdges = 0, unboundedFaces = 0;
        /// The body's box (millimetres: the least corner, then the greatest; all 0 without
        /// geometry), the smallest box diagonal of its faces (millimetres; 0 without faces),
        /// the count of its faces as loaded.
        double box[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
        double smallestFace = 0.0;
        int faces = 0;
        /// The narrowest of its faces (millimetres; twice the area over the perimeter, a
        /// strip's width), over the faces at least a millionth of its box diagonal wide; 0
        /// when none is.
        double narrowestFace = 0.0;
    };

    /// Contact tolerance between bodies, millimetres.
    static constexpr double kContactTolerance = 0.01;
    /// Faces of two bodies that are not imprinted on one another are one shared face when
    /// they lie on each other within this, millimetres. It is well below the contact
    /// tolerance: a body that only comes that close to another (a skin just outside it) touches
    /// it but shares none of its faces, and keeps its own mesh of them.
    static constexpr double kSharedFaceTolerance = 0.001;

    CSurfaceHost();
    /// Unbinds (when still bound) and frees the host's tables.
    ~CSurfaceHost();
    CSurfaceHost(const CSurfaceHost&) = delete;
    CSurfaceHost& operator=(const CSurfaceHost&) = delete;

    /// Makes the document over the shapes of `objects` (CAD objects of the facade's loaders)
    /// and binds each object to its body: host body index, group number (coincident groups
    /// first, then one id per lone body). The bodies of a coincident group are imprinted on
    /// one another first, so that touching faces meet face to face however they overlapped;
    /// should that fail, they stay as loaded, with a warning. False with `error` when an
    /// object has no CAD shape or the document's bodies do not match the objects one to one;
    /// nothing is bound then.
    bool Prepare(CArray<CSurfaceData*>& objects, std::string* error);

    /// Meshes every group in mode 0, object i at `sizes[i]` millimetres (one size within a
    /// group of touching bodies, as their contacts share one discretisation), with progress
    /// to `view`, through the facade's calls in the host's order. Each object gets its size
    /// as its mesh size, the global size mode with curvature sizing (size mode 2: a coarse
    /// size on a small cylinder would otherwise join its halves through one chord, which no
    /// volume mesher takes), a minimum size of a quarter of it and a gradation of 1.2 unless
    /// it has a larger one; where `least[i]` is above 0 (millimetres), object i's minimum is
    /// no more than that (a default raised above the body's own wall keeps the wall
    /// resolvable). With `groups` given (group ids of BodyGroups), only those groups are
    /// meshed again and the other objects keep their meshes as they are. Returns DoFacetor's
    /// answer.
    bool Mesh(CArray<CSurfaceData*>& objects, const std::vector<double>& sizes, CView* view,
              const std::vector<double>& least = {}, const std::vector<int>* groups = nullptr);
    /// The same with one size for every object.
    bool Mesh(CArray<CSurfaceData*>& objects, double size, CView* view) {
        return Mesh(objects, std::vector<double>(static_cast<size_t>(objects.GetSize()), size),
                    view);
    }

    /// The extents of the objects' CAD shapes, in object order (objects without a shape
    /// measure nothing).
    static std::vector<BodyExtent> MeasureBodies(const CArray<CSurfaceData*>& objects);

    /// The refusal of a file that holds no closed body: "it holds 1 shell and no solid; molvex
    /// surface meshes closed bodies (solids), not free faces or shells".
    static std::string HoldsNoClosedBody(CArray<CSurfaceData*>& objects);
    /// The same refusal for bodies read but not imported yet (each solid, free shell, the free
    /// faces together) when none is closed; empty when one is (or there is none to judge).
    static std::string RefusalOfOpenBodies(const std::vector<TopoDS_Shape>& bodies);

    /// \name What the host set up
    int CoincidentGroupCount() const { return static_cast<int>(groupTables_.size()); }
    const std::vector<int>& GroupIds() const { return groupIds_; }
    /// The group id of each body, in object order (coincident groups first).
    const std::vector<int>& BodyGroups() const { return groupOf_; }
    /// The faces of body `index` listed as touching another body of its group.
    std::vector<IForgeFace*> ListedFaces(int index) const;
    /// What the host could not do as asked, for the user (one line each).
    const std::vector<std::string>& Warnings() const { return warnings_; }

private:
    int NumberGroups(const std::vector<int>& labels);
    std::vector<int> ImprintGroups(CArray<CSurfaceData*>& objects, int groups);
    bool MakeDocument(CArray<CSurfaceData*>& objects, std::string* error);
    bool ImprintsMatchDocument() const;
    const cad_internal::ImprintedBody* ImprintOf(size_t body) const;
    void NumberEntities();
    void ListTouchingFaces();
    void BuildEntityTable();
    void Unbind();

    CComPtr<CForgeHostApp> app_;
    CComPtr<CForgeDocument> document_;
    std::vector<CComPtr<IForgeBody>> bodies_;            // by host body index
    std::vector<int> groupOf_;                           // group id per body
    std::vector<cad_internal::ImprintedBody> imprints_;  // by body; a null shape: as loaded
    std::vector<std::string> warnings_;
    std::vector<GHashTable*> groupTables_;  // body number -> IForgeBody, per coincident group
    std::vector<int> groupIds_;
    GHashTable* listedFaces_ = nullptr;  // body number -> (face number -> IForgeFace)
    GHashTable* entityTable_ = nullptr;  // body number -> HostBodyEntityRecord
    std::vector<GHashTable*> ownedTables_;
    long key_ = 0;
    bool bound_ = false;
};
