// CMapStringToPtr: the class library's map from strings to untyped pointers. The map owns
// neither keys' referents nor the pointers.
#pragma once

#include <map>

#include "mfc/String.h"
#include "win/WinTypes.h"

class CMapStringToPtr {
public:
    /// Sets or replaces the value of `key`.
    void SetAt(const CString& key, void* value) { m_map[key] = value; }
    /// TRUE with the value when `key` is present; FALSE (value untouched) otherwise.
    BOOL Lookup(const CString& key, void*& value) const {
        const auto it = m_map.find(key);
        if (it == m_map.end()) return FALSE;
        value = it->second;
        return TRUE;
    }
    BOOL RemoveKey(const CString& key) { return m_map.erase(key) ? TRUE : FALSE; }
    void RemoveAll() { m_map.clear(); }
    int GetCount() const { return static_cast<int>(m_map.size()); }
    bool IsEmpty() const { return m_map.empty(); }

private:
    std::map<CString, void*> m_map;
};
