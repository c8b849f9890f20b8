#include "core/export/colorcheck.h"

#include "core/export/pairedwalk.h"

namespace kpx {

std::optional<QPoint> first_invalid_pixel(const Canvas &canvas)
{
    return walk_paired(canvas, [](int, int) {}, [](int) {});
}

PairedCheck paired_downgrade_check(const Canvas &canvas)
{
    PairedCheck check;
    check.invalidAt = walk_paired(
        canvas, [&](int u, int l) { check.downgrades += pair_cell(u, l, PairVariant::Paired).downgraded; },
        [](int) {});
    return check;
}

} // namespace kpx
