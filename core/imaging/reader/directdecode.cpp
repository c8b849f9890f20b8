// SPDX-License-Identifier: MIT
#include "core/imaging/reader/directdecode.h"

#include "core/imaging/fit.h"
#include "core/imaging/picturebudget.h"
#include "core/imaging/reader/decodepicture.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>   // jpeglib.h needs FILE
#include <cstring>
#include <memory>
#include <vector>

#include <jpeglib.h>

namespace kpx {

namespace {

constexpr qint64 kReadBlock = 64 * 1024;

// ---------------------------------------------------------------------------------------------
// PNG

// The file, read in large blocks (libpng asks for a few bytes at a time: a chunk's length,
// its type, its data, its CRC).
struct PngInput {
    QIODevice *device = nullptr;
    std::vector<char> block = std::vector<char>(std::size_t(kReadBlock));
    std::size_t at = 0, size = 0;
};

void png_read_block(png_structp png, png_bytep out, png_size_t length)
{
    auto *in = static_cast<PngInput *>(png_get_io_ptr(png));
    while (length > 0) {
        if (in->at == in->size) {
            const qint64 n = in->device->read(in->block.data(), kReadBlock);
            if (n <= 0) png_error(png, "Read Error");
            in->at = 0;
            in->size = std::size_t(n);
        }
        const std::size_t n = std::min(length, in->size - in->at);
        std::memcpy(out, in->block.data() + in->at, n);
        in->at += n;
        out += n;
        length -= n;
    }
}

void png_silent(png_structp, png_const_charp) {}
[[noreturn]] void png_fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// How the rows of a PNG become 32-bit pixels, following the format Qt's reader decodes it to.
enum class PngRows {
    Table,      // one sample (index or grey level) a pixel, looked up in `table` (Indexed8, Mono, Grayscale8)
    Rgba8,      // 8-bit RGBA after libpng's expansions (RGB32 with a filler, ARGB32)
};

// Everything the reading needs, outside the stack frame libpng jumps back to.
struct PngJob {
    PngInput input;
    png_structp png = nullptr;
    png_infop info = nullptr;
    PngRows rows = PngRows::Rgba8;
    QRgb table[256] = {};
    bool alpha = false;
    png_uint_32 width = 0, height = 0;
    std::vector<png_byte> row;
    std::vector<QRgb> pixels;          // one converted row
    std::unique_ptr<AreaAverager> averager;
    QImage whole;
    bool setUp = false;

    ~PngJob() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }

