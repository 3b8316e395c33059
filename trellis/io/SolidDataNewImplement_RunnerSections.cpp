// The runner and hot-runner sections of PG3 family files, searched forward from the caller's
// place in the file; the caller's stream is always handed back at that place in a good state.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>

#include "trellis/SolidDataNewImplement.h"

namespace {

constexpr char kRunnerTag[] = "[Solid_Runner_Data]";
constexpr char kHotRunnerTag[] = "[Solid_Hot_Runner_Data]";

// A section head: a line that does not sort before the tag and contains it.
bool IsHead(const std::string& line, const char* tag) {
    return std::strcmp(line.c_str(), tag) >= 0 && line.find(tag) != std::string::npos;
}

// Reads whole lines until the head of the section; true when the stream stands after it.
bool FindSection(std::fstream& stream, const char* tag) {
    std::string line;
    while (std::getline(stream, line))
        if (IsHead(line, tag)) return true;
    return false;
}

// Bytes left between the stream's position and the end of its file (0 when unknown).
std::streamoff BytesLeft(std::fstream& stream) {
    const std::streampos here = stream.tellg();
    if (here == std::streampos(-1)) return 0;
    stream.seekg(0, std::ios::end);
    const std::streampos end = stream.tellg();
    stream.seekg(here);
    return end == std::streampos(-1) ? 0 : end - here;
}

// Hands the stream back at `place` with its state flags cleared (failed when it cannot seek).
void Restore(std::fstream& stream, std::streampos place) {
    stream.clear();
    if (place == std::streampos(-1) || !stream.seekg(place)) stream.setstate(std::ios::failbit);
}

// Reads a section count: a number of 32 bits that is not negative and does not announce more
// entries than the rest of the file can hold at `minBytes` per entry.
bool ReadCount(std::fstream& stream, std::streamoff minBytes, int32_t& count) {
    if (!(stream >> count) || count < 0) return false;
    return static_cast<std::streamoff>(count) * minBytes <= BytesLeft(stream) + 1;
}

}  // namespace

GHashTable* CSolidDataNewImplement::ReadPG3File_RunnerDomain_Sub(std::fstream& stream,
                                                                 CString /*path*/) {
    const std::streampos place = stream.tellg();
    GHashTable* runners = nullptr;
    int32_t count = 0;
    // Each position takes at least one digit and a separator.
    if (place != std::streampos(-1) && FindSection(stream, kRunnerTag) &&
        ReadCount(stream, 2, count) && count > 0) {
        runners = g_hash_table_new(g_direct_hash, g_direct_equal);
        int32_t position = 0;
        for (int32_t i = 0; i < count && stream >> position; ++i)
            g_hash_table_insert(runners, GINT_TO_POINTER(position), GINT_TO_POINTER(position));
    }
    Restore(stream, place);
    return runners;
}

GHashTable* CSolidDataNewImplement::ReadPG3File_HotRunner_Sub(std::fstream& stream,
                                                              CString /*path*/,
                                                              std::vector<double>& temperatures) {
    temperatures.clear();
    const std::streampos place = stream.tellg();
    GHashTable* hot = nullptr;
    int32_t count = 0;
    // Each pair takes at least two digits and two separators.
    if (place != std::streampos(-1) && FindSection(stream, kHotRunnerTag) &&
        ReadCount(stream, 4, count)) {
        temperatures.assign(static_cast<size_t>(count), CSolidBasicCell::kUnsetTemperature);
        if (count > 0) hot = g_hash_table_new(g_direct_hash, g_direct_equal);
        int32_t position = 0;
        double temperature = 0.0;
        // A pair cut short by the end of the file or by a token that is no number leaves its
        // slot unset; so does a temperature that is not finite.
        for (int32_t i = 0; i < count && stream >> position >> temperature; ++i) {
            if (!std::isfinite(temperature)) break;
            temperatures[static_cast<size_t>(i)] = temperature;
            g_hash_table_insert(hot, GINT_TO_POINTER(position), GINT_TO_POINTER(i + 1));
        }
    }
    Restore(stream, place);
    return hot;
}
