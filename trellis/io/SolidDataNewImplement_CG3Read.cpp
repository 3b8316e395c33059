// Reading the CG3 companion file of a PG3 file: the pipe network of the cooling channels and
// the cells that correspond to its pieces. Every count and index is checked against what the
// file holds before anything is kept.
#include <cmath>
#include <cstdint>
#include <string>

#include "io/internal/TextScanner.h"
#include "lumivex/PipeData.h"
#include "trellis/SolidDataNewImplement.h"

namespace {

using trellis_internal::TextScanner;

constexpr char kCorrespondingTag[] = "[CORRESPONDING DATA]";
// The fewest bytes a piece line and a point line can take (six and four numbers of one
// character, each followed by a separator).
constexpr int64_t kMinPieceBytes = 12;
constexpr int64_t kMinPointBytes = 8;

// The header: counts (checked against the file's size) and the two factors.
bool ReadHeader(TextScanner& in, int32_t& pieces, int32_t& points, double& dimFactor,
                double& coordFactor) {
    in.SkipLine();  // banner
    if (!in.NextInt(pieces) || !in.NextInt(points) || !in.NextDouble(dimFactor) ||
        !in.NextDouble(coordFactor))
        return false;
    in.SkipLine();
    if (pieces < 0 || points < 0) return false;
    return pieces * kMinPieceBytes + points * kMinPointBytes <= in.FileSize() + 1;
}

// The piece lines: number, start, end, unused, dimension, kind; points are 1-based.
bool ReadPieces(TextScanner& in, int32_t points, double factor, CPipeData& pipes) {
    for (CPiecePipeData& piece : pipes.m_PipeArray) {
        int32_t number, start, end, unused, kind;
        double dimension;
        if (!in.NextInt(number) || !in.NextInt(start) || !in.NextInt(end) || !in.NextInt(unused) ||
            !in.NextDouble(dimension) || !in.NextInt(kind))
            return false;
        in.SkipLine();
        if (start < 1 || start > points || end < 1 || end > points) return false;
        piece.m_StartIndex = start - 1;
        piece.m_EndIndex = end - 1;
        piece.m_Flag = static_cast<uint8_t>(kind & 0xFF);
        dimension *= factor;
        if (!std::isfinite(dimension)) return false;
        piece.SetSizes(1, &dimension);
    }
    return true;
}

// The point lines: number, x, y, z, scaled.
bool ReadPoints(TextScanner& in, double factor, CPipeData& pipes) {
    for (Vec3f& p : pipes.m_PointArray) {
        int32_t number;
        if (!in.NextInt(number) || !in.NextDouble(p.x) || !in.NextDouble(p.y) ||
            !in.NextDouble(p.z))
            return false;
        in.SkipLine();
        p = p * factor;
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
    }
    return true;
}

// Up to `count` correspondence lines after a head; the end of the file ends them early.
bool ReadCorrespondence(TextScanner& in, int count, int32_t pieces, GHashTable* set) {
    for (int i = 0; i < count; ++i) {
        in.SkipSpace();
        if (in.AtEnd()) return true;
        int32_t position, piece;
        if (!in.NextInt(position) || !in.NextInt(piece)) return false;
        in.SkipLine();
        if (position < 1 || piece < -1 || piece == 0 || piece > pieces) return false;
        if (piece != -1)
            g_hash_table_insert(set, GINT_TO_POINTER(position), GINT_TO_POINTER(position));
    }
    return true;
}

// The whole file after the open; false for a malformed one.
bool ReadFile(TextScanner& in, int count, CPipeData& pipes, GHashTable* set) {
    int32_t pieces, points;
    double dimFactor, coordFactor;
    if (!ReadHeader(in, pieces, points, dimFactor, coordFactor)) return false;
    pipes.m_PipeArray.SetSize(pieces);
    pipes.m_PointArray.SetSize(points);
    if (!ReadPieces(in, points, 10.0 * dimFactor, pipes) ||
        !ReadPoints(in, 10.0 * coordFactor, pipes))
        return false;
    std::string line;
    while (in.ReadLine(line))
        if (line.compare(0, sizeof kCorrespondingTag - 1, kCorrespondingTag) == 0 && count >= 1 &&
            !ReadCorrespondence(in, count, pieces, set))
            return false;
    return true;
}

}  // namespace

bool CSolidDataNewImplement::ReadCG3File(CString path, CPipeData& pipes, GHashTable*& corresponding,
                                         int count) {
    pipes.clearall();
    if (corresponding) g_hash_table_destroy(corresponding);
    corresponding = g_hash_table_new(g_direct_hash, g_direct_equal);
    TextScanner in;
    if (!in.Open(path)) return false;
    if (ReadFile(in, count, pipes, corresponding)) return true;
    pipes.clearall();
    g_hash_table_remove_all(corresponding);
    return false;
}