    void convert_row()
    {
        const png_byte *r = row.data();
        QRgb *out = pixels.data();
        switch (rows) {
        case PngRows::Table:
            for (png_uint_32 x = 0; x < width; ++x) out[x] = table[r[x]];
            break;
        case PngRows::Rgba8:
            for (png_uint_32 x = 0; x < width; ++x, r += 4) out[x] = qRgba(r[0], r[1], r[2], r[3]);
            break;
        }
    }
};

// Reads the header and decides how the rows are converted; false when this decoder does not
// take the file. Only plain data on the stack: libpng may jump out of it.
bool png_set_up(PngJob &job)
{
    if (setjmp(png_jmpbuf(job.png))) return false;
    png_read_info(job.png, job.info);
    int depth = 0, type = 0, interlace = 0;
    png_get_IHDR(job.png, job.info, &job.width, &job.height, &depth, &type, &interlace, nullptr, nullptr);
    if (interlace != PNG_INTERLACE_NONE || job.width == 0 || job.height == 0) return false;
    png_bytep transAlpha = nullptr;
    int transCount = 0;
    png_color_16p transColor = nullptr;
    const bool trns = png_get_tRNS(job.png, job.info, &transAlpha, &transCount, &transColor) != 0;
    // 16-bit samples are left to Qt's reader, whose rounding to 8 bits these do not copy.
    if (depth == 16) return false;
    if (type == PNG_COLOR_TYPE_GRAY) {
        // Grayscale8 without transparency; otherwise a colour table of the levels (Mono for
        // one bit, white first), where the transparent level is transparent.
        job.rows = PngRows::Table;
        if (depth < 8) png_set_packing(job.png);
        const int levels = 1 << depth;
        for (int i = 0; i < levels; ++i) {
            const int c = i * 255 / (levels - 1);
            job.table[i] = qRgb(c, c, c);
        }
        if (trns && transColor) {
            const int g = transColor->gray;
            if (depth == 1) {
                if (g == 0) job.table[0] = qRgba(0, 0, 0, 0);
                else if (g == 1) job.table[1] = qRgba(255, 255, 255, 0);
                job.alpha = g == 0 || g == 1;
            } else {
                if (g < levels) job.table[g] = 0;
                job.alpha = g < levels;
            }
        }
    } else if (type == PNG_COLOR_TYPE_PALETTE) {
        png_colorp palette = nullptr;
        int colors = 0;
        if (!png_get_PLTE(job.png, job.info, &palette, &colors) || colors > 256) return false;
        if (depth < 8) png_set_packing(job.png);
        job.rows = PngRows::Table;
        int i = 0;
        if (trns && transAlpha)
            for (; i < transCount && i < colors; ++i) {
                job.table[i] = qRgba(palette[i].red, palette[i].green, palette[i].blue, transAlpha[i]);
                job.alpha = job.alpha || transAlpha[i] != 255;
            }
        for (; i < colors; ++i) job.table[i] = qRgb(palette[i].red, palette[i].green, palette[i].blue);
        // An index past the palette (a damaged file) is read as index 0, as Qt's reader reads it.
        for (int k = colors; k < 256; ++k) job.table[k] = job.table[0];
    } else {
        job.rows = PngRows::Rgba8;
        png_set_expand(job.png);
        if (type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(job.png);
        job.alpha = (type & PNG_COLOR_MASK_ALPHA) || trns;
        if (!job.alpha) png_set_filler(job.png, 0xff, PNG_FILLER_AFTER);
    }
    png_read_update_info(job.png, job.info);
    const std::size_t rowBytes = png_get_rowbytes(job.png, job.info);
    const std::size_t needed = job.rows == PngRows::Table ? job.width : job.width * 4;
    if (rowBytes != needed) return false;
    job.setUp = true;
    return true;
}

// Reads every row into the picture or the scaler, then the rest of the file (as Qt's reader
// does, so that a file damaged after its pixels fails the same way).
bool png_read_rows(PngJob &job)
{
    if (setjmp(png_jmpbuf(job.png))) return false;
    for (png_uint_32 y = 0; y < job.height; ++y) {
        png_read_row(job.png, job.row.data(), nullptr);
        if (job.averager) {
            if (!job.averager->wants(int(y))) continue;
            job.convert_row();
            job.averager->add_row(int(y), job.pixels.data());
        } else {
            job.convert_row();
            std::memcpy(job.whole.scanLine(int(y)), job.pixels.data(), job.width * sizeof(QRgb));
        }
    }
    png_read_end(job.png, nullptr);
    return true;
}

// ---------------------------------------------------------------------------------------------
// JPEG

struct JpegError : jpeg_error_mgr {
    std::jmp_buf jump;
};

void jpeg_fail(j_common_ptr info) { std::longjmp(static_cast<JpegError *>(info->err)->jump, 1); }
void jpeg_silent(j_common_ptr) {}

struct JpegInput : jpeg_source_mgr {
    QIODevice *device = nullptr;
    std::vector<JOCTET> block = std::vector<JOCTET>(std::size_t(kReadBlock));
};

void jpeg_init_source(j_decompress_ptr) {}
boolean jpeg_fill(j_decompress_ptr info)
{
    auto *in = static_cast<JpegInput *>(info->src);
    const qint64 n = in->device->read(reinterpret_cast<char *>(in->block.data()), kReadBlock);
    in->next_input_byte = in->block.data();
    if (n <= 0) {   // an end-of-image marker where the file ends, as libjpeg recommends
        in->block[0] = 0xFF;
        in->block[1] = JPEG_EOI;
        in->bytes_in_buffer = 2;
    } else {
        in->bytes_in_buffer = std::size_t(n);
    }
    return TRUE;
}
void jpeg_skip(j_decompress_ptr info, long count)
{
    auto *in = static_cast<JpegInput *>(info->src);
    if (count <= 0) return;
    while (count > long(in->bytes_in_buffer)) {
        count -= long(in->bytes_in_buffer);
        jpeg_fill(info);
    }
    in->next_input_byte += count;
    in->bytes_in_buffer -= std::size_t(count);
}
void jpeg_term_source(j_decompress_ptr) {}

struct JpegJob {
    jpeg_decompress_struct info{};
    JpegError error;
    JpegInput input;
    bool created = false;
    QImage image;                               // the whole picture, or
    std::unique_ptr<AreaAverager> averager;     // the rows scaled as they come
    std::vector<QRgb> pixels;                   // one converted row for it
    std::vector<JSAMPLE> row;
    ~JpegJob()
    {
        if (created) jpeg_destroy_decompress(&info);
    }
};

// The header, and the reduced size if one is wanted: libjpeg scales by n/8 as Qt's reader asks
// it to. False when this decoder does not take the file.
bool jpeg_set_up(JpegJob &job, ReducedSize wanted, QSize *decodedSize)
{
    if (setjmp(job.error.jump)) return false;
    if (jpeg_read_header(&job.info, TRUE) != JPEG_HEADER_OK) return false;
    const QSize size(int(job.info.image_width), int(job.info.image_height));
    const QSize scaled = wanted(size);
    if (scaled.isValid() && !scaled.isEmpty()) {
        const double f = std::min(double(size.width()) / scaled.width(), double(size.height()) / scaled.height());
        job.info.scale_num = unsigned(std::clamp(int(std::ceil(8 / f)), 1, 8));
        job.info.scale_denom = 8;
    }
    jpeg_calc_output_dimensions(&job.info);
    const QSize out(int(job.info.output_width), int(job.info.output_height));
    // Qt smooths a decode that came out larger than asked down to the size asked: not taken.
    if (scaled.isValid() && out != scaled) return false;
    if (job.info.output_components != 3 && job.info.output_components != 1) return false;
    if (job.info.out_color_space != JCS_RGB && job.info.out_color_space != JCS_GRAYSCALE) return false;
    *decodedSize = out;
    return true;
}

bool jpeg_read(JpegJob &job)
{
    if (setjmp(job.error.jump)) return false;
    jpeg_start_decompress(&job.info);
    const int components = job.info.output_components;
    while (job.info.output_scanline < job.info.output_height) {
        const int y = int(job.info.output_scanline);
        JSAMPROW r = job.row.data();
        if (jpeg_read_scanlines(&job.info, &r, 1) != 1) return false;
        if (job.averager && !job.averager->wants(y)) continue;
        QRgb *out = job.averager ? job.pixels.data() : reinterpret_cast<QRgb *>(job.image.scanLine(y));
        const JSAMPLE *in = job.row.data();
        if (components == 3)
            for (JDIMENSION x = 0; x < job.info.output_width; ++x, in += 3) out[x] = qRgb(in[0], in[1], in[2]);
        else
            for (JDIMENSION x = 0; x < job.info.output_width; ++x) out[x] = qRgb(in[x], in[x], in[x]);
        if (job.averager) job.averager->add_row(y, out);
    }
    jpeg_finish_decompress(&job.info);
    return true;
}

} // namespace

bool looks_like_png(const QByteArray &head) { return head.startsWith(QByteArrayLiteral("\x89PNG\r\n\x1a\n")); }
bool looks_like_jpeg(const QByteArray &head) { return head.startsWith(QByteArrayLiteral("\xFF\xD8\xFF")); }

std::optional<QImage> decode_png_direct(QIODevice &device, Placement placement)
{
    const qint64 start = device.pos();
    auto giveUp = [&]() -> std::optional<QImage> {
        device.seek(start);
        return std::nullopt;
    };
    PngJob job;
    job.input.device = &device;
    job.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, png_fail, png_silent);
    if (!job.png) return giveUp();
    job.info = png_create_info_struct(job.png);
    if (!job.info) return giveUp();
    png_set_read_fn(job.png, &job.input, png_read_block);
    if (!png_set_up(job)) return giveUp();
    const FitBox box = fit_box(job.width, job.height);
    const bool streamed = placement == Placement::FitToArea && box.scaled;
    const qint64 bytesPerPixel = 4;   // what Qt's reader allocates for the formats taken here
    if (streamed ? qint64(job.width) * job.height > kStreamedPngPixels
                 : qint64(job.width) * job.height * bytesPerPixel > kPictureByteBudget)
        return giveUp();
    job.row.resize(png_get_rowbytes(job.png, job.info));
    job.pixels.resize(job.width);
    if (streamed) {
        job.averager = std::make_unique<AreaAverager>(int(job.width), int(job.height), QSize(box.width, box.height), job.alpha);
    } else {
        job.whole = QImage(int(job.width), int(job.height), job.alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        if (job.whole.isNull()) return giveUp();
    }
    if (!png_read_rows(job)) return giveUp();
    if (streamed) return place_in_area(job.averager->result(), box);
    return placement == Placement::FitToArea ? fit_to_area(job.whole) : job.whole;
}

std::optional<QImage> decode_jpeg_direct(QIODevice &device, Placement placement, ReducedSize wanted)
{
    const qint64 start = device.pos();
    auto giveUp = [&]() -> std::optional<QImage> {
        device.seek(start);
        return std::nullopt;
    };
    JpegJob job;
    job.info.err = jpeg_std_error(&job.error);
    job.error.error_exit = jpeg_fail;
    job.error.output_message = jpeg_silent;
    job.error.emit_message = [](j_common_ptr, int) {};
    if (setjmp(job.error.jump)) return giveUp();
    jpeg_create_decompress(&job.info);
    job.created = true;
    job.input.device = &device;
    job.input.init_source = jpeg_init_source;
    job.input.fill_input_buffer = jpeg_fill;
    job.input.skip_input_data = jpeg_skip;
    job.input.resync_to_restart = jpeg_resync_to_restart;
    job.input.term_source = jpeg_term_source;
    job.input.bytes_in_buffer = 0;
    job.input.next_input_byte = nullptr;
    job.info.src = &job.input;
    QSize size;
    if (!jpeg_set_up(job, wanted, &size)) return giveUp();
    // The budget of the picture Qt's reader would decode, scaled while read or not.
    if (decoded_bytes(size.width(), size.height(), QImage::Format_RGB32) > kPictureByteBudget) return giveUp();
    const FitBox box = fit_box(size.width(), size.height());
    if (placement == Placement::FitToArea && box.scaled) {
        job.averager = std::make_unique<AreaAverager>(size.width(), size.height(), QSize(box.width, box.height), false);
        job.pixels.resize(std::size_t(size.width()));
    } else {
        job.image = QImage(size, QImage::Format_RGB32);
        if (job.image.isNull()) return giveUp();
    }
    job.row.resize(std::size_t(size.width()) * std::size_t(job.info.output_components));
    if (!jpeg_read(job)) return giveUp();
    return job.averager ? place_in_area(job.averager->result(), box) : job.image;
}

} // namespace kpx
