// The data model's process-wide settings, colour tables, display bookkeeping and folder
// look-ups.
#pragma once

#include <glib.h>

#include <cstdint>

#include "mfc/Array.h"
#include "mfc/String.h"

/// Factor from model coordinates to the view (and from coordinates handed in as arrays).
extern double m_AddInDisplayScale;
/// Display lists that the view deletes at its next drawing pass.
extern CArray<uint32_t, uint32_t> m_next_run_to_delete;

/// \name Buffer objects
extern bool m_is_vbo_use;
/// Keys are the ids of live buffers; null until the first buffer.
extern GHashTable* m_display_vbo_number_table;

/// Node-merge tolerance in millimetres (0.001 mm = 1 micrometre): two nodes closer than this
/// are one node, and a mesh edge ending closer than this to a face touches it. Read by the
/// surface checks, never written by them.
extern double G_TooClose_Tolerance;

/// \name Switches
extern bool m_VANTOR_AUTO_MESH;   ///< never ask about a meshing-parameter file
extern bool m_IsVantorVersion;    ///< the edition switch
extern int32_t m_bUseOldChannelMode;

/// \name Colour tables: 0x00BBGGRR words (red in the lowest byte)
extern uint32_t m_cavity_color[10];
extern uint32_t m_runner_color[10];
extern uint32_t m_inlay_color[10];
extern uint32_t m_heater_color[5];
extern uint32_t m_mold_color[5];
extern uint32_t m_cooling_color[5];
extern uint32_t m_cold_runner_color;

/// Kind of a domain code: 0 part cavity (-99..-1), 1 insert (-199..-100), 4 heater (201..299),
/// 3 mould block (even from 0), 2 cooling channel (odd from 1), -1 none.
int GetDomainCorrespondIndex(int code);

/// \name Special folders
/// The folder with a trailing separator; empty when it cannot be found. Only 35 (common
/// application data) is known.
CString SHGetFolderPathEx_Zask(int folder);
/// The same folder without a trailing separator.
CString SHGetFolderPathEx_V(int folder);
