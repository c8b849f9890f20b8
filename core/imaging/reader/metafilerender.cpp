// SPDX-License-Identifier: MIT
#include "core/imaging/reader/metafilerender.h"

#include "core/imaging/fitgeometry.h"

#include <libwmf/api.h>
#include <libwmf/gd.h>
#include <libwmf/gd/gd.h>
#include <libwmf/ipa.h>

#include <algorithm>
#include <ctime>
#include <cstdint>

namespace kpx {

namespace {

struct Player {
    std::clock_t start = std::clock();   // processor time: a busy machine does not cut a drawing short
    int timeLimitMs = 0;
    void (*deviceBegin)(wmfAPI *) = nullptr;
    std::string png;   // the drawn page
    std::size_t pngLimit = 0;
    bool pngTooLarge = false;
};

// The device hands the finished page over as a PNG file; this way it also frees the page,
// which it would not do for a page handed over as an image.
int sink(void *context, char *buffer, int length)
{
    auto *player = static_cast<Player *>(context);
    if (length <= 0) return length;
    if (player->png.size() + std::size_t(length) > player->pngLimit) {
        player->pngTooLarge = true;
        return 0;
    }
    player->png.append(buffer, std::size_t(length));
    return length;
}

// Called by the player after every record: gives up on files that take too long.
int status(void *context, float)
{
    const auto *player = static_cast<Player *>(context);
    const double elapsedMs = double(std::clock() - player->start) * 1000.0 / CLOCKS_PER_SEC;
    return elapsedMs > player->timeLimitMs ? 1 : 0;
}

// The device starts with a white page; a metafile leaves what it does not draw untouched, so
// the page becomes transparent (white, for the edges of smoothed text) before drawing. The
// device keeps its page first in its private data; the page is only touched when it is the
// truecolour image of exactly the size asked for.
void begin(wmfAPI *api)
{
    auto *player = static_cast<Player *>(api->user_data);
    player->deviceBegin(api);
    if (api->err != wmf_E_None) return;
    const wmf_gd_t *device = WMF_GD_GetData(api);
    gdImagePtr page = device->gd_data ? *static_cast<gdImagePtr *>(device->gd_data) : nullptr;
    if (!page || !page->trueColor || !page->tpixels || page->sx != int(device->width)
        || page->sy != int(device->height))
        return;
    for (int y = 0; y < page->sy; ++y)
        if (page->tpixels[y]) std::fill(page->tpixels[y], page->tpixels[y] + page->sx, int(0x7FFFFFFF));
    page->saveAlphaFlag = 1;
}

MetafileStatus status_of(wmf_error_t error)
{
    switch (error) {
    case wmf_E_None: return MetafileStatus::Drawn;
    case wmf_E_InsMem: return MetafileStatus::NoMemory;
    case wmf_E_EOF: return MetafileStatus::CutShort;
    case wmf_E_UserExit: return MetafileStatus::TooSlow;
    default: return MetafileStatus::Damaged;
    }
}

} // namespace

MetafileResult render_metafile(const unsigned char *data, std::size_t size, long long pageBudget, int timeLimitMs,
                               bool fit)
{
    MetafileResult out;
    if (!metafile_header_sane(data, size)) return out;
    Player player;
    player.timeLimitMs = timeLimitMs;
    // A PNG of a page is at most a little larger than the page's own bytes.
    player.pngLimit = std::size_t(pageBudget) + std::size_t(pageBudget) / 8 + 65536;

    wmfAPI *api = nullptr;
    wmfAPI_Options options{};
    options.function = wmf_gd_function;
    const unsigned long flags = WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
    if (wmf_api_create(&api, flags, &options) != wmf_E_None) {
        if (api) wmf_api_destroy(api);
        out.status = MetafileStatus::CannotStart;
        return out;
    }
    api->user_data = &player;
    wmf_status_function(api, &player, status);
    auto *functions = static_cast<wmfFunctionReference *>(api->function_reference);
    player.deviceBegin = functions->device_begin;
    functions->device_begin = begin;
    wmf_gd_t *device = WMF_GD_GetData(api);
    if (!(device->flags & WMF_GD_SUPPORTS_PNG)) {
        wmf_api_destroy(api);
        out.status = MetafileStatus::CannotStart;
        return out;
    }
    device->type = wmf_gd_png;
    device->flags |= WMF_GD_OUTPUT_MEMORY | WMF_GD_OWN_BUFFER;
    device->sink.context = &player;
    device->sink.function = sink;

    // The reader never writes to the data it is given.
    wmf_error_t error = wmf_mem_open(api, const_cast<unsigned char *>(data), long(size));
    const bool opened = error == wmf_E_None;
    wmfD_Rect bbox{};
    unsigned int width = 0, height = 0;
    if (error == wmf_E_None) error = wmf_scan(api, 0, &bbox);
    if (error == wmf_E_None) error = wmf_display_size(api, &width, &height, 96, 96);
    out.status = status_of(error);
    out.width = width;
    out.height = height;
    const FitBox box = fit_box(width, height);
    const bool scaled = fit && box.scaled;
    if (scaled) {
        width = unsigned(box.width);
        height = unsigned(box.height);
    }
    if (error == wmf_E_None) {
        if (width == 0 || height == 0) {
            out.status = MetafileStatus::NoSize;
        } else if ((unsigned long long)width * height * 4 > (unsigned long long)pageBudget) {
            out.status = MetafileStatus::TooLarge;
        } else {
            // The whole drawing maps onto the page, at its own size or the fitted one.
            device->bbox = bbox;
            device->width = width;
            device->height = height;
            wmfD_Rect played = bbox;
            error = wmf_play(api, 0, &played);
            out.status = status_of(error);
            if (error == wmf_E_None && player.pngTooLarge) out.status = MetafileStatus::TooLarge;
            else if (error == wmf_E_None && player.png.empty()) out.status = MetafileStatus::DrawsNothing;
            else if (error == wmf_E_None) out.png = std::move(player.png);
            if (out.status == MetafileStatus::Drawn && scaled) out.status = MetafileStatus::DrawnScaled;
        }
    }
    if (opened) wmf_mem_close(api);
    wmf_api_destroy(api);
    return out;
}

} // namespace kpx
