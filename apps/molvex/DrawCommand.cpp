#include "DrawCommand.h"

#include <GL/osmesa.h>
// osmesa.h brings GL/gl.h.
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_PrinterOStream.hxx>
#include <Standard_Failure.hxx>
#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "PngFile.h"
#include "TerminalView.h"
#include "corvane/DataModelGlobals.h"
#include "corvane/DsplayDataProject.h"
#include "corvane/SolidDataNew.h"
#include "corvane/SurfaceData.h"
#include "geoweave/CadReader.h"
#include "geoweave/IGES_GUI.h"
#include "lumivex/GLConfig.h"
#include "lumivex/PG3Data.h"
#include "trellis/SolidDataNewImplement.h"
#include "trellis/SolidMesh.h"
#include "trellis/SurfaceImplement.h"
#include "trellis/ToolObjects.h"
#include "win/FileKinds.h"

namespace {

namespace fs = std::filesystem;

struct DrawOptions {
    std::string file;
    std::string picture;  // default: FILE's stem + ".png" in the current folder
    int width = 1024, height = 768;
    std::string view = "iso";
    bool meshEdges = false;  // a volume mesh's boundary edges all, not only its feature lines
};

struct CommandError {
    std::string message;
};

bool ParseOptions(int argc, char** argv, DrawOptions& options) {
    const std::regex size(R"((\d{1,5})x(\d{1,5}))");
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        std::smatch m;
        if (arg == "-o" && hasValue) {
            options.picture = argv[++i];
        } else if (arg == "--size" && hasValue) {
            const std::string text = argv[++i];
            if (!std::regex_match(text, m, size)) return false;
            options.width = std::stoi(m[1]), options.height = std::stoi(m[2]);
            if (std::min(options.width, options.height) < 16 ||
                std::max(options.width, options.height) > 8192)
                return false;
        } else if (arg == "--view" && hasValue) {
            options.view = argv[++i];
            if (options.view != "iso" && options.view != "top" && options.view != "front" &&
                options.view != "right")
                return false;
        } else if (arg == "--edges" && hasValue) {
            const std::string edges = argv[++i];
            if (edges != "feature" && edges != "mesh") return false;
            options.meshEdges = edges == "mesh";
        } else if (!arg.empty() && arg[0] != '-' && options.file.empty()) {
            options.file = arg;
        } else {
            return false;
        }
    }
    if (options.file.empty()) return false;
    if (options.picture.empty()) options.picture = fs::path(options.file).stem().string() + ".png";
    return true;
}

