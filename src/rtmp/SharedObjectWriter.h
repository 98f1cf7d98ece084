#pragma once

#include "rtmp/Limits.h"
#include "rtmp/Messages.h"
#include "rtmp/RawMessage.h"
#include "rtmp/SharedObjectReader.h"
#include "rtmp/amf/Value.h"
#include "rtmp/amf/Writer.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rtmp {

// Writes a shared-object message body piece by piece: start() with the header, then one call
// per event. Slots whose values are scalars or strings are written straight into the body;
// any other value goes through amf::Writer. The bytes are those encodeSharedObject() makes of
// the same message, and the same values are refused.
//
// A write that fails (a key longer than 65535 bytes, a value the encoding cannot express)
// leaves the body as it was and returns false, with error() saying why. The buffer is kept
// across messages when the body is read through bytes(); take() hands it over. Events need a
// start() before them.
class SharedObjectWriter
{
public:
    explicit SharedObjectWriter(const Limits &limits = {});

    // Drops what was written and starts a body of type 16 (Amf3: values AMF3 behind 0x11) or
    // 19 (Amf0).
    bool start(AmfEncoding encoding, std::string_view name, std::uint32_t version, bool persistent);

    bool writeUse() { return writeEmpty(SharedObjectEventType::Use); }
    bool writeRelease() { return writeEmpty(SharedObjectEventType::Release); }
    bool writeClear() { return writeEmpty(SharedObjectEventType::Clear); }
    bool writeUseSuccess() { return writeEmpty(SharedObjectEventType::UseSuccess); }

    // A change, or with type RequestChange a request for one.
    bool writeChangeText(std::string_view key, std::string_view text,
                         SharedObjectEventType type = SharedObjectEventType::Change)
    {
        // Short slots of type 16, what a roster of participants is made of, are stored here
        // without a call; everything else, refusals included, out of line.
        if (fitsShortText(key, text, type)) {
            storeShortText(type, key, text);
            return true;
        }
        return writeChangeTextOutOfLine(key, text, type);
    }
    bool writeChangeNumber(std::string_view key, double number,
                           SharedObjectEventType type = SharedObjectEventType::Change);
    bool writeChangeInteger(std::string_view key, std::int32_t integer,
                            SharedObjectEventType type = SharedObjectEventType::Change);
    bool writeChangeBoolean(std::string_view key, bool boolean,
                            SharedObjectEventType type = SharedObjectEventType::Change);
    bool writeChangeNull(std::string_view key,
                         SharedObjectEventType type = SharedObjectEventType::Change);
    bool writeChangeUndefined(std::string_view key,
                              SharedObjectEventType type = SharedObjectEventType::Change);
    bool writeChange(std::string_view key, const amf::Value &value,
                     SharedObjectEventType type = SharedObjectEventType::Change);

    bool writeSuccess(std::string_view key)
    {
        return writeKey(SharedObjectEventType::Success, key);
    }
    bool writeRemove(std::string_view key) { return writeKey(SharedObjectEventType::Remove, key); }
    bool writeRequestRemove(std::string_view key)
    {
        return writeKey(SharedObjectEventType::RequestRemove, key);
    }
    bool writeStatus(std::string_view code, std::string_view level);
    bool writeSendMessage(std::string_view handler, std::span<const amf::Value> arguments);

    // Any event of the tree form, or one as a SharedObjectReader read it (relayed as it came:
    // inline values go the direct way).
    bool writeEvent(const SharedObjectEvent &event);
    bool writeEvent(const SharedObjectReader::Event &event);

    // The body so far.
    std::span<const std::uint8_t> bytes() const { return {out.data(), used}; }
    std::size_t size() const { return used; }
    AmfEncoding encoding() const { return amf3 ? AmfEncoding::Amf3 : AmfEncoding::Amf0; }
    // Why the last write that failed did so; start() clears it.
    const std::string &errorText() const { return error; }

    // Hands the body over as a message of type 16 or 19 (or as bytes); start() begins the next.
    RawMessage take();
    std::vector<std::uint8_t> takeBytes();

private:
    // Longest key and text of the inline form: the AMF3 length header stays one byte.
    static constexpr std::size_t ShortText = 63;
    static constexpr std::size_t ShortSlotBytes = 5 + 2 + ShortText + 3 + ShortText;

    bool fitsShortText(std::string_view key, std::string_view text,
                       SharedObjectEventType type) const
    {
        return shortTextReady && key.size() <= ShortText && text.size() <= ShortText &&
               std::uint8_t(std::uint8_t(type) -
                            std::uint8_t(SharedObjectEventType::RequestChange)) <= 1 &&
               out.size() - used >= ShortSlotBytes;
    }
    // Up to ShortText bytes in a few fixed-size moves, which may overlap but never pass n.
    static void copyShort(std::uint8_t *to, const char *from, std::size_t n)
    {
        if (n >= 16) {
            for (std::size_t i = 0; i + 16 < n; i += 16)
                std::memcpy(to + i, from + i, 16);
            std::memcpy(to + n - 16, from + n - 16, 16);
        } else if (n >= 8) {
            std::memcpy(to, from, 8);
            std::memcpy(to + n - 8, from + n - 8, 8);
        } else if (n >= 4) {
            std::memcpy(to, from, 4);
            std::memcpy(to + n - 4, from + n - 4, 4);
        } else if (n > 0) {
            to[0] = std::uint8_t(from[0]);
            to[n / 2] = std::uint8_t(from[n / 2]);
            to[n - 1] = std::uint8_t(from[n - 1]);
        }
    }
    void storeShortText(SharedObjectEventType type, std::string_view key, std::string_view text)
    {
        const std::size_t k = key.size();
        const std::size_t n = text.size();
        const std::size_t data = 2 + k + 3 + n;
        std::uint8_t *p = out.data() + used;
        p[0] = std::uint8_t(type);
        p[1] = 0;
        p[2] = 0;
        p[3] = 0;
        p[4] = std::uint8_t(data);
        p[5] = 0;
        p[6] = std::uint8_t(k);
        copyShort(p + 7, key.data(), k);
        p += 7 + k;
        p[0] = 0x11; // AMF3 follows
        p[1] = 0x06; // string
        p[2] = std::uint8_t((n << 1) | 1);
        copyShort(p + 3, text.data(), n);
        used += 5 + data;
    }
    bool writeChangeTextOutOfLine(std::string_view key, std::string_view text,
                                  SharedObjectEventType type);
    bool writeEmpty(SharedObjectEventType type);
    bool writeKey(SharedObjectEventType type, std::string_view key);
    bool checkChange(SharedObjectEventType type, std::string_view key);
    bool ready(SharedObjectEventType type);
    bool fail(const char *what, const std::string &why);
    // Room for count more bytes at the end of what is written.
    std::uint8_t *room(std::size_t count);
    // Event header and key, with space for valueBytes more; the caller fills those in.
    std::uint8_t *slot(SharedObjectEventType type, std::string_view key, std::size_t valueBytes);
    // Appends an event whose data the value writer holds.
    bool appendEvent(SharedObjectEventType type, const amf::Result<void> &written);

    Limits limits;
    bool amf3 = false;
    bool started = false;
    // Started in AMF3 with room in the string table for a value's text.
    bool shortTextReady = false;
    std::vector<std::uint8_t> out;
    std::size_t used = 0;
    amf::Writer valueWriter;
    std::string error;
};

} // namespace rtmp
