// The modules the molvex program loads for its jobs, and their entries. An entry takes the
// program's whole argument vector and returns the process exit status.
#pragma once

/// Marks a module's entry: a module exports nothing else.
#define MOLVEX_MODULE_ENTRY __attribute__((visibility("default")))

struct HostModule {
    const char* file;   // in the library folder
    const char* entry;  // the name of an extern "C" int (int argc, char** argv)
};

/// The volume job: the mesh side alone.
constexpr HostModule kVolumeModule = {"libmolvex-volume.so", "MolvexVolumeMain"};
/// The surface job: the geometry side and the CAD libraries its meshing calls, no others.
constexpr HostModule kSurfaceModule = {"libmolvex-surface.so", "MolvexSurfaceMain"};
/// The drawing job: the geometry side and off-screen drawing.
constexpr HostModule kDrawModule = {"libmolvex-draw.so", "MolvexDrawMain"};
/// Every other job, --help and usage errors: the geometry side and its CAD libraries.
constexpr HostModule kJobsModule = {"libmolvex-jobs.so", "MolvexHostMain"};

/// The job words with a module of their own; any other argument goes to kJobsModule.
struct HostJob {
    const char* word;
    const HostModule* module;
};
constexpr HostJob kHostJobs[] = {
    {"volume", &kVolumeModule}, {"surface", &kSurfaceModule}, {"draw", &kDrawModule}};

extern "C" int MolvexVolumeMain(int argc, char** argv);
extern "C" int MolvexSurfaceMain(int argc, char** argv);
extern "C" int MolvexDrawMain(int argc, char** argv);
extern "C" int MolvexHostMain(int argc, char** argv);