std::string LowerExtension(const std::string& path) {
    std::string ext = fs::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

const char* KindName(int kind) {
    static const char* const names[] = {"part cavity", "insert", "cooling", "mould", "heater"};
    return kind >= 0 && kind <= 4 ? names[kind] : "none";
}

// What the picture shows: the model's box (millimetres), its counts, the colour of each
// domain code drawn, and how to draw it.
struct Scene {
    double min[3] = {DBL_MAX, DBL_MAX, DBL_MAX};
    double max[3] = {-DBL_MAX, -DBL_MAX, -DBL_MAX};
    int objects = 0, faces = 0, edges = 0;
    std::map<int, uint32_t> domains;

    void Widen(double x, double y, double z) {
        const double p[3] = {x, y, z};
        for (int i = 0; i < 3; ++i)
            min[i] = std::min(min[i], p[i]), max[i] = std::max(max[i], p[i]);
    }
};

// The colour the model drawing gives a CAD object of this code: the data model's tables as
// palettes, part cavities in the cavity or runner table.
uint32_t CadObjectColour(int code, bool runner) {
    const uint32_t* cavities = runner ? m_runner_color : m_cavity_color;
    switch (GetDomainCorrespondIndex(code)) {
        case 0:
            return cavities[(std::abs(code) - 1) % 10];
        case 1:
            return m_inlay_color[(-100 - code) % 10];
        case 2:
            return m_cooling_color[(code / 2) % 5];
        case 3:
            return m_mold_color[(code / 2) % 5];
        case 4:
            return m_heater_color[(code % 200) % 5];
        default:
            return 0;
    }
}

// The CAD objects of the file, freed with their shapes' objects.
struct CadModel {
    IGES_GUI gui;
    CArray<CSurfaceData*> objects;
    ~CadModel() {
        for (int i = 0; i < objects.GetSize(); ++i) DeleteCsurfaceData(objects[i], true, true);
    }
};

// Reads the CAD file as `molvex surface` does: in the reader helper, no parameter file.
void LoadCad(const std::string& path, CadModel& model, CView* view, Scene& scene) {
    CadReaderScope reader{CadReaderLimits()};
    const CString file = CString::FromUtf8(path);
    const std::string ext = LowerExtension(path);
    double b[6] = {};
    int n[12] = {};
    double d[12] = {}, s[11] = {};
    int spare[2] = {};
    CArray<CSurfaceData*>& objects = model.objects;
    if (ext == ".step" || ext == ".stp") {
        model.gui.LoadSTEP(objects, file, b[0], b[1], b[2], b[3], b[4], b[5], view, false, false,
                           n[0], n[1], n[2], d[0], d[1], d[2], n[3], n[4], n[5], d[3], d[4], d[5],
                           n[6], n[7], n[8], d[6], d[7], d[8], n[9], n[10], n[11], d[9], d[10],
                           d[11]);
    } else {
        // IGES and BREP take the same arguments.
        const auto load = ext == ".brep" ? &IGES_GUI::LoadBREP : &IGES_GUI::LoadIGES;
        (model.gui.*load)(objects, file, b[0], b[1], b[2], b[3], b[4], b[5], view, false, false,
                          n[0], n[1], n[2], d[0], d[1], d[2], n[3], n[4], n[5], d[3], d[4], d[5],
                          n[6], n[7], n[8], d[6], d[7], d[8], n[9], n[10], n[11], d[9], d[10],
                          d[11], s[0], s[1], s[2], s[3], s[4], s[5], spare[0], s[6], s[7], s[8],
                          s[9], s[10], spare[1]);
    }
    if (!reader.Failure().empty())
        throw CommandError{path + ": the CAD reader failed (" + reader.Failure() + ")"};
    if (!model.gui.m_CadFileRead) throw CommandError{path + ": cannot read the CAD model"};
    if (objects.IsEmpty()) throw CommandError{path + ": holds no body to draw"};
    scene.Widen(b[0], b[2], b[4]);
    scene.Widen(b[1], b[3], b[5]);
    for (int i = 0; i < objects.GetSize(); ++i) {
        CSurfaceData* o = objects[i];
        ++scene.objects;
        scene.faces += model.gui.GetFaceNumber(objects, i, o->m_ShapeIndex);
        scene.edges += model.gui.GetEdgeNumber(objects, i, o->m_ShapeIndex);
        if (GetDomainCorrespondIndex(o->m_DomainCode) >= 0)
            scene.domains[o->m_DomainCode] = CadObjectColour(o->m_DomainCode, o->m_bRunner);
    }
}

// The solids of a PG3 file, freed at the end.
struct VolumeModel {
    CArray<CSolidDataNew*> solids;
    ~VolumeModel() {
        for (int i = 0; i < solids.GetSize(); ++i) DeleteSolidDataNew(solids[i], true);
    }
};

size_t CellCount(const CSolidDataNew* s) {
    auto size = [](const auto* cells) { return cells ? cells->size() : size_t{0}; };
    return size(s->m_TetrahedralDataVector) + size(s->m_PyramidDataVector) +
           size(s->m_PrismDataVector) + size(s->m_HexahedralDataVector);
}

// The first cell line the reader passed over (a type code it does not know), as "line N:
// unknown cell type code C"; empty when every cell line gave a cell. `table` holds the read's
// cell positions.
std::string PassedOverCell(const std::string& path, GHashTable* table, int positions) {
    int position = 1;
    while (position <= positions && g_hash_table_contains(table, GINT_TO_POINTER(position)))
        ++position;
    if (position > positions) return {};
    // The banner and the counts line come before the cell lines.
    std::ifstream in(path, std::ios::binary);
    std::string line;
    for (int k = 0; k < position + 2 && std::getline(in, line); ++k) {
    }
    long number = 0, code = 0;
    std::istringstream(line) >> number >> code;
    return "line " + std::to_string(position + 2) + ": unknown cell type code " +
           std::to_string(code) + " (5, 6, 7, 8 or 26)";
}

// The cell lines a PG3 file announces: the first three counts of its second line.
int AnnouncedCells(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    std::getline(in, line);
    std::getline(in, line);
    long part = 0, unused = 0, mould = 0, cooling = 0;
    std::istringstream(line) >> part >> unused >> mould >> cooling;
    return static_cast<int>(part + mould + cooling);
}

void LoadVolume(const std::string& path, VolumeModel& model, Scene& scene, size_t& cells) {
    CArray<int> groups;
    CSolidDataNewImplement reader;
    GHashTable* table = g_hash_table_new(g_direct_hash, g_direct_equal);
    const bool read = reader.ReadPG3File(CString::FromUtf8(path), model.solids, groups, table);
    // A cell of a code the reader does not know would be drawn as missing, unnoticed.
    const std::string passedOver = read ? PassedOverCell(path, table, AnnouncedCells(path)) : "";
    reader.ReleasePG3CellRecords(table);
    g_hash_table_destroy(table);
    if (!read) throw CommandError{path + ": cannot read the volume mesh (a malformed PG3 file)"};
    if (!passedOver.empty()) throw CommandError{path + ": " + passedOver};
    cells = 0;
    for (int i = 0; i < model.solids.GetSize(); ++i) {
        const CSolidDataNew* s = model.solids[i];
        cells += CellCount(s);
        if (s->m_VertexDataVector)
            for (const Vec3f& p : *s->m_VertexDataVector) scene.Widen(p.x, p.y, p.z);
        scene.domains[s->m_DomainCode] = m_DataSurfaceTool.GetDomainCorrespondColor(
            s->m_DomainCode, s->m_bRunner != 0, !s->IsHotRunner());
    }
    if (cells == 0) throw CommandError{path + ": holds no cells to draw"};
    scene.objects = model.solids.GetSize();
}

// An off-screen RGBA context of the picture's size, current while it lives.
class OffscreenContext {
public:
    OffscreenContext(int width, int height) : pixels_(static_cast<size_t>(width) * height * 4) {
        context_ = OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, nullptr);
        current_ = context_ != nullptr &&
                   OSMesaMakeCurrent(context_, pixels_.data(), GL_UNSIGNED_BYTE, width, height);
    }
    ~OffscreenContext() {
        if (current_) OSMesaMakeCurrent(nullptr, nullptr, GL_UNSIGNED_BYTE, 0, 0);
        if (context_) OSMesaDestroyContext(context_);
    }
    OffscreenContext(const OffscreenContext&) = delete;
    OffscreenContext& operator=(const OffscreenContext&) = delete;
    bool IsCurrent() const { return current_; }

private:
    std::vector<GLubyte> pixels_;
    OSMesaContext context_ = nullptr;
    bool current_ = false;
};

