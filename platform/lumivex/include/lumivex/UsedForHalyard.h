// CUsedForHalyard: the view library's lookup of the host's main view.
#pragma once

#include "mfc/Wnd.h"

class CUsedForHalyard {
public:
    /// The registered main view (m_mainframwindows_view); null when there is none.
    static CView* GetMainwondows_View();
};
