/*
 * Converts between 16-bit samples in memory and RIFF/WAVE bytes. toWav() writes a fixed 44-byte
 * header and then the samples; fromWav() walks the chunks, takes the format from "fmt " and ends
 * at the first "data" chunk. Both directions work on the same three fields: sample rate, channel
 * count and the raw sample bytes.
 */
#include "chat/wav_audio.h"

#include <QtEndian>

namespace quillora {

namespace {

quint32 u32(const char *p)
{
    return qFromLittleEndian<quint32>(p);
}
quint16 u16(const char *p)
{
    return qFromLittleEndian<quint16>(p);
}

void put32(QByteArray &out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

void put16(QByteArray &out, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

} // namespace

QByteArray WavAudio::toWav() const
{
    QByteArray out;
    out.reserve(44 + pcm.size());
    out.append("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes, so it counts the other 36 header bytes plus
    // the samples.
    put32(out, quint32(36 + pcm.size()));
    out.append("WAVEfmt ", 8);
    put32(out, 16);
    put16(out, 1); // PCM
    put16(out, quint16(channels));
    put32(out, quint32(sampleRate));
    // Bytes per second: 16000 Hz mono gives 16000 * 1 * 2 = 32000.
    put32(out, quint32(sampleRate * channels * 2));
    put16(out, quint16(channels * 2));
    put16(out, 16);
    out.append("data", 4);
    put32(out, quint32(pcm.size()));
    out.append(pcm);
    return out;
}

std::optional<WavAudio> WavAudio::fromWav(const QByteArray &bytes)
{
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return std::nullopt;
    WavAudio audio;
    bool haveFormat = false;
    qsizetype at = 12;
    while (at + 8 <= bytes.size()) {
        const char *chunk = bytes.constData() + at;
        const qint64 size = u32(chunk + 4);
        const qsizetype body = at + 8;
        if (size > bytes.size() - body) {
            // A data chunk cut short, or one whose size was left open by a streaming writer:
            // take what is there.
            if (qstrncmp(chunk, "data", 4) != 0)
                return std::nullopt;
        }
        const qsizetype available = qsizetype(qMin<qint64>(size, bytes.size() - body));
        if (qstrncmp(chunk, "fmt ", 4) == 0) {
            if (available < 16)
                return std::nullopt;
            const char *f = bytes.constData() + body;
            const quint16 encoding = u16(f);
            audio.channels = u16(f + 2);
            audio.sampleRate = int(u32(f + 4));
            const quint16 bits = u16(f + 14);
            // 0xFFFE is the extensible header; its sub-format is PCM for plain 16-bit files.
            if ((encoding != 1 && encoding != 0xFFFE) || bits != 16 || audio.channels < 1
                || audio.channels > 8 || audio.sampleRate < 1000 || audio.sampleRate > 192000)
                return std::nullopt;
            haveFormat = true;
        } else if (qstrncmp(chunk, "data", 4) == 0) {
            // Samples cannot be cut into frames before the channel count is known, so "data" ahead
            // of "fmt " is refused.
            if (!haveFormat)
                return std::nullopt;
            // Drops an incomplete last frame: 4099 stereo bytes leave 3 over a multiple of 4, so
            // 4096 are kept.
            audio.pcm = bytes.mid(body, available - available % (2 * audio.channels));
            return audio;
        }
        // Chunks start at even offsets, so a 5-byte body advances by 6. Unknown chunks are passed
        // over here too.
        at = body + available + (available & 1);
    }
    return std::nullopt;
}

} // namespace quillora
