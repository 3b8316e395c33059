#include "mfc/ImageList.h"

HICON CreateIconFromPixels(int width, int height, const uint32_t* pixels) {
    if (width < 1 || height < 1 || !pixels) return nullptr;
    auto* icon = new HICON__;
    icon->width = width;
    icon->height = height;
    icon->pixels.assign(pixels, pixels + static_cast<size_t>(width) * height);
    return icon;
}

BOOL DestroyIcon(HICON icon) {
    if (!icon) return FALSE;
    delete icon;
    return TRUE;
}

BOOL CImageList::Create(int cx, int cy, UINT, int, int) {
    if (cx < 1 || cy < 1) return FALSE;
    m_cx = cx;
    m_cy = cy;
    m_created = true;
    m_images.clear();
    return TRUE;
}

int CImageList::Add(HICON icon) {
    if (!m_created || !icon || icon->width < 1 || icon->height < 1) return -1;
    std::vector<uint32_t> image(static_cast<size_t>(m_cx) * m_cy);
    for (int r = 0; r < m_cy; ++r)
        for (int c = 0; c < m_cx; ++c)
            image[static_cast<size_t>(r) * m_cx + c] =
                icon->pixels[static_cast<size_t>(r * icon->height / m_cy) * icon->width +
                             c * icon->width / m_cx];
    m_images.push_back(std::move(image));
    return static_cast<int>(m_images.size()) - 1;
}

HICON CImageList::ExtractIcon(int index) const {
    if (index < 0 || index >= GetImageCount()) return nullptr;
    return CreateIconFromPixels(m_cx, m_cy, m_images[static_cast<size_t>(index)].data());
}

BOOL CImageList::DeleteImageList() {
    if (!m_created) return FALSE;
    m_images.clear();
    m_created = false;
    return TRUE;
}
