#pragma once
// The store's byte encoding. A value (text, integer, float, bool, null, list,
// map) is one CBOR item; a record is whatever its adapter writes: one map value
// (map form), or one byte with the field count followed by, for each field,
// one byte with the field number and the field's value (numbered-field form).
#include "platform/json.h"

#include <QByteArray>
#include <QByteArrayView>
#include <map>
#include <optional>
#include <string_view>
#include <string>

namespace kx {

class BoxWriter {
public:
    void writeByte(quint8 b) { m_bytes.push_back(char(b)); }
    void write(const Json &value);
    // Numbered-field form: the count byte, then each (number, value) pair.
    void writeFields(const std::map<int, Json> &fields);

    QByteArray take() { return QByteArray::fromStdString(m_bytes); }
    std::string takeString() { return std::move(m_bytes); }

private:
    std::string m_bytes;
};

// Reads what BoxWriter wrote. Truncated or malformed bytes throw KxException.
class BoxReader {
public:
    explicit BoxReader(QByteArrayView bytes)
        : m_bytes(bytes)
    {}

    quint8 readByte();
    Json read();
    // Numbered-field form: every (number, value) pair, whatever their order.
    std::map<int, Json> readFields();
    bool atEnd() const { return m_pos >= m_bytes.size(); }

private:
    QByteArrayView m_bytes;
    qsizetype m_pos = 0;
};

// Picking fields of a numbered-field record. A required field that is missing
// or of another type throws JsonTypeError naming the field number.
namespace boxfield {
QString requireString(const std::map<int, Json> &fields, int number);
qint64 requireInt(const std::map<int, Json> &fields, int number);
const Json &requireList(const std::map<int, Json> &fields, int number);
// The value, or nullptr when the field is missing or null.
const Json *find(const std::map<int, Json> &fields, int number);
} // namespace boxfield

namespace boxcodec {
QByteArray encode(const Json &value);
Json decode(QByteArrayView bytes); // exactly one item; throws KxException
// The UTF-8 bytes of the text under `key` in the map that `bytes` hold, found
// without decoding the rest; nullopt when they hold no map, the map has no
// such key, or its value is not a text. Throws KxException on malformed bytes.
std::optional<QByteArrayView> mapText(QByteArrayView bytes, std::string_view key);
} // namespace boxcodec

} // namespace kx
