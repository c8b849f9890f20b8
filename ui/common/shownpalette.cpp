// SPDX-License-Identifier: MIT
#include "ui/common/shownpalette.h"

namespace kpx {

// Keeps one palette choice for the whole process and emits changed() only on a real change.
ShownPalette &ShownPalette::instance()
{
    static ShownPalette palette;
    return palette;
}

void ShownPalette::set(DisplayPaletteId id)
{
    if (id == m_id) return;
    m_id = id;
    emit changed();
}

} // namespace kpx
