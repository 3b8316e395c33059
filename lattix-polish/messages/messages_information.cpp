// The catalogue of information messages: phase banners, step titles and per-pass counts.
#include <algorithm>
#include <cmath>
#include <iterator>

#include "messages/Messages.h"

namespace polish {
namespace {

// Which arguments of message_args a line takes, in order.
enum class Args { None, I0, I0I1, I0I1I2, I0I1I2I3, R0, I0R0, I0I1R0, R0R1, I0R0R1, I0R0I1 };

// As text is used as a printf format, its conversions must match what append_info_row passes for
// args, in the same order and with the same types.
struct InfoRow {
    int number;
    const char* text;  // one line; the line feed is added unless the row says otherwise
    Args args;
};

// Rows of one line, sorted by number. Multi-line and computed rows are in append_special.
const InfoRow INFO_ROWS[] = {
    {3, "     Quality level: %5.4g", Args::R0},
    {5, ":\tNumber of bytes per vertex = %d", Args::I0},
    {12, "     APPARENT VOLUME DIFFERENCE  %8g %+5.2g %%", Args::R0R1},
    {15, " %d P2 vertices created", Args::I0},
    {1001, "  -- PHASE %2d COMPLETED.       %.2f sec.", Args::I0R0},
    {1010, "  ** SETTING ADJACENCIES", Args::None},
    {1011, "  ** COMPUTING VERTEX NORMALS", Args::None},
    {1012, "  ** CHECKING SINGULARITY", Args::None},
    {1015, "  ** COMPUTING CURVATURES", Args::None},
    {1016, "  ** COMPUTING RIDGE CURVATURES", Args::None},
    {1017, "  ** TRUNCATING METRIC", Args::None},
    {1018, "  ** SIZE CORRECTION", Args::None},
    {1021, "     SIZES : HMIN %f  HMAX %f", Args::R0R1},
    {1030, "  ** GARBAGING ELEMENTS", Args::None},
    {1040, "  REALLOC %d NORMALS", Args::I0},
    {1050, "  ** NO-SHRINKAGE SURFACE SMOOTHING", Args::None},
    {1098, "     POINT %d:  BALL %d   COUNT %d", Args::I0I1I2},
    {1099, "  -- %d MULTIPLY CONNECTED POINTS", Args::I0},
    {2001, "  ** DECIMATION", Args::None},
    {2003, "     HAUSDORFF step %f", Args::R0},
    {2004, "  ** GEOMETRY CLEANING", Args::None},
    {2005, "  ** NULL ELIMINATION", Args::None},
    {2006, "  ** GEOMETRY IMPROVEMENT (%.2f deg)", Args::R0},
    {2007, "     %7d VERTICES PROPOSED", Args::I0},
    {2008, "     %7d VERTICES  %7d ELEMENTS CREATED", Args::I0I1},
    {2009, "     %7d EDGE SWAPPED", Args::I0},
    {2011, "     %7d INSERTED %7d REMOVED  %7d SWAPPED", Args::I0I1I2},
    {2013, "     %7d INSERTED %7d REMOVED  %7d SWAPPED  %7d MOVED", Args::I0I1I2I3},
    {2014, "     %7d TRIANGLES %7d QUADS", Args::I0I1},
    {4001, "     %7d REMOVED  %7d SWAPPED  %7d MOVED", Args::I0I1I2},
    {4003, "     %7d MOVED    %7d SWAPPED   RESIDUAL %.2g", Args::I0I1R0},
    {4004, "     %7d ADDED    %7d SWAPPED", Args::I0I1},
    {4008, "     %7d MOVED    RESIDUAL %.2g", Args::I0R0},
    {4009, "     %7d PROPOSED %7d REMOVED  %7d SWAPPED", Args::I0I1I2},
    {4010, "  ** SIZE OPTIMIZATION", Args::None},
    {4011, "      Enrichment", Args::None},
    {4013, "      Mixed mesh creation", Args::None},
    {4014, "      Splitting mesh", Args::None},
    {4026, "  -- FE CORNER PROCESS", Args::None},
    {4027, "  ** CONVERTING QUADS", Args::None},
    {4028, "  ** OPTIMIZING QUADS", Args::None},
    {5002, "     THERE ARE %d TRIANGLES IN SUB-DOMAIN %d   (SEED: %d)", Args::I0I1I2},
};

// Phase names by phase number.
const char* const PHASE_NAMES[] = {"DEFAULT", "SURFACE ANALYSIS", "SURFACE REMESHING",
                                   "MESH OPTIMIZATION", "QUAD CONVERSION"};
// Must equal the number of entries in PHASE_NAMES: it bounds the index in message 1000, so a
// larger value would read past the array.
constexpr int PHASE_NAME_COUNT = 5;

// Binary search, so INFO_ROWS has to stay sorted by number; a row out of place could be missed and
// reported as not found. lower_bound stops at the first number not below the one sought, hence the
// equality test: 4 lands on row 5 and gives null.
const InfoRow* find_info_row(int number) {
    const InfoRow* end = std::end(INFO_ROWS);
    const InfoRow* row = std::lower_bound(std::begin(INFO_ROWS), end, number,
                                          [](const InfoRow& r, int n) { return r.number < n; });
    return row != end && row->number == number ? row : nullptr;
}

// Appends one table row's line with its arguments, then the line feed.
void append_info_row(const InfoRow& row) {
    const int* i = message_args.ints;
    const double* r = message_args.reals;
    // The cases read fixed slots of message_args, so a sender has to fill ints and reals from slot
    // 0 in the order the line shows them.
    switch (row.args) {
        case Args::None:
            // Printed as data, so a percent sign in a row without arguments needs no doubling,
            // unlike in row 12, where "%%" prints one.
            msgbuf_append("%s", row.text);
            break;
        case Args::I0:
            msgbuf_append(row.text, i[0]);
            break;
        case Args::I0I1:
            msgbuf_append(row.text, i[0], i[1]);
            break;
        case Args::I0I1I2:
            msgbuf_append(row.text, i[0], i[1], i[2]);
            break;
        case Args::I0I1I2I3:
            msgbuf_append(row.text, i[0], i[1], i[2], i[3]);
            break;
        case Args::R0:
            msgbuf_append(row.text, r[0]);
            break;
        case Args::I0R0:
            // Row 1001 with ints[0] = 2 and reals[0] = 1.5 reports phase 2 completed in "1.50
            // sec.".
            msgbuf_append(row.text, i[0], r[0]);
            break;
        case Args::I0I1R0:
            msgbuf_append(row.text, i[0], i[1], r[0]);
            break;
        case Args::R0R1:
            msgbuf_append(row.text, r[0], r[1]);
            break;
        case Args::I0R0R1:
            msgbuf_append(row.text, i[0], r[0], r[1]);
            break;
        case Args::I0R0I1:
            msgbuf_append(row.text, i[0], r[0], i[1]);
            break;
    }
    msgbuf_append("\n");
}

// The metric truncation report (1019 truncated, 1024 not): before, ratio line, after.
void append_truncation(int number) {
    // Slots 0 and 1 hold the smallest and largest size before truncation, slots 2 and 3 the same
    // pair afterwards.
    const double* r = message_args.reals;
    // Both texts are used as the format itself, which is why the percent sign is doubled.
    msgbuf_append(number == 1019 ? "  ** METRIC HAS BEEN TRUNCATED BY MORE THAN 15%%:\n"
                                 : "  ** METRIC HAS NOT BEEN TRUNCATED BY MORE THAN 15%%:\n");
    msgbuf_append("     from : HMIN %12.6g   HMAX %12.6g\n", r[0], r[1]);
    // A size that was zero or negative has no usable ratio. It counts as 1, which prints as a
    // change of +0% and avoids the division.
    const double a = r[0] > 0.0 ? r[2] / r[0] : 1.0;
    const double b = r[1] > 0.0 ? r[3] / r[1] : 1.0;
    // Growth beyond double is shown as a factor, anything else as a signed percentage: 2 to 5
    // prints "* 2.5", 2 to 3 prints "+50%", and exactly double still prints "+100%". Both forms
    // take up the same width, so the HMAX column does not shift.
    if (a > 2.0) {
        msgbuf_append("               * %12.6g ", a);
    } else {
        msgbuf_append("                %+13.6g%%", (a - 1.0) * 100.0);
    }
    // Same rule for the largest size, chosen independently of the first. Both branches end the
    // line that the smallest size left open.
    if (b > 2.0) {
        msgbuf_append("     * %12.6g \n", b);
    } else {
        msgbuf_append("      %+13.6g%%\n", (b - 1.0) * 100.0);
    }
    msgbuf_append("     to   : HMIN %12.6g   HMAX %12.6g\n", r[2], r[3]);
}

// The rows of more than one line or with computed arguments; false for an unknown number.
bool append_special(int number, int flag) {
    const int* i = message_args.ints;
    const double* r = message_args.reals;
    // The return value says whether the number is known, not whether anything went wrong. A new
    // case must return true, or primsg would add its "not found" line after the text.
    switch (number) {
        case 0:
        case 1:
        case 11:
            msgbuf_append("\n");
            return true;
        case 2:
            msgbuf_append("  MAXIMUM NUMBER OF POINTS      (NPMAX) : %10d\n", i[0]);
            msgbuf_append("  MAXIMUM NUMBER OF ELEMENTS    (NEMAX) : %10d\n", i[1]);
            return true;
        case 6:
            msgbuf_append(":\tmaximum number of vertices = %d\n", i[0]);
            msgbuf_append(":\tmaximum number of triangles = %d\n", i[1]);
            return true;
        case 10:
            // Ends in a carriage return without a line feed, so on a terminal the next iteration
            // overwrites this line instead of scrolling.
            msgbuf_append("    iter %8d  res %.3g  target %.3g  \r", i[0], r[0], r[1]);
            return true;
        case 1051:  // the denoising's iteration line
            msgbuf_append("    iter %8d  res %.2E\r", i[0], r[0]);
            return true;
        case 13:
            // Left open without a line feed so that whatever is sent next continues the line, as
            // row 15 with its count does.
            msgbuf_append("  Creating P2 vertices ... ");
            return true;
        case 14:
            msgbuf_append("        Room for %d vertices would be needed (%d from split).\n", i[0],
                          i[1]);
            msgbuf_append("        Falling back to no edge splitting\n");
            return true;
        case 1000: {
            // The phase number is the sender's: one outside the table gets no name.
            const int p = i[0];
            // Phase 2 prints "PHASE  2 : SURFACE REMESHING", while phase 7 prints its number with
            // nothing after the colon.
            msgbuf_append("\n  -- PHASE %2d : %s\n", p,
                          p >= 0 && p < PHASE_NAME_COUNT ? PHASE_NAMES[p] : "");
            return true;
        }
        case 1019:
        case 1024:
            append_truncation(number);
            return true;
        case 1022:
            msgbuf_append("     %7d SIZES ADJUSTED (GRAD.= %g, ITER= %d)\n", i[0], r[0], i[1]);
            // The only use of flag. A sender that sets it must also have put the two sizes into
            // reals[1] and reals[2].
            if (flag != 0) msgbuf_append("     SIZES : HMIN %f  HMAX %f\n", r[1], r[2]);
            return true;
        case 4005:
            // reals[0] carries a whole number as a real; adding 0.5 and taking the floor rounds it
            // to the nearest, so 2.6 prints as 3, where a bare cast would give 2.
            msgbuf_append("     %7d REMOVED  %7d SWAPPED  %7d MOVED  (%d,%.2g)\n", i[0], i[1], i[2],
                          static_cast<int>(std::floor(r[0] + 0.5)), r[1]);
            return true;
        case 4030:
            // The bracketed values are reals[0] and reals[2] relative to reals[1], with lower
            // limits that prevent a division by zero. For reals = {0.02, 4, 2} they are 0.005 and
            // 0.5; with reals[1] = 0 the divisors become 1e-6 and 1, giving 20000 and 2.
            msgbuf_append("     %7d MOVED    %7d SWAPPED   RESIDUAL %E (%E,%E)\n", i[0], i[1], r[0],
                          r[0] / std::max(r[1], 1e-6), r[2] / std::max(r[1], 1.0));
            return true;
        case 5001:
            msgbuf_append("\n  -- SUB-DOMAINS IDENTIFICATION, %d\n", i[0]);
            return true;
        default:
            return false;
    }
}

}  // namespace

// Looks in the one-line table first and then among the special rows; an unknown number still
// produces a visible line. Verbosity is not checked here, so the caller decides whether to send.
// Unlike prierr it leaves the counters and the exit status alone.
void primsg(int number, int flag) {
    msgbuf_begin("src/messages/primsg", 25);
    if (const InfoRow* row = find_info_row(number)) {
        append_info_row(*row);
    } else if (!append_special(number, flag)) {
        msgbuf_append("  ## MESSAGE INDEX NOT FOUND %d\n", number);
    }
    // Information carries no code, so the number is 0. Each call opens and sends exactly one
    // buffer, including the open-ended lines.
    msgbuf_send(0);
}

}  // namespace polish
