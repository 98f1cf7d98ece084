#pragma once

#include "media/FfmpegPointers.h"
#include "media/FlvAudioTag.h"

#include <QByteArray>

#include <cstdint>

namespace media {

// Decodes the sound of a played stream from its FLV tag bodies (Nellymoser at any of its rates,
// Speex, AAC with its sequence header, MP3) into interleaved signed 16-bit samples of one output
// format. Other formats and broken data are counted and skipped.
class AudioDecoder
{
public:
    static constexpr int maxChannels = 8;

    AudioDecoder() = default;
    ~AudioDecoder();
    AudioDecoder(const AudioDecoder &) = delete;
    AudioDecoder &operator=(const AudioDecoder &) = delete;

    void setOutputFormat(int sampleRate, int channels);
    int outputSampleRate() const { return outRate; }
    int outputChannels() const { return outChannels; }

    QByteArray decode(const QByteArray &tagBody);
    void reset();

    std::uint64_t decodedPackets() const { return decoded; }
    std::uint64_t skippedTags() const { return skipped; }

private:
    bool openDecoder(const FlvAudioTag &tag, const QByteArray &extradata);
    QByteArray resample(const AVFrame *frame);

    CodecContextPtr context;
    PacketPtr packet;
    FramePtr frame;
    SwrPtr resampler;
    // What the open decoder and resampler were made for.
    int openFormat = -1;
    int openRate = 0;
    int openChannels = 0;
    QByteArray aacConfiguration;
    int swrInRate = 0;
    int swrInChannels = 0;
    int swrInFormat = -1;
    int outRate = 44100;
    int outChannels = 2;
    std::uint64_t decoded = 0;
    std::uint64_t skipped = 0;
};

} // namespace media
