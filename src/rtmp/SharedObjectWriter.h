#pragma once

#include "rtmp/Limits.h"
#include "rtmp/Messages.h"
#include "rtmp/RawMessage.h"
#include "rtmp/SharedObjectReader.h"
#include "rtmp/amf/Value.h"
#include "rtmp/amf/Writer.h"

#include <cstddef>
#include <cstdint>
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
                         SharedObjectEventType type = SharedObjectEventType::Change);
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
    std::vector<std::uint8_t> out;
    std::size_t used = 0;
    amf::Writer valueWriter;
    std::string error;
};

} // namespace rtmp
