// Imprinting touching bodies on one another through Open CASCADE's general fuse: the fuse
// splits every face at the boundaries of the faces it meets, and a part two bodies have in
// common becomes one face of both images. Each image is then copied on its own, so that the
// bodies come out as separate solids with equal, coincident contact faces.
#include <BRepAlgoAPI_BuilderAlgo.hxx>
#include <BRepBuilderAPI_Copy.hxx>
#include <ShapeUpgrade_ShapeDivideClosed.hxx>
#include <Standard_Failure.hxx>
#include <TopExp.hxx>
#include <TopTools_DataMapOfShapeInteger.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopTools_ListOfShape.hxx>
#include <cstddef>
#include <sstream>

#include "cad/internal/ShapeImprint.h"

namespace cad_internal {

namespace {

// The faces of a shape, each once, in TopExp::MapShapes order.
TopTools_IndexedMapOfShape FacesOf(const TopoDS_Shape& shape) {
    TopTools_IndexedMapOfShape faces;
    TopExp::MapShapes(shape, TopAbs_FACE, faces);
    return faces;
}

// What the fuse made of `shape`: its images, or the shape itself when left as it was.
TopTools_ListOfShape ImagesOf(BRepAlgoAPI_BuilderAlgo& fuse, const TopoDS_Shape& shape) {
    if (fuse.IsDeleted(shape)) return TopTools_ListOfShape();
    TopTools_ListOfShape images = fuse.Modified(shape);
    if (images.IsEmpty()) images.Append(shape);
    return images;
}

bool Fail(std::string* error, const std::string& why) {
    if (error != nullptr) *error = why;
    return false;
}

// One fuse of `bodies`: true with `out` filled, or with `overlapping` listing the bodies
// that would not stay one solid (`out` then empty); false with `error` when the fuse fails.
bool ImprintOnce(const std::vector<TopoDS_Shape>& bodies, double tolerance,
                 std::vector<ImprintedBody>* out, std::vector<size_t>* overlapping,
                 std::string* error) {
    out->clear();
    overlapping->clear();
    try {
        BRepAlgoAPI_BuilderAlgo fuse;
        TopTools_ListOfShape arguments;
        for (const TopoDS_Shape& body : bodies) {
            if (body.IsNull() || body.ShapeType() != TopAbs_SOLID)
                return Fail(error, "only solids are imprinted");
            arguments.Append(body);
        }
        fuse.SetArguments(arguments);
        // The bodies belong to the model: the fuse works on copies of what it changes.
        fuse.SetNonDestructive(Standard_True);
        fuse.SetRunParallel(Standard_False);
        // Bodies grouped as touching within the tolerance meet face to face even when a gap
        // that small parts them.
        if (tolerance > 0.0) fuse.SetFuzzyValue(tolerance);
        fuse.Build();
        if (!fuse.IsDone() || fuse.HasErrors()) {
            std::ostringstream why;
            fuse.DumpErrors(why);
            return Fail(error, "the general fuse failed" +
                                   (why.str().empty() ? std::string() : ": " + why.str()));
        }

        // 1. One solid per body, and the faces of every image.
        std::vector<TopoDS_Shape> images;
        std::vector<TopTools_IndexedMapOfShape> imageFaces;
        for (size_t b = 0; b < bodies.size(); ++b) {
            const TopTools_ListOfShape solids = ImagesOf(fuse, bodies[b]);
            if (solids.Extent() != 1 || solids.First().ShapeType() != TopAbs_SOLID) {
                overlapping->push_back(b);
                continue;
            }
            images.push_back(solids.First());
            imageFaces.push_back(FacesOf(images.back()));
        }
        if (!overlapping->empty()) return true;

        // 2. Copies sharing nothing, with each face's origin and whether another image holds it
        // (a face two images hold: counted once over all the images' faces, not sought in every
        // other image, which grew with the square of the group's bodies).
        TopTools_DataMapOfShapeInteger holders;
        for (const TopTools_IndexedMapOfShape& faces : imageFaces) {
            for (int f = 1; f <= faces.Extent(); ++f) {
                if (Standard_Integer* held = holders.ChangeSeek(faces(f)))
                    ++*held;
                else
                    holders.Bind(faces(f), 1);
            }
        }
        std::vector<ImprintedBody> result(bodies.size());
        for (size_t b = 0; b < bodies.size(); ++b) {
            BRepBuilderAPI_Copy copy(images[b], Standard_True, Standard_False);
            ImprintedBody& r = result[b];
            r.shape = copy.Shape();
            const TopTools_IndexedMapOfShape copied = FacesOf(r.shape);
            r.faceOrigin.assign(static_cast<size_t>(copied.Extent()), -1);
            r.contactFace.assign(static_cast<size_t>(copied.Extent()), false);
            auto indexInCopy = [&](const TopoDS_Shape& imageFace) {
                return copied.FindIndex(copy.ModifiedShape(imageFace)) - 1;
            };
            const TopTools_IndexedMapOfShape original = FacesOf(bodies[b]);
            for (int f = 1; f <= original.Extent(); ++f) {
                for (const TopoDS_Shape& piece : ImagesOf(fuse, original(f))) {
                    if (!imageFaces[b].Contains(piece)) continue;
                    const int k = indexInCopy(piece);
                    if (k >= 0) r.faceOrigin[static_cast<size_t>(k)] = f - 1;
                }
            }
            for (int f = 1; f <= imageFaces[b].Extent(); ++f) {
                const bool common = holders.Find(imageFaces[b](f)) > 1;
                const int k = indexInCopy(imageFaces[b](f));
                if (common && k >= 0) r.contactFace[static_cast<size_t>(k)] = true;
            }
        }
        *out = std::move(result);
        return true;
    } catch (const Standard_Failure& failure) {
        return Fail(error, std::string("the general fuse failed: ") + failure.GetMessageString());
    }
}

}  // namespace

bool ImprintTouchingBodies(const std::vector<TopoDS_Shape>& bodies, double tolerance,
                           std::vector<ImprintedBody>* out, std::string* error) {
    out->clear();
    // Bodies that share volume are left out and the others fused again, until every body
    // left stays one solid: one overlap no longer costs the whole group its contacts.
    std::vector<size_t> kept(bodies.size());
    for (size_t b = 0; b < kept.size(); ++b) kept[b] = b;
    for (;;) {
        std::vector<TopoDS_Shape> shapes;
        for (size_t b : kept) shapes.push_back(bodies[b]);
        std::vector<ImprintedBody> imprinted;
        std::vector<size_t> overlapping;
        if (!ImprintOnce(shapes, tolerance, &imprinted, &overlapping, error)) return false;
        if (overlapping.empty()) {
            out->resize(bodies.size());
            for (size_t m = 0; m < kept.size(); ++m) (*out)[kept[m]] = std::move(imprinted[m]);
            return true;
        }
        // Fewer than two left: nothing to imprint, every body is left out.
        if (kept.size() - overlapping.size() < 2) {
            out->resize(bodies.size());
            return true;
        }
        for (auto k = overlapping.rbegin(); k != overlapping.rend(); ++k)
            kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(*k));
    }
}

TopoDS_Shape SplitClosedFaces(const TopoDS_Shape& shape) {
    ShapeUpgrade_ShapeDivideClosed divide(shape);
    divide.SetNbSplitPoints(1);
    return divide.Perform() ? divide.Result() : shape;
}

}  // namespace cad_internal
