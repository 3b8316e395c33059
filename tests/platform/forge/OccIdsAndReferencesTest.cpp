// Entity ids under keys, persistent references and the balance of references.
#include <unistd.h>

#include <BRepTools.hxx>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "OccFixtures.h"
#include "forge/ForgeDocExtension.h"
#include "forge/ForgeVertex.h"

using namespace forge_test;

namespace {

// Every body, face, edge and vertex of a document, as host objects.
std::vector<CComPtr<IDispatch>> AllEntities(IForgeDoc* doc) {
    std::vector<CComPtr<IDispatch>> all;
    for (const auto& body : Bodies(doc)) {
        all.emplace_back(body.p());
        for (const auto& f : Faces(body)) all.emplace_back(f.p());
        for (const auto& e : Edges(body)) all.emplace_back(e.p());
        for (const auto& v : Vertices(body)) all.emplace_back(v.p());
    }
    return all;
}

// The persistent reference of an entity, empty when the host gives none.
std::vector<BYTE> ReferenceOf(IForgeDocExtension* extension, IDispatch* entity) {
    LONG size = 0;
    if (extension->GetPersistReferenceSize(entity, &size) != S_OK) return {};
    std::vector<BYTE> bytes(size_t(size), 0);
    if (extension->GetPersistReference(entity, size, bytes.data()) != S_OK) return {};
    return bytes;
}

// The identity (IUnknown) pointer of an object.
IUnknown* Identity(IUnknown* object) {
    void* out = nullptr;
    object->QueryInterface(IUnknown::kIid, &out);
    static_cast<IUnknown*>(out)->Release();
    return static_cast<IUnknown*>(out);
}

}  // namespace

TEST(OccEntityIds, StoredPerKeyAndZeroWhenUnset) {
    auto doc = OpenDocument(MakeAll());
    const auto bodies = Bodies(doc);
    const auto face = Faces(bodies[1])[2];
    const auto edge = Edges(bodies[0])[5];
    const auto vertex = Vertices(bodies[2])[3];
    LONG id = -1;
    VARIANT_BOOL set = VARIANT_TRUE;
    EXPECT_EQ(face->GetEntityId(1001, FORGE_ID_STORED, &id, &set), S_OK);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(set, VARIANT_FALSE);

    bodies[1]->SetEntityId(1001, 2);
    face->SetEntityId(1001, 7);
    edge->SetEntityId(1001, 8);
    vertex->SetEntityId(1001, 9);
    vertex->SetEntityId(1002, 90);
    struct {
        LONG key, body, face, edge, vertex;
    } expected[] = {{1001, 2, 7, 8, 9}, {1002, 0, 0, 0, 90}, {5, 0, 0, 0, 0}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.key);
        bodies[1]->GetEntityId(e.key, FORGE_ID_STORED, &id, nullptr);
        EXPECT_EQ(id, e.body);
        face->GetEntityId(e.key, FORGE_ID_STORED, &id, nullptr);
        EXPECT_EQ(id, e.face);
        edge->GetEntityId(e.key, FORGE_ID_STORED, &id, nullptr);
        EXPECT_EQ(id, e.edge);
        vertex->GetEntityId(e.key, FORGE_ID_STORED, &id, nullptr);
        EXPECT_EQ(id, e.vertex);
    }
    // Other faces and the same face reached again carry what was stored on them.
    Faces(bodies[1])[1]->GetEntityId(1001, FORGE_ID_STORED, &id, nullptr);
    EXPECT_EQ(id, 0);
    Faces(bodies[1])[2]->GetEntityId(1001, FORGE_ID_STORED, &id, &set);
    EXPECT_EQ(id, 7);
    EXPECT_EQ(set, VARIANT_TRUE);
    // 0 removes; other `which` values are refused.
    face->SetEntityId(1001, 0);
    face->GetEntityId(1001, FORGE_ID_STORED, &id, &set);
    EXPECT_EQ(set, VARIANT_FALSE);
    EXPECT_EQ(face->GetEntityId(1001, 2, &id, nullptr), E_INVALIDARG);
}

TEST(OccPersistReferences, RoundTripInTheDocumentAndInAReopenedOne) {
    // Written to a BREP file and read twice: the references of one document name the
    // corresponding entities of the other.
    char path[] = "/tmp/forge_refsXXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    const std::string file = std::string(path) + ".brep";
    std::rename(path, file.c_str());
    ASSERT_TRUE(BRepTools::Write(MakeAll(), file.c_str()));
    std::string error;
    CComPtr<CForgeDocument> a, b;
    a.Attach(LoadOccForgeDocument(file, {}, &error));
    b.Attach(LoadOccForgeDocument(file, {}, &error));
    std::remove(file.c_str());
    ASSERT_TRUE(a && b) << error;

    const auto inA = AllEntities(a), inB = AllEntities(b);
    ASSERT_EQ(inA.size(), inB.size());
    for (size_t i = 0; i < inA.size(); ++i) {
        const std::vector<BYTE> bytes = ReferenceOf(a, inA[i]);
        ASSERT_FALSE(bytes.empty());
        EXPECT_EQ(ReferenceOf(b, inB[i]), bytes);
        for (CForgeDocument* doc : {a.p(), b.p()}) {
            CComPtr<IDispatch> found;
            LONG code = -1;
            ASSERT_EQ(
                doc->GetObjectByPersistReference(LONG(bytes.size()), bytes.data(), &code, &found),
                S_OK);
            EXPECT_EQ(code, FORGE_PERSIST_OK);
            EXPECT_EQ(Identity(found), Identity(doc == a.p() ? inA[i] : inB[i]));
        }
    }
}

