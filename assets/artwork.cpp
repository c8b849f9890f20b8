// SPDX-License-Identifier: MIT
#include "assets/artwork.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void register_assets() { Q_INIT_RESOURCE(assets); }

namespace kpx {

void init_artwork()
{
    register_assets();
}

QString splash_picture_path(int index)
{
    // Checked only in builds with assertions on; elsewhere a bad index yields a path with no
    // picture behind it.
    Q_ASSERT(index >= 0 && index < kSplashPictureCount);
    return QStringLiteral(":/assets/splash_%1.png").arg(index);
}

QString tool_picture_path(const QString &word, bool down)
{
    // "draw" with down true gives ":/assets/tool_draw_down.png".
    return QStringLiteral(":/assets/tool_%1_%2.png").arg(word, down ? QStringLiteral("down") : QStringLiteral("up"));
}

QIcon program_icon()
{
    QIcon icon;
    // Each file is added with its size so that QIcon can choose the best match for a request.
    for (int size : {16, 32, 48, 256})
        icon.addFile(QStringLiteral(":/assets/icon_%1.png").arg(size), QSize(size, size));
    return icon;
}

} // namespace kpx
