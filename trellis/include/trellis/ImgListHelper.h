// CImgListHelper: takes icons out of an image list and, when asked, keeps them until it is
// destroyed.
#pragma once

#include <vector>

#include "mfc/ImageList.h"

class CImgListHelper {
public:
    CImgListHelper() = default;
    /// Destroys every kept icon.
    ~CImgListHelper();
    CImgListHelper(const CImgListHelper&) = delete;
    CImgListHelper& operator=(const CImgListHelper&) = delete;

    /// The icon of image `index` (normal style); null for an index outside the list. With
    /// `keep` a non-null icon is also kept and destroyed with this object; without, the
    /// caller destroys it (DestroyIcon).
    HICON ExtractIconExW(CImageList& list, int index, bool keep);

private:
    std::vector<HICON> m_Icons;
};
