// The size tables that bring the model's local size assignments onto the host entities of
// one group id: per host body and for the whole coincident group, a size per face and per
// edge (metres, index = entity number - 1) and the smallest size. Built by
// COCCGeometry::BuildFcxEntitySizeTables; freed with FreeFcxEntitySizeTables.
#pragma once

#include <glib.h>

#include <cstdint>

struct FcxEntityCounts {
    int32_t FaceCount = 0;
    int32_t EdgeCount = 0;
};

/// One body's or group's sizes. The counts are the array lengths: a body's face (edge) count,
/// or its highest face (edge) number when larger, since numbers run over the whole group; a
/// group's last face number and last edge number after the face pass. The face and edge
/// tables map an entity number to its host entity (each holding one reference, released when
/// the table is destroyed).
struct FcxEntitySizeRecord {
    FcxEntityCounts* Counts = nullptr;
    double* FaceSizes = nullptr;  ///< Counts->FaceCount values; null when 0
    double* EdgeSizes = nullptr;  ///< Counts->EdgeCount values; null when 0
    GHashTable* FaceTable = nullptr;
    GHashTable* EdgeTable = nullptr;
};

/// The four outputs of BuildFcxEntitySizeTables: body number -> FcxEntitySizeRecord*, group id
/// + 1 -> FcxEntitySizeRecord*, body number -> heap double, group id + 1 -> heap double (the
/// smallest sizes, metres). Each is null until first used.
struct FcxEntitySizeTables {
    GHashTable* BodySizeRecordTable = nullptr;
    GHashTable* GroupSizeRecordTable = nullptr;
    GHashTable* BodySizeTable = nullptr;
    GHashTable* GroupSizeTable = nullptr;
};

/// Frees the records (counts, arrays, tables), the heap doubles and the four tables; every
/// pointer becomes null. Null tables are skipped.
void FreeFcxEntitySizeTables(GHashTable** bodyRecords, GHashTable** groupRecords,
                             GHashTable** bodySizes, GHashTable** groupSizes);
