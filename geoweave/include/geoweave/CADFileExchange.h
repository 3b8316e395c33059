// CCADFileExchange: the object on which the CAD exchange routines run. CAD files are copied
// into an exchange folder, and exports written there first, because the CAD readers and
// writers take narrow paths of fixed names.
//
// The exchange folder is private to the process: the "drive" of the home platform's
// letter + ":\MolvexMVTemp" is a private temporary folder (win/ProcessCleanup.h: molvex-PID-
// XXXXXX under $TMPDIR or /tmp, mode 0700, removed by an interrupted host too), answering to
// the letter 'c'; the exchange folder is "MolvexMVTemp" inside it. No other letter has a
// drive. The root is made on first use (again if it has gone) and removed at exit.
//
// Emptying a folder never follows a symbolic link: a link inside is removed itself, and a
// folder path that is itself a link is left alone.
#pragma once

#include "mfc/Array.h"
#include "mfc/String.h"

class CSurfaceData;
class CView;
class TopoDS_Shape;

class CCADFileExchange {
public:
    /// \name Exchange folder (ExchangeFolder.cpp)
    /// The drive letter of the private root.
    static constexpr char kExchangeDrive = 'c';
    /// Answers 'c'; creates and tests nothing.
    char GetExchangeDrive();
    /// Makes the exchange folder afresh, trying the letters c to z in order; `drive` receives
    /// each letter tried as text. An existing folder is emptied, removed and made again.
    /// Answers the letter of the folder made; when none can be made, shows the message box
    /// "Error: Create MolvexMVTemp Fold." and answers '0' (`drive` then holds "z").
    char CreateExchangeFolder(CString& drive);
    /// The same for the letters a to z without a message: the letter, or 0 when none works.
    char MakeExchangeFolder();
    /// Empties and removes the exchange folder of `drive`; nothing for a letter without one.
    void RemoveExchangeFolder(char drive);
    /// Deletes every file, link and (recursively) sub-folder inside `folder`, read-only ones
    /// included; the folder itself stays. Entries that cannot be deleted stay; a folder that
    /// cannot be listed, or that is a symbolic link, is left as it is.
    void DeleteFolderContents(CString folder);
    /// The path of the exchange folder of `drive` (for 'c' inside the private root, which is
    /// made if need be; the folder itself is not); empty for another letter or without root.
    static CString ExchangeFolderPath(char drive);
    /// `name` ("temp.step") inside that folder; empty when the folder path is.
    static CString ExchangeFilePath(char drive, const wchar_t* name);

    /// \name STEP text preparation (CADFileExchange_StepText.cpp)
    /// True when the first line of the file (at most 1023 bytes, as 8-bit text) holds both a
    /// CR and an LF; false otherwise. A file that does not open also shows the message box
    /// " File can't open".
    static bool HasCRLFLineEnds(const CString& path);
    /// Writes every line of `source` (any encoding the text reader knows) into `target` as
    /// 8-bit text ended by CR LF; a source ending with a line end gains one empty line. The
    /// message box "File can not read" or "File can not write" when a file cannot be opened.
    void RewriteWithCRLF(const CString& source, const CString& target);
    /// Overwrites in place with spaces the header lines between the line holding "HEADER;"
    /// (searched from the second line on) and the line holding "ENDSEC;", keeping the last
    /// two characters before the last line end; the file keeps its length. Nothing is written
    /// without such lines or when the file cannot be opened.
    void BlankSTEPHeader(const CString& path);

