#include "corvane/DataModelGlobals.h"

#include "win/WinApi.h"

double m_AddInDisplayScale = 1.0;
CArray<uint32_t, uint32_t> m_next_run_to_delete;
bool m_is_vbo_use = false;
GHashTable* m_display_vbo_number_table = nullptr;
double G_TooClose_Tolerance = 1.0e-3;
bool m_VANTOR_AUTO_MESH = false;
bool m_IsVantorVersion = false;
int32_t m_bUseOldChannelMode = 0;

// Distinct, readable colours per kind: warm for parts, grey-blue for inserts and moulds, red
// for heaters, blue for cooling.
uint32_t m_cavity_color[10] = {0x0040A0F0, 0x0030C8F8, 0x0060D080, 0x00F0B040, 0x00B070E0,
                               0x004080FF, 0x0080E0E0, 0x00C0A0FF, 0x0070F0B0, 0x00A0C0C0};
uint32_t m_runner_color[10] = {0x000000E0, 0x002020C0, 0x004040D0, 0x000000A0, 0x003030F0,
                               0x001010B0, 0x005050E0, 0x002828D8, 0x000808C8, 0x004848B8};
uint32_t m_inlay_color[10] = {0x00B0B0B0, 0x00A0A8B8, 0x00C0B8A8, 0x0098A0A0, 0x00B8C0C8,
                              0x00A8A8A0, 0x00C8C8C0, 0x00909898, 0x00B0A8B0, 0x00A0B0A8};
uint32_t m_heater_color[5] = {0x002020FF, 0x000040E0, 0x004060FF, 0x000000C0, 0x003030D0};
uint32_t m_mold_color[5] = {0x00A09080, 0x00908070, 0x00B0A090, 0x00807060, 0x00C0B0A0};
uint32_t m_cooling_color[5] = {0x00FF8000, 0x00E0A000, 0x00FFB040, 0x00C06000, 0x00FFC080};
uint32_t m_cold_runner_color = 0x0000C0C0;

int GetDomainCorrespondIndex(int code) {
    if (code >= -99 && code <= -1) return 0;
    if (code >= -199 && code <= -100) return 1;
    if (code >= 201 && code <= 299) return 4;
    if (code >= 0) return code % 2 == 0 ? 3 : 2;
    return -1;
}

CString SHGetFolderPathEx_V(int folder) {
    wchar_t path[MAX_PATH];
    return SHGetFolderPathW(nullptr, folder, nullptr, 0, path) == S_OK ? CString(path) : CString();
}

CString SHGetFolderPathEx_Zask(int folder) {
    CString path = SHGetFolderPathEx_V(folder);
    if (!path.IsEmpty() && path[path.GetLength() - 1] != L'/' && path[path.GetLength() - 1] != L'\\')
        path += L'/';
    return path;
}
