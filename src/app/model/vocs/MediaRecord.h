#pragma once

// moc of Qt 6.4 cannot parse the C++20 concepts that the AMF headers pull in.
#ifndef Q_MOC_RUN
#include "rtmp/amf/Value.h"
#endif

#include <QString>

#include <string_view>

// Read access to a record that came from the media server (an AMF object, or an ECMA array as
// AMF0 servers write them). Every accessor copes with a missing slot or a slot of the wrong
// type: the record is whatever the server sent, and nothing in it may be trusted.
class MediaRecord
{
public:
    MediaRecord() = default;
    explicit MediaRecord(rtmp::amf::Value value) : record(std::move(value)) {}

    const rtmp::amf::Value &value() const { return record; }
    // An object, or an array with named entries: something that has slots.
    bool isRecord() const { return isRecord(record); }
    static bool isRecord(const rtmp::amf::Value &value);

    // The slot, or a null Value when it is missing.
    const rtmp::amf::Value &slot(std::string_view key) const { return record.get(key); }
    // How many named slots the record holds: no count that the record claims can exceed it.
    std::size_t slotCount() const;
    // Present and neither null nor undefined.
    bool has(std::string_view key) const { return !record.get(key).isNullish(); }
    // The slot as text (numbers and Booleans written out); a null QString when it is missing,
    // none, or a compound value.
    QString text(std::string_view key) const { return toText(record.get(key)); }
    // A count that may arrive as a number or as its decimal text; 0 otherwise.
    qint64 wholeNumber(std::string_view key) const { return toWholeNumber(record.get(key)); }
    // The loose comparison with the Boolean true: true, the number 1 and the text "1".
    bool isLooseTrue(std::string_view key) const { return equalsLooseTrue(record.get(key)); }
    // Only the text "true".
    bool isTextTrue(std::string_view key) const { return equalsTextTrue(record.get(key)); }

    // The same readings of a value on its own.
    static QString toText(const rtmp::amf::Value &value);
    static qint64 toWholeNumber(const rtmp::amf::Value &value);
    static bool equalsLooseTrue(const rtmp::amf::Value &value);
    static bool equalsTextTrue(const rtmp::amf::Value &value);

    static QString fromStd(const std::string &text) { return QString::fromStdString(text); }
    static std::string toStd(const QString &text) { return text.toStdString(); }

private:
    rtmp::amf::Value record;
};
