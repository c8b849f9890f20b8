// SPDX-License-Identifier: MIT
// Picture bytes, as a file from the user's disk, through the loader onto the canvas and out
// through every writer. The decoder is chosen from the content, as for a mislabelled file.
// Metafiles go to kpx-wmf, the reader's own process beside this one, as in the program: what
// libwmf does there ends as a message, and this process must survive whatever comes back.
#include "core/canvas/canvas.h"
#include "core/export/colorcheck.h"
#include "core/export/writers.h"
#include "core/imaging/pictureloader.h"

#include <QCoreApplication>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);   // image format plugins are found through it
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const kpx::LoadedPicture picture = kpx::load_picture_data(bytes);
    if (!picture.ok()) return 0;
    kpx::Canvas canvas;
    canvas.setBasePicture(picture.image);
    for (const auto &info : kpx::export_formats()) (void)kpx::write_export(info.format, canvas);
    (void)kpx::paired_downgrade_check(canvas);
    return 0;
}
