#pragma once

#include <QList>
#include <array>
#include <span>

namespace quillora::signal_processing {

// Loudness of samples mapped from −40…0 dB to 0.3…0.6; silence is 0.3.
[[nodiscard]] float normalizedLoudness(std::span<const float> samples);
// Magnitudes of the first 512 bins of a forward complex FFT of the first 1024 samples (missing
// samples read as zero), scaled by 25 / 512.
[[nodiscard]] QList<float> magnitudeSpectrum(std::span<const float> samples);
// Eleven values climbing from near `previous` to `target`.
[[nodiscard]] std::array<float, 11> interpolatedSteps(float target, float previous);

} // namespace quillora::signal_processing
