// SPDX-License-Identifier: MIT
// The limits every picture decoder keeps, shared by the loader and its reader process.
#pragma once

namespace kpx {

// The most memory a decoded picture may take, whatever its header claims: counted in the bytes
// the decoder allocates for it (8 a pixel for a 16-bit PNG), and for the picture handed back.
inline constexpr long long kPictureByteBudget = 64ll * 1024 * 1024;
// A metafile that takes longer than this to draw is given up (inside the reader's two seconds
// of processor time, so that the user hears why).
inline constexpr int kMetafileTimeLimitMs = 1500;

} // namespace kpx
