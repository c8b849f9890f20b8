// SPDX-License-Identifier: MIT
// Picture bytes, as a file from the user's disk, through the decoders of kpx-read (run here,
// in-process and instrumented, without the reader's process walls) onto the canvas and out
// through every writer. The decoder is chosen from the content, as for a mislabelled file.
#include "core/canvas/canvas.h"
#include "core/export/colorcheck.h"
#include "core/export/writers.h"
#include "core/imaging/reader/decodepicture.h"

#include <QBuffer>

#include <QGuiApplication>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);   // image plugins and the fonts of SVG text
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    const kpx::LoadedPicture picture = kpx::decode_picture(buffer, {}, kpx::Placement::NaturalSize);
    if (!picture.ok()) return 0;
    kpx::Canvas canvas;
    canvas.setBasePicture(picture.image);
    for (const auto &info : kpx::export_formats()) (void)kpx::write_export(info.format, canvas);
    (void)kpx::paired_downgrade_check(canvas);
    return 0;
}
