/*
 * Reduces samples to a bounded loudness and a magnitude spectrum, and fills in steps between two
 * values by repeated halving. The functions share no state; the spectrum needs the Numerics module
 * and is all zeros when the module or its FFT fails.
 */
#include "ui/signal_processing.h"

#include "ui/numerics.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace quillora::signal_processing {

float normalizedLoudness(std::span<const float> samples)
{
    float sum = 0;
    for (const float s : samples)
        sum += s * s;
    const float ms = samples.empty() ? 0.0f : sum / float(samples.size());
    const float dB = 10.0f * std::log10(ms);
    // At 0 dB this is 40 / 133.33333 + 0.3 = 0.6, at −20 dB 0.45 and at −40 dB 0.3.
    const float x = ((dB + 160.0f) + (-120.0f)) / 133.33333f + 0.3f;
    // Silence and empty input give a logarithm of minus infinity and land here; the negated test
    // also catches NaN.
    if (!(x >= 0.3f))
        return 0.3f;
    return std::min(0.6f, x);
}

QList<float> magnitudeSpectrum(std::span<const float> samples)
{
    constexpr size_t n = 1024;
    std::vector<double> data(2 * n, 0.0); // interleaved real, imaginary
    for (size_t i = 0; i < std::min(n, samples.size()); ++i)
        data[2 * i] = samples[i];
    Numerics *numerics = Numerics::shared();
    if (!numerics || !numerics->fft(data.data(), n))
        return QList<float>(n / 2, 0.0f);
    QList<float> magnitudes;
    magnitudes.reserve(n / 2);
    // Real input makes the upper half of the bins mirror the lower, so only the first 512 are
    // kept.
    for (size_t i = 0; i < n / 2; ++i)
        magnitudes.append(float(std::hypot(data[2 * i], data[2 * i + 1])) * 0.048828125f);
    return magnitudes;
}

// The list runs from b's side to a. For a = 1 and b = 0 it is 0.0625, 0.125, 0.25, 0.3125,
// 0.40625, 0.5, 0.625, 0.75, 0.75, 1, 1.
std::array<float, 11> interpolatedSteps(float a, float b)
{
    const float m = (a + b) / 2;
    const float q2 = (m + b) / 2;
    const float q1 = (q2 + b) / 2;
    const float h = (a + m) / 2;
    const float v3 = (m + q1) / 2;
    return {(q1 + b) / 2, q1, q2, v3, (v3 + m) / 2, m, (h + m) / 2, h, h, (a + a) / 2, a};
}

} // namespace quillora::signal_processing
