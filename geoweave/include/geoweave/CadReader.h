// The limits of the CAD file reader. STEP, IGES and BREP files are read in a helper program
// so that a damaged file that crashes, hangs or floods Open CASCADE's reader ends only that
// program; the loads then fail as for a file that does not read. A host that wants other
// limits, or the reason of such a failure, holds a CadReaderScope around its loads.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class TopoDS_Shape;

/// The helper's limits. Negative: the default; 0: no limit.
struct CadReaderLimits {
    /// Seconds one read may take (default: DefaultCadReadTimeLimit of the file's size).
    double timeLimit = -1;
    /// Megabytes of address space one read may add (default: DefaultCadReadMemoryLimit).
    double memoryLimit = -1;
};

/// The default time limit for a file of `bytes`: 20 seconds per megabyte, at least 30
/// seconds; several times what a sound file needs.
double DefaultCadReadTimeLimit(uint64_t bytes);
/// The default memory limit in megabytes: half of the machine's memory.
double DefaultCadReadMemoryLimit();

/// A host's verdict on the bodies a file holds (each solid, each free shell, the free faces
/// together, as the import will make them): empty to import them, else why they are refused.
using CadBodiesCheck = std::function<std::string(const std::vector<TopoDS_Shape>& bodies)>;

/// Sets the limits of the CAD reads made while it lives (the scope made before it comes
/// back when it goes) and keeps the reason the first of them failed for.
class CadReaderScope {
public:
    explicit CadReaderScope(const CadReaderLimits& limits);
    ~CadReaderScope();
    CadReaderScope(const CadReaderScope&) = delete;
    CadReaderScope& operator=(const CadReaderScope&) = delete;

    const CadReaderLimits& Limits() const { return m_limits; }
    /// Why the first failed read of the scope failed ("ended by signal 11 (Segmentation
    /// fault)", "still running after 300 s", ...); empty while none has.
    const std::string& Failure() const { return m_failure; }
    /// Keeps `reason` unless a failure is kept already.
    void NoteFailure(const std::string& reason);

    /// Has the loads of the scope ask `check` about a read file's bodies before the import
    /// measures or triangulates any of them; a load it refuses adds nothing and fails.
    void SetBodiesCheck(CadBodiesCheck check) { m_bodiesCheck = std::move(check); }
    bool ChecksBodies() const { return static_cast<bool>(m_bodiesCheck); }
    /// True when the check refuses `bodies`, keeping the first reason it gave.
    bool Refuses(const std::vector<TopoDS_Shape>& bodies);
    /// Why the check refused a file of the scope; empty while it has not.
    const std::string& Refusal() const { return m_refusal; }

    /// The innermost scope, or null.
    static CadReaderScope* Current();

private:
    CadReaderLimits m_limits;
    std::string m_failure;
    CadBodiesCheck m_bodiesCheck;
    std::string m_refusal;
    CadReaderScope* m_previous;
};
