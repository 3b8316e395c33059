// What the tetrahedral and hexahedral roads of `molvex volume` share: reading and checking
// the surfaces, the quality summary and the files of a run.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "OutputSet.h"
#include "QualityReport.h"
#include "corvane/DataModel.h"
#include "trellis/SolidMesh.h"

namespace molvex_volume {

/// A failure that ends the command with its one-line message.
struct CommandError {
    std::string message;
};

struct SurfaceDeleter {
    void operator()(CSurfaceData* s) const { DeleteCsurfaceData(s, true, true); }
};
struct SolidDeleter {
    void operator()(CSolidDataNew* s) const { DeleteSolidDataNew(s, true); }
};
using SurfacePtr = std::unique_ptr<CSurfaceData, SurfaceDeleter>;
using SolidPtr = std::unique_ptr<CSolidDataNew, SolidDeleter>;

/// Reads the surface mesh file through the engine's reader for its extension; CommandError
/// for a file that cannot be read or holds no triangle.
SurfacePtr ReadSurface(const std::string& path);
/// Merges repeated nodes and drops repeated faces and unused nodes, leaving relations built.
void CleanSurface(CSurfaceData* surface);
/// CommandError naming `what` and the first unmatched triangle side of a surface that is not
/// closed.
void CheckClosed(const CSurfaceData* surface, const std::string& what);

/// The files of a run, in the output folder, named after the (first) surface.
constexpr const char* kVolumeFiles[] = {".bdf", ".mesh", ".pg3"};
/// Writes the run's files as one set: all of them in place, or none (CommandError).
void WriteVolumeFiles(CSolidDataNew* solid, const std::string& name, COutputSet& set);
/// As above, for the files of `extensions` only (among kVolumeFiles).
void WriteVolumeFiles(CSolidDataNew* solid, const std::string& name, COutputSet& set,
                      std::initializer_list<const char*> extensions);
/// As above with several solids: the PG3 file holds them all (merged by domain code and runner
/// flag, sorted), the NASTRAN file too (property k for the k-th solid), the GMF file `gmf`
/// (null: the first solid alone). The solids are not changed.
void WriteVolumeFiles(const std::vector<CSolidDataNew*>& solids, const std::string& name,
                      COutputSet& set, std::initializer_list<const char*> extensions,
                      const CSolidDataNew* gmf = nullptr);

/// The tetrahedral mesher's settings of `molvex volume` (its defaults).
struct TetraSettings {
    double gradation = 1.05;
    int optimisationLevel = 3;  ///< strong
    double timeLimit = -1;      ///< seconds; 0 none; below 0: DefaultTimeLimit of the surface
};
/// The time limit of a run when none is given, for a surface of `triangles` triangles.
double DefaultTimeLimit(size_t triangles);
/// The volume a closed surface encloses meshed with tetrahedra in process, the surface kept as
/// the boundary; CommandError naming `what` and the mesher's reason when it refuses or fails.
SolidPtr MeshTetrahedra(CSurfaceData* surface, const TetraSettings& settings,
                        const std::string& what);

/// Cells of every kind whose signed volume in the tables' convention is not positive.
size_t NonPositiveCells(const CSolidDataNew& solid);
/// The domain rule of every road of `molvex volume`: the k-th surface given (from 1) is part
/// cavity k, so the solid and its cells get domain code -k (the PG3 file's domain) and each
/// cell attribute k (the GMF reference; the NASTRAN property is the solid's place, k).
void MarkPartDomain(CSolidDataNew* solid, int k);
/// The files of a mixed-cell run written as one set, then its summary on standard output: the
/// node and cell counts, the quality lines, the count of non-positive cells and the files.
/// `parts` holds one solid per surface (MarkPartDomain done), for the PG3 and NASTRAN files;
/// `mesh` all of them in one solid, for the GMF file and the summary. Returns the quality.
QualitySummary WriteMixedVolumeAndReport(const std::vector<CSolidDataNew*>& parts,
                                         CSolidDataNew* mesh, const std::string& name,
                                         COutputSet& files);

}  // namespace molvex_volume
