#pragma once

#include <QByteArray>
#include <optional>

namespace quillora {

// 16-bit PCM in a RIFF/WAVE container: what the speech service answers with and what voice
// input records.
struct WavAudio
{
    int sampleRate = 0;
    int channels = 0;
    QByteArray pcm; // signed 16-bit little-endian samples, interleaved

    [[nodiscard]] QByteArray toWav() const;
    // Reads a 16-bit PCM WAVE file; anything else (other encodings, truncated data) gives none.
    [[nodiscard]] static std::optional<WavAudio> fromWav(const QByteArray &bytes);
};

} // namespace quillora