    /// \name CAD file loading (CADFileExchange_Load.cpp). The CAD file `path` is never
    /// changed: it is copied into the exchange folder (a STEP file rewritten with CR LF line
    /// ends when its first line has none, and its header blanked) and Open CASCADE reads the
    /// copy. The folder is emptied and removed at the end of every load. The new objects are
    /// appended to `objects` (the caller owns them) as CAD objects not yet meshed; the six
    /// bounds receive the box of the bodies read (the empty box, maxima -DBL_MAX and minima
    /// +DBL_MAX, when none). `listedOnly` with `listIndices` and `listBodyNumbers` (null for
    /// empty) restricts the read to the bodies whose number is listed; `skipEstimate` leaves
    /// the objects' mesh sizes unset; with `freeEdges` the file's free wires and edges go to
    /// the model's free edges and no object is made. Every object made gets the source kind
    /// (1 IGES, 2 STEP, 3 BREP) and `path` as its name, unless `freeEdges` is set.
    /// True when the file was read (also when it gave no object); false, with the model
    /// unchanged, when no exchange folder can be made (no message), the copy cannot be opened
    /// (message box "The STEP file is error", "The IGES file is error" or "The BREP file is
    /// error") or the file does not read (the reader's message).
    bool LoadSTEPViaTempFolder(CString& path, CArray<CSurfaceData*>& objects, double& xmin,
                               double& xmax, double& ymin, double& ymax, double& zmin,
                               double& zmax, bool listedOnly, CArray<int>* listIndices,
                               CArray<int>* listBodyNumbers, bool skipEstimate, bool freeEdges,
                               CView* view);
    bool LoadIGESViaTempFolder(CString& path, CArray<CSurfaceData*>& objects, double& xmin,
                               double& xmax, double& ymin, double& ymax, double& zmin,
                               double& zmax, bool listedOnly, CArray<int>* listIndices,
                               CArray<int>* listBodyNumbers, bool skipEstimate, bool freeEdges,
                               CView* view);
    bool LoadBREPViaTempFolder(CString& path, CArray<CSurfaceData*>& objects, double& xmin,
                               double& xmax, double& ymin, double& ymax, double& zmin,
                               double& zmax, bool listedOnly, CArray<int>* listIndices,
                               CArray<int>* listBodyNumbers, bool skipEstimate, bool freeEdges,
                               CView* view);

    /// \name CAD readers (CADFileExchange_Read.cpp). Each reads the file at the narrow path
    /// `file` with Open CASCADE and imports the shape as the loaders describe (domain code
    /// -1), estimating the new objects' mesh sizes unless `skipEstimate`; `path` is not read.
    /// Returns the number of objects added to `objects`, or -1 when the file does not read
    /// (nothing added; message box "The STEP file is error", "The BREP file is error", "error
    /// in the IGES file" or "The IGES file format can't be accepted"). The STEP reader reports
    /// through the host's progress indicator when a host application is bound; the IGES reader
    /// sews the faces into one solid first and reads nothing (result 0) without a view.
    int ReadSTEPToObjects(CString& path, CArray<CSurfaceData*>& objects, const char* file,
                          double& xmin, double& xmax, double& ymin, double& ymax, double& zmin,
                          double& zmax, bool listedOnly, CArray<int>* listIndices,
                          CArray<int>* listBodyNumbers, bool skipEstimate, bool freeEdges,
                          CView* view);
    int ReadIGESToObjects(CString& path, CArray<CSurfaceData*>& objects, const char* file,
                          double& xmin, double& xmax, double& ymin, double& ymax, double& zmin,
                          double& zmax, bool listedOnly, CArray<int>* listIndices,
                          CArray<int>* listBodyNumbers, bool skipEstimate, bool freeEdges,
                          CView* view);
    int ReadBREPToObjects(CString& path, CArray<CSurfaceData*>& objects, const char* file,
                          double& xmin, double& xmax, double& ymin, double& ymax, double& zmin,
                          double& zmax, bool listedOnly, CArray<int>* listIndices,
                          CArray<int>* listBodyNumbers, bool skipEstimate, bool freeEdges,
                          CView* view);

    /// \name CAD file saving (CADFileExchange_Save.cpp). Open CASCADE writes into the exchange
    /// folder; the finished file then replaces the target whole (a failed save leaves an
    /// existing target as it was), and the folder is emptied and removed. Coordinates in model
    /// millimetres.
    /// The straight edges from point k to point k + 1 for k = 0, 2, 4, ... (pairs that do not
    /// join; an unpaired last point is left out) as an IGES file with Open CASCADE's current
    /// unit and B-Rep mode. False, nothing written, when the three arrays differ in length, a
    /// pair's two points coincide, no exchange folder can be made or the write fails.
    bool SaveVolumeLinesToIGES(const CString& path, CArray<double>& xs, CArray<double>& ys,
                               CArray<double>& zs);
    /// The same edges, each a geometric curve set, as a STEP file.
    bool SaveVolumeLinesToSTEP(const CString& path, CArray<double>& xs, CArray<double>& ys,
                               CArray<double>& zs);
    /// `shape` as it is, tolerance 1e-7, as the STEP file `path` + ".step". Returns whether
    /// it was written; nothing is written when the shape cannot be transferred, no exchange
    /// folder can be made or the write fails.
    bool SaveShapeToSTEPFile(const CString& path, const TopoDS_Shape& shape);

    // Capability sections are added above this line, one per source file.

    CString m_FilePath;  ///< the CAD file to read or the target file to write
};
