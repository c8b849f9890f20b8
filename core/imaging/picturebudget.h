// SPDX-License-Identifier: MIT
// The limits every picture decoder keeps, shared by the loader and the metafile helper process.
#pragma once

namespace kpx {

// The most memory a decoded picture may take, whatever its header claims.
inline constexpr long long kPictureByteBudget = 64ll * 1024 * 1024;
// A metafile that takes longer than this to draw is given up.
inline constexpr int kMetafileTimeLimitMs = 5000;

} // namespace kpx
