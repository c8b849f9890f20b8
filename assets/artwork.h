// SPDX-License-Identifier: MIT
// The program's pictures, compiled in from assets.qrc (drawn by tools/mkart).
#pragma once

#include <QIcon>
#include <QString>

namespace kpx {

// Registers the compiled-in pictures. The resources live in a static library, so the
// program calls this once at start (before any ":/assets/..." path is used); repeating it
// does no harm.
void init_artwork();

inline constexpr int kSplashPictureCount = 5;   // index 0 full colour, 1-4 console colours

// ":/assets/splash_<index>.png", index 0..4.
QString splash_picture_path(int index);
// The 33 x 18 picture of the tool button with that word ("pixel", "draw", ...), up or down.
QString tool_picture_path(const QString &word, bool down);
// The window icon in 16, 32, 48 and 256 pixels.
QIcon program_icon();

inline const QString kMousePicture = QStringLiteral(":/assets/mouse.png");
inline const QString kSwitchOnPicture = QStringLiteral(":/assets/switch_on.png");
inline const QString kSwitchOffPicture = QStringLiteral(":/assets/switch_off.png");
inline const QString kNoticePicture = QStringLiteral(":/assets/notice.png");

} // namespace kpx