// Rows of the view rotation: the model directions that point right, up and towards the
// viewer. Iso shows the three axes at 120 degrees from each other, z up.
void ViewRotation(const std::string& name, double r[9]) {
    const double a = 1 / std::sqrt(2.0), b = 1 / std::sqrt(6.0), c = 1 / std::sqrt(3.0);
    const double iso[9] = {-a, a, 0, -b, -b, 2 * b, c, c, c};
    const double top[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const double front[9] = {1, 0, 0, 0, 0, 1, 0, -1, 0};
    const double right[9] = {0, 1, 0, 0, 0, 1, 1, 0, 0};
    const double* chosen = name == "top"     ? top
                           : name == "front" ? front
                           : name == "right" ? right
                                             : iso;
    std::copy(chosen, chosen + 9, r);
}

// Fills the view configuration as a host would for a picture of the scene's box with a 5 %
// margin, and sets the context's viewport and matrices from it.
void FitView(const Scene& scene, const DrawOptions& options, GLConfig& view) {
    ViewRotation(options.view, view.m_Rotation);
    const double s = m_AddInDisplayScale;
    double centre[3], half[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) centre[i] = (scene.min[i] + scene.max[i]) * 0.5 * s;
    const double* r = view.m_Rotation;
    for (int corner = 0; corner < 8; ++corner) {
        const double p[3] = {(corner & 1 ? scene.max[0] : scene.min[0]) * s - centre[0],
                             (corner & 2 ? scene.max[1] : scene.min[1]) * s - centre[1],
                             (corner & 4 ? scene.max[2] : scene.min[2]) * s - centre[2]};
        for (int row = 0; row < 3; ++row)
            half[row] = std::max(half[row], std::abs(r[3 * row] * p[0] + r[3 * row + 1] * p[1] +
                                                     r[3 * row + 2] * p[2]));
    }
    for (int row = 0; row < 3; ++row)
        view.m_Translation[row] =
            -(r[3 * row] * centre[0] + r[3 * row + 1] * centre[1] + r[3 * row + 2] * centre[2]);
    double hx = std::max(half[0], 1e-6), hy = std::max(half[1], 1e-6);
    const double aspect = static_cast<double>(options.width) / options.height;
    if (hx < hy * aspect)
        hx = hy * aspect;
    else
        hy = hx / aspect;
    hx *= 1.05, hy *= 1.05;
    const double depth = 2 * std::max({half[2], hx, hy}) + 1;
    view.m_ViewWidth = options.width, view.m_ViewHeight = options.height;
    view.m_Left = -hx, view.m_Right = hx, view.m_Bottom = -hy, view.m_Top = hy;
    view.m_Near = -depth, view.m_Far = depth;
    view.m_PixelLength = 2 * hx / options.width / s;

    glViewport(0, 0, options.width, options.height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(view.m_Left, view.m_Right, view.m_Bottom, view.m_Top, view.m_Near, view.m_Far);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    view.RotateAndTranslate();
    glGetIntegerv(GL_VIEWPORT, view.m_Viewport);
    glGetDoublev(GL_MODELVIEW_MATRIX, view.m_ModelView);
    glGetDoublev(GL_PROJECTION_MATRIX, view.m_Projection);
}

// One light from a fixed direction above, to the right of and in front of the view, two-sided,
// the current colour showing through the material. A light from the viewer would give the
// faces of the iso view's three axis directions one shade, and a box's ribs would vanish.
void SetUpLighting() {
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    const GLfloat aside[4] = {0.35f, 0.55f, 0.76f, 0};
    glLightfv(GL_LIGHT0, GL_POSITION, aside);
    glPopMatrix();
    const GLfloat ambient[4] = {0.35f, 0.35f, 0.35f, 1}, diffuse[4] = {0.65f, 0.65f, 0.65f, 1},
                  none[4] = {0, 0, 0, 1};
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    glLightfv(GL_LIGHT0, GL_SPECULAR, none);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    glEnable(GL_LIGHT0);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
    glEnable(GL_NORMALIZE);
}

// The faces of the solid's cells that no other cell shares, corners counter-clockwise seen
// from outside (the tables' order); a triangle's fourth corner is -1.
std::vector<std::array<int32_t, 4>> BoundaryFaces(const CSolidDataNew& solid) {
    std::map<std::array<int32_t, 4>, std::pair<int, std::array<int32_t, 4>>> faces;
    const auto add = [&](const int32_t* nodes, const int* row, int corners) {
        std::array<int32_t, 4> face{-1, -1, -1, -1};
        for (int k = 0; k < corners; ++k) face[size_t(k)] = nodes[row[k]];
        std::array<int32_t, 4> key = face;
        std::sort(key.begin(), key.begin() + corners);
        auto& entry = faces[key];
        ++entry.first;
        entry.second = face;
    };
    const auto addCells = [&](const auto* cells, const auto& table) {
        if (!cells) return;
        for (const auto& cell : *cells)
            for (const auto& row : table) {
                const int corners =
                    int(std::size(row)) == 4 && row[3] < 0 ? 3 : int(std::size(row));
                add(cell.GetNodeIndices(), row, corners);
            }
    };
    addCells(solid.m_TetrahedralDataVector, PG3Data::m_TETFaceIndex);
    addCells(solid.m_PyramidDataVector, PG3Data::m_PyramidFaceIndex);
    addCells(solid.m_PrismDataVector, PG3Data::m_PrisamFaceIndex);
    addCells(solid.m_HexahedralDataVector, PG3Data::m_HexFaceIndex);
    std::vector<std::array<int32_t, 4>> boundary;
    for (const auto& [key, entry] : faces)
        if (entry.first == 1) boundary.push_back(entry.second);
    return boundary;
}

// Draws in black the edges of the solid's boundary where it turns by more than 30 degrees (or
// ends): the feature lines a CAD drawing shows as its edges. With `all`, every edge of the
// boundary faces. Returns the count of edges drawn.
int DrawBoundaryEdges(const CSolidDataNew& solid, bool all) {
    if (!solid.m_VertexDataVector) return 0;
    const std::vector<Vec3f>& p = *solid.m_VertexDataVector;
    std::map<std::pair<int32_t, int32_t>, std::vector<Vec3f>> normals;
    for (const auto& face : BoundaryFaces(solid)) {
        const int corners = face[3] < 0 ? 3 : 4;
        Vec3f normal(0, 0, 0);  // Newell's normal
        for (int k = 0; k < corners; ++k) {
            const Vec3f& a = p[size_t(face[size_t(k)])];
            const Vec3f& b = p[size_t(face[size_t((k + 1) % corners)])];
            normal = normal + (a - b).cross(a + b) * 0.5;
        }
        normal.normalize();
        for (int k = 0; k < corners; ++k) {
            const int32_t a = face[size_t(k)], b = face[size_t((k + 1) % corners)];
            normals[std::minmax(a, b)].push_back(normal);
        }
    }
    const double kFeatureCosine = std::cos(30.0 * M_PI / 180.0);
    GLboolean lighting = glIsEnabled(GL_LIGHTING);
    glDisable(GL_LIGHTING);
    glColor3ub(0, 0, 0);
    glLineWidth(1.5f);
    glBegin(GL_LINES);
    int drawn = 0;
    for (const auto& [edge, around] : normals) {
        const bool feature = all || around.size() != 2 || around[0].dot(around[1]) < kFeatureCosine;
        if (!feature) continue;
        for (int32_t n : {edge.first, edge.second})
            glVertex3d(p[size_t(n)].x, p[size_t(n)].y, p[size_t(n)].z);
        ++drawn;
    }
    glEnd();
    if (lighting) glEnable(GL_LIGHTING);
    return drawn;
}

void SetColour(uint32_t word) {
    glColor3ub(static_cast<GLubyte>(word & 0xFF), static_cast<GLubyte>(word >> 8 & 0xFF),
               static_cast<GLubyte>(word >> 16 & 0xFF));
}

// The picture, top row first, three bytes a pixel.
std::vector<uint8_t> ReadPicture(int width, int height) {
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    GLint alignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    const size_t row = static_cast<size_t>(width) * 3;
    for (int y = 0; y < height / 2; ++y)
        std::swap_ranges(rgb.begin() + y * row, rgb.begin() + (y + 1) * row,
                         rgb.begin() + (height - 1 - y) * row);
    return rgb;
}

double CoveredPercent(const std::vector<uint8_t>& rgb) {
    size_t covered = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        covered += !(rgb[i] == 255 && rgb[i + 1] == 255 && rgb[i + 2] == 255);
    return rgb.empty() ? 0.0 : 100.0 * covered / (rgb.size() / 3);
}

int Run(const DrawOptions& options) {
    Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
    const std::string ext = LowerExtension(options.file);
    const bool cad =
        ext == ".step" || ext == ".stp" || ext == ".iges" || ext == ".igs" || ext == ".brep";
    if (!cad && ext != ".pg3")
        throw CommandError{options.file +
                           ": unknown file kind (step, stp, iges, igs, brep or pg3)"};
    if (fs::is_directory(options.file)) throw CommandError{options.file + ": is a folder"};
    // Before any open: a FIFO would block it, a device would never end.
    std::error_code missing;
    if (fs::exists(options.file, missing)) {
        const std::string kind = win::NotARegularFile(options.file);
        if (!kind.empty()) throw CommandError{options.file + ": " + kind};
    }
    if (std::FILE* probe = std::fopen(options.file.c_str(), "rb"))
        std::fclose(probe);
    else
        throw CommandError{options.file + ": cannot open the file"};
    std::error_code same;
    if (fs::equivalent(options.picture, options.file, same))
        throw CommandError{options.picture + ": the picture would replace the file it shows"};
    // The picture replaces only a file: never a device, a FIFO or a socket.
    const std::string blocked = win::NotReplaceable(options.picture);
    if (!blocked.empty()) throw CommandError{options.picture + ": " + blocked};

    // 1. The model.
    CTerminalView terminal(stderr, false);
    terminal.Install();
    Scene scene;
    CadModel cadModel;
    VolumeModel volumeModel;
    if (cad) {
        terminal.Hold();
        try {
            LoadCad(options.file, cadModel, &terminal, scene);
        } catch (const Standard_Failure& failure) {
            throw CommandError{options.file +
                               ": cannot read the CAD model: " + failure.GetMessageString()};
        }
        terminal.Release(true);
        std::fprintf(stderr, "%s: %d objects, %d faces, %d edges\n", options.file.c_str(),
                     scene.objects, scene.faces, scene.edges);
    } else {
        size_t cells = 0;
        LoadVolume(options.file, volumeModel, scene, cells);
        std::fprintf(stderr, "%s: %d solids, %zu cells\n", options.file.c_str(), scene.objects,
                     cells);
    }

    // 2. The picture.
    OffscreenContext context(options.width, options.height);
    if (!context.IsCurrent()) throw CommandError{"cannot make an off-screen picture"};
    std::fprintf(stderr, "drawing %d x %d\n", options.width, options.height);
    GLConfig view;
    FitView(scene, options, view);
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    SetUpLighting();
    if (cad) {
        cadModel.gui.Draw(cadModel.objects, view, 0, 0, 0, m_cavity_color, m_cavity_color[0],
                          m_inlay_color, m_inlay_color[0], m_cooling_color, m_cooling_color[0],
                          m_mold_color, m_mold_color[0], m_heater_color, m_heater_color[0], false,
                          false);
    } else {
        CSolidDataNewImplement tool;
        // The faces stand back a little so that the edges drawn on them stay in front.
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(1, 1);
        for (int i = 0; i < volumeModel.solids.GetSize(); ++i) {
            CSolidDataNew* solid = volumeModel.solids[i];
            // Mould solids carry no colours of their own: the current colour shows.
            SetColour(scene.domains[solid->m_DomainCode]);
            tool.DrawEachSolid(solid, false, 1);
            scene.faces += solid->m_TriangleCount + solid->m_QuadCount;
        }
        glDisable(GL_POLYGON_OFFSET_FILL);
        for (int i = 0; i < volumeModel.solids.GetSize(); ++i)
            scene.edges += DrawBoundaryEdges(*volumeModel.solids[i], options.meshEdges);
    }
    glFinish();
    const std::vector<uint8_t> rgb = ReadPicture(options.width, options.height);

    // 3. The file, and the summary.
    std::string error;
    if (!WritePngFile(options.picture, rgb, options.width, options.height, &error))
        throw CommandError{options.picture + ": " + error};
    std::printf("%s: %d x %d, %d objects, %d faces, %d edges; %.1f %% of the picture covered\n",
                options.picture.c_str(), options.width, options.height, scene.objects, scene.faces,
                scene.edges, CoveredPercent(rgb));
    for (const auto& [code, colour] : scene.domains)
        std::printf("domain %d (%s): colour %u %u %u\n", code,
                    KindName(GetDomainCorrespondIndex(code)), colour & 0xFF, colour >> 8 & 0xFF,
                    colour >> 16 & 0xFF);
    return 0;
}

}  // namespace

int RunDrawCommand(int argc, char** argv) {
    DrawOptions options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "%s", kDrawUsage);
        return 2;
    }
    try {
        return Run(options);
    } catch (const CommandError& error) {
        std::fprintf(stderr, "molvex draw: %s\n", error.message.c_str());
    } catch (const Standard_Failure& failure) {
        std::fprintf(stderr, "molvex draw: %s: %s\n", options.file.c_str(),
                     failure.GetMessageString());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "molvex draw: %s: %s\n", options.file.c_str(), error.what());
    }
    return 1;
}
