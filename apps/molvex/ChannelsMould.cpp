/*
 * Carries closed surface meshes through a join with one solid mesh and out to disk. Blocks are
 * loaded into parallel path and surface lists, and the index in those lists ties together every
 * later step: the per-block counts, the warnings, the file names and the printed lines. The join
 * hands the section code raw pointers to surfaces the block list still owns, then gathers its
 * result by matching those pointers. Staging and printing use the same list, so they belong after
 * the join. Failures in loading and staging are thrown as CommandError, while sections that fail
 * to join only become warnings.
 */
#include "ChannelsMould.h"

#include <glib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "geoweave/CoolMoldSection.h"
#include "mfc/Array.h"
#include "trellis/SolidDataNewImplement.h"
#include "trellis/ToolObjects.h"

namespace molvex_channels {
namespace {

using molvex_volume::CommandError;

// Domain code of a channel solid's stand-in object, and the state of an object that stands
// for a volume mesh.
constexpr int32_t kChannelDomainCode = 1;
constexpr uint8_t kStandsForVolumeMesh = 4;

std::string At(const Vec3f& p) {
    char text[96];
    std::snprintf(text, sizeof text, "(%g, %g, %g)", p.x, p.y, p.z);
    return text;
}

}  // namespace

MouldBlocks ReadMouldBlocks(const std::vector<std::string>& paths) {
    MouldBlocks blocks;
    for (size_t k = 0; k < paths.size(); ++k) {
        molvex_volume::SurfacePtr surface;
        try {
            surface = molvex_volume::ReadSurface(paths[k]);
        } catch (const CommandError& error) {
            // The reader's messages may lead with the path or not: lead with it always.
            const std::string& why = error.message;
            // rfind with position 0 can match only at the start, so this tests for a prefix
            // without searching the whole message.
            throw CommandError{why.rfind(paths[k], 0) == 0 ? why : paths[k] + ": " + why};
        }
        molvex_volume::CleanSurface(surface.get());
        molvex_volume::CheckClosed(surface.get(), paths[k]);
        surface->m_DomainCode = int32_t(2 * k);
        surface->m_State = CSurfaceData::kPlainMesh;
        surface->m_bVisible = 1;
        blocks.paths.push_back(paths[k]);
        blocks.surfaces.push_back(std::move(surface));
    }
    return blocks;
}

MouldJoinSummary JoinMouldBlocks(MouldBlocks& blocks, CSolidDataNew* solid) {
    MouldJoinSummary summary;
    const size_t n = blocks.surfaces.size();
    summary.sections.assign(n, 0);
    summary.cellsCarved.assign(n, 0);
    summary.tetrahedraFilled.assign(n, 0);
    // The vectors are already sized here, so a caller can index the zero counts per block even
    // when nothing was joined.
    if (n == 0 || !solid) return summary;

    // The join reads the solid's box; the channel meshing leaves it unset.
    CSolidDataNewImplement().FindMaxMin(solid, solid->m_MaxPoint, solid->m_MinPoint);
    CSurfaceData wrapper;
    wrapper.m_DomainCode = kChannelDomainCode;
    wrapper.m_State = kStandsForVolumeMesh;
    wrapper.m_bVisible = 1;
    CArray<CSurfaceData*, CSurfaceData*> surfaces;
    for (const molvex_volume::SurfacePtr& s : blocks.surfaces) surfaces.Add(s.get());
    surfaces.Add(&wrapper);
    GHashTable* solidTable = g_hash_table_new(g_direct_hash, g_direct_equal);
    g_hash_table_insert(solidTable, &wrapper, solid);
    GHashTable* joined = nullptr;
    CCoolMoldSection().BeforeExecute(surfaces, solidTable, joined, nullptr);
    g_hash_table_destroy(solidTable);
    if (joined) g_hash_table_destroy(joined);

    // The counts come from LastResult, not from the call itself, so this must follow
    // BeforeExecute.
    const CoolMoldSectionResult& result = CCoolMoldSection::LastResult();
    for (const CoolMoldBlockResult& b : result.Blocks)
        for (size_t k = 0; k < n; ++k) {
            // Results are matched by surface address, not by position; several results for one
            // block add up.
            if (blocks.surfaces[k].get() != b.Mould) continue;
            summary.sections[k] += b.Sections;
            summary.cellsCarved[k] += b.CellsCarved;
            summary.tetrahedraFilled[k] += b.TetrahedraFilled;
            for (const Vec3f& p : b.FailedSections)
                summary.warnings.push_back(blocks.paths[k] + ": the section at " + At(p) +
                                           " could not be joined; the channel and the block "
                                           "keep their own meshes there");
        }
    summary.cellsOutsideEveryBlock = result.CellsOutsideEveryMould;
    for (size_t k = 0; k < n; ++k)
        std::fprintf(stderr, "mould %zu: %d sections, %d cells carved, %d tetrahedra filled\n",
                     k + 1, summary.sections[k], summary.cellsCarved[k],
                     summary.tetrahedraFilled[k]);
    return summary;
}

// The order is a contract with StageMouldFiles: two blocks give _1.stl, _1.mesh, _2.stl, _2.mesh.
std::vector<std::string> MouldFileNames(const std::string& name, size_t blocks) {
    std::vector<std::string> names;
    for (size_t k = 1; k <= blocks; ++k)
        for (const char* ext : {".stl", ".mesh"})
            names.push_back(name + "_mould_" + std::to_string(k) + ext);
    return names;
}

void StageMouldFiles(const MouldBlocks& blocks, const std::string& name, COutputSet& files) {
    const std::vector<std::string> names = MouldFileNames(name, blocks.surfaces.size());
    std::string error;
    for (size_t i = 0; i < names.size(); ++i) {
        // Two names per block: i = 3 gives surface 1, and being odd, the .mesh writer.
        CSurfaceData* surface = blocks.surfaces[i / 2].get();
        const std::string staged = files.Stage(names[i], &error);
        if (staged.empty()) throw CommandError{error};
        const CString path = CString::FromUtf8(staged);
        const bool written = i % 2 == 0 ? m_DataFileTool.WriteSTLFile(surface, path)
                                        : m_DataFileTool.WriteMeshFile(surface, path);
        if (!written) throw CommandError{"cannot write " + files.Target(names[i])};
    }
}

// Expects the summary of these same blocks, since sections is indexed by block without a check.
void PrintMouldSummary(const MouldBlocks& blocks, const MouldJoinSummary& summary,
                       const std::string& name) {
    if (blocks.surfaces.empty()) return;  // no --mould: nothing was joined or counted
    for (size_t k = 0; k < blocks.surfaces.size(); ++k) {
        const CSurfaceData* s = blocks.surfaces[k].get();
        std::printf("%s_mould_%zu: %zu vertices, %zu triangles, %d sections\n", name.c_str(), k + 1,
                    s->m_VertexArray.size(), s->m_FaceArray.size(), summary.sections[k]);
    }
    std::printf("cells outside every mould block: %d\n", summary.cellsOutsideEveryBlock);
}

}  // namespace molvex_channels
