// SPDX-License-Identifier: MIT
// S-CIELAB (Zhang and Wandell): how different two pictures look at a viewing distance. Both
// pictures go from linear light to three opponent channels (luminance, red-green,
// blue-yellow); each channel is blurred with its own sum of Gaussians, narrow for luminance,
// wide for colour, the way the eye resolves them; the blurred channels go back to XYZ, then
// CIELAB, and the difference is the mean CIEDE2000 over the picture.
#pragma once

#include "core/imaging/colorspace.h"

#include <QImage>
#include <array>
#include <span>
#include <vector>

namespace kpx {

// One Gaussian of a channel's kernel: weight * g(r), g(r) proportional to exp(-r^2 / spread^2)
// and summing to 1; the spread in degrees of visual angle.
struct SpreadGaussian {
    double weight;
    double spread;
};

struct OpponentChannel {
    std::array<double, 3> fromXyz;   // the channel as a combination of X, Y and Z
    std::span<const SpreadGaussian> kernel;
};

// O1 (luminance), O2 (red-green), O3 (blue-yellow).
const std::array<OpponentChannel, 3> &opponent_channels();
std::array<double, 3> opponent_of_xyz(const Xyz &c);
Xyz xyz_of_opponent(const std::array<double, 3> &o);

// The weights of a Gaussian of `spread` (in samples) at offsets -radius..radius, summing to 1,
// radius the offset where it falls under 1/1000 of its peak (at least 1).
std::vector<double> gaussian_taps(double spread);

// The measure against one original, which is filtered once. Pictures are upsampled `upsample`
// times (nearest) before filtering, so that a narrow kernel is sampled finely; beyond the
// picture's edges its edge pixels repeat. `pixelsPerDegree` counts the pictures' own pixels.
class ScielabMeasure {
public:
    ScielabMeasure(const QImage &original, double pixelsPerDegree, int upsample = 4);
    // The mean CIEDE2000 between the filtered original and the filtered `reproduction` (of
    // the same size); 0 for the original itself.
    double difference(const QImage &reproduction) const;

private:
    // One Gaussian along one axis: for every sample, the weight of each pixel of the line.
    struct Axis {
        int pixels = 0;
        std::vector<int> first, last;   // per sample, the pixels of nonzero weight
        std::vector<double> weight;     // samples x pixels
    };
    struct Pass {
        double weight;
        Axis x, y;
    };
    static Axis axis(int pixels, int upsample, double spread);
    std::vector<Lab> filtered(const QImage &picture) const;

    int m_width, m_height, m_upsample;
    std::array<std::vector<Pass>, 3> m_passes;   // per opponent channel
    std::vector<Lab> m_reference;
};

// The difference of two pictures of the same size at a viewing distance.
double scielab_difference(const QImage &original, const QImage &reproduction, double pixelsPerDegree,
                          int upsample = 4);

} // namespace kpx
