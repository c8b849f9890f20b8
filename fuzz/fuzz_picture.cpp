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

namespace {

// A placeable metafile key, or a plain metafile header (type 1 or 2, nine words). libwmf can
// spend many seconds inside one record (a bitmap it reads pixel by pixel); in kpx-read that is
// ended by the decoding child's processor-time limit, which a run in this process does not
// have, so metafiles are left to the reader's own tests (tst_pictureloader).
bool is_metafile(const std::uint8_t *data, std::size_t size)
{
    if (size >= 4 && data[0] == 0xD7 && data[1] == 0xCD && data[2] == 0xC6 && data[3] == 0x9A) return true;
    return size >= 4 && (data[0] == 1 || data[0] == 2) && data[1] == 0 && data[2] == 9 && data[3] == 0;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);   // image plugins and the fonts of SVG text
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (is_metafile(data, size)) return 0;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    const kpx::LoadedPicture picture = kpx::decode_picture(buffer, {}, kpx::Placement::NaturalSize);
    if (!picture.ok()) return 0;
    kpx::Canvas canvas;
    canvas.setBasePicture(picture.value());
    for (const auto &info : kpx::export_formats()) (void)kpx::write_export(info.format, canvas);
    (void)kpx::paired_downgrade_check(canvas);
    return 0;
}