TEST(OccPersistReferences, BadBytesAndForeignObjects) {
    auto doc = OpenDocument(MakeBox());
    auto other = OpenDocument(MakeBox());
    const auto face = Faces(Bodies(doc)[0])[0];
    std::vector<BYTE> bytes = ReferenceOf(doc, face);
    ASSERT_EQ(bytes.size(), 12u);

    CComPtr<IDispatch> found;
    LONG code = -1;
    // A face number beyond the body's faces: well formed, not found.
    std::vector<BYTE> missing = bytes;
    missing[8] = 99;
    EXPECT_EQ(doc->GetObjectByPersistReference(12, missing.data(), &code, &found), S_FALSE);
    EXPECT_EQ(code, FORGE_PERSIST_NOT_FOUND);
    EXPECT_FALSE(found);
    // Wrong header, wrong size, nothing at all.
    std::vector<BYTE> bad = bytes;
    bad[0] = 'X';
    EXPECT_EQ(doc->GetObjectByPersistReference(12, bad.data(), &code, &found), S_FALSE);
    EXPECT_EQ(code, FORGE_PERSIST_MALFORMED);
    EXPECT_EQ(doc->GetObjectByPersistReference(11, bytes.data(), &code, &found), S_FALSE);
    EXPECT_EQ(code, FORGE_PERSIST_MALFORMED);
    EXPECT_EQ(doc->GetObjectByPersistReference(0, nullptr, &code, &found), S_FALSE);
    // An entity of another document, or no entity, has no reference here.
    LONG size = 0;
    EXPECT_EQ(doc->GetPersistReferenceSize(Faces(Bodies(other)[0])[0], &size), E_INVALIDARG);
    EXPECT_EQ(doc->GetPersistReferenceSize(nullptr, &size), E_INVALIDARG);
    EXPECT_EQ(doc->GetPersistReference(face, 5, bytes.data()), E_INVALIDARG);
}

TEST(OccDocument, ReferencesBalance) {
    CComPtr<CForgeDocument> doc;
    doc.Attach(CreateOccForgeDocument(MakeAll()));
    ASSERT_EQ(doc->ReferenceCount(), 1u);
    {
        // Entities, enumerators and surfaces all hold the document while they are held.
        const auto all = AllEntities(doc);
        EXPECT_GT(doc->ReferenceCount(), all.size());
        CComPtr<IForgeEnumFaces> faces;
        Bodies(doc)[0]->EnumFaces(&faces);
        CComPtr<IForgeFace> face;
        faces->Next(1, &face, nullptr);
        CComPtr<IForgeSurface> surface;
        face->GetSurface(&surface);
        CComPtr<IForgeBody> body;
        face->GetBody(&body);
    }
    EXPECT_EQ(doc->ReferenceCount(), 1u);
}

// A held entity keeps its document, and references taken and dropped on many threads at once,
// on one shared face and on faces of their own, balance.
TEST(OccDocument, EntitiesHoldTheirDocumentAcrossThreads) {
    CComPtr<IForgeFace> kept;
    {
        CComPtr<CForgeDocument> doc;
        doc.Attach(CreateOccForgeDocument(MakeAll()));
        const auto faces = Faces(Bodies(doc)[0]);
        ASSERT_GE(faces.size(), 4u);
        std::vector<std::thread> team;
        for (size_t t = 0; t < 4; ++t)
            team.emplace_back([&faces, t] {
                for (int i = 0; i < 20000; ++i) {
                    CComPtr<IForgeFace> shared = faces[0];
                    CComPtr<IForgeFace> own = faces[t];
                }
            });
        for (auto& thread : team) thread.join();
        kept = faces[1];
        EXPECT_EQ(doc->ReferenceCount(), 1u + faces.size());
    }
    double bounds[4] = {};
    EXPECT_EQ(kept->GetUVBounds(bounds), S_OK);
    EXPECT_LT(bounds[0], bounds[1]);
}

TEST(OccDocument, RefusesWhatItCannotOpen) {
    std::string error;
    EXPECT_EQ(CreateOccForgeDocument(TopoDS_Shape(), {}, &error), nullptr);
    EXPECT_FALSE(error.empty());
    OccForgeOptions bad;
    bad.metresPerUnit = 0;
    EXPECT_EQ(CreateOccForgeDocument(MakeBox(), bad, &error), nullptr);
    EXPECT_EQ(LoadOccForgeDocument("/nonexistent/part.step", {}, &error), nullptr);
    EXPECT_NE(error.find("part.step"), std::string::npos);
    EXPECT_EQ(LoadOccForgeDocument("/tmp/part.txt", {}, &error), nullptr);
    EXPECT_NE(error.find("not a STEP"), std::string::npos);
}

TEST(OccDocument, UnitFactorScalesEveryAnswer) {
    // The same box in metres (factor 1) answers 1000 times the millimetre document's values.
    OccForgeOptions metres;
    metres.metresPerUnit = 1.0;
    auto mm = OpenDocument(MakeBox());
    auto m = OpenDocument(MakeBox(), metres);
    double a[3], b[3];
    Vertices(Bodies(mm)[0])[0]->GetPoint(a);
    Vertices(Bodies(m)[0])[0]->GetPoint(b);
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(Near(b[k], 1000 * a[k]));
}
