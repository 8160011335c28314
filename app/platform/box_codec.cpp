/*
 * Turns Json values into CBOR bytes and back, as single items or as numbered-field records.
 * BoxWriter appends to a string. BoxReader keeps a position and, for each value, has itemEnd
 * measure the item before it decodes just that slice. mapText uses the same measuring to step over
 * map entries and hand out one text undecoded. The boxfield functions then check the types of
 * fields that readFields collected.
 */
#include "platform/box_codec.h"

#include "platform/input_limits.h"
#include "platform/json_input.h"

namespace kx {
namespace {

[[noreturn]] void malformed(const char *what)
{
    throw KxException(QStringLiteral("box record malformed: %1").arg(QLatin1String(what)));
}

// Offset just past the CBOR item that starts at `pos`.
qsizetype itemEnd(QByteArrayView b, qsizetype pos, int depth)
{
    // Each nested item, a tagged one included, recurses one level deeper, so this limit bounds the
    // stack that stored bytes can use.
    if (depth > limits::kStoredJsonMaxDepth) malformed("nested too deeply");
    if (pos >= b.size()) malformed("truncated");
    const quint8 ib = quint8(b[pos++]);
    // The top three bits are the major type, the low five the length code. Byte 0x19 gives major 0
    // and info 25, so two argument bytes follow; 01 00 there make 256.
    const int major = ib >> 5;
    const int info = ib & 31;
    quint64 arg = 0;
    const bool indefinite = info == 31;
    if (info < 24) {
        arg = info;
    } else if (info <= 27) {
        const int n = 1 << (info - 24);
        if (b.size() - pos < n) malformed("truncated");
        for (int i = 0; i < n; ++i) arg = (arg << 8) | quint8(b[pos++]);
    } else if (!indefinite) {
        malformed("reserved length");
    }
    // Skips the entries of an indefinite-length item up to the 0xFF break and returns the offset
    // past it. Maps pass 2, so a break is accepted only where a key could start.
    auto untilBreak = [&](int itemsPerEntry) {
        while (true) {
            if (pos >= b.size()) malformed("truncated");
            if (quint8(b[pos]) == 0xFF) return pos + 1;
            for (int i = 0; i < itemsPerEntry; ++i) pos = itemEnd(b, pos, depth + 1);
        }
    };
    switch (major) {
    case 0:
    case 1:
        if (indefinite) malformed("indefinite integer");
        return pos;
    case 2:
    case 3:
        if (indefinite) return untilBreak(1);
        // Compared unsigned before the cast below, so a huge length is refused instead of becoming
        // a negative offset.
        if (arg > quint64(b.size() - pos)) malformed("truncated");
        return pos + qsizetype(arg);
    case 4:
    case 5: {
        const int per = major == 4 ? 1 : 2;
        if (indefinite) return untilBreak(per);
        // The count needs no check up front: each item takes at least one byte, so too large a
        // count ends in the truncated error. In 82 01 61 78 the two items end at offsets 2 and 4.
        for (quint64 i = 0; i < arg; ++i)
            for (int k = 0; k < per; ++k) pos = itemEnd(b, pos, depth + 1);
        return pos;
    }
    case 6: return itemEnd(b, pos, depth + 1);
    default: // 7: simple values and floats, whose bytes were read as the argument
        if (indefinite) malformed("unexpected break");
        return pos;
    }
}

Json decodeItem(QByteArrayView item) { return jsoninput::decodeCbor(item); }

} // namespace

namespace boxcodec {

QByteArray encode(const Json &value)
{
    BoxWriter w;
    w.write(value);
    return w.take();
}

Json decode(QByteArrayView bytes)
{
    BoxReader r(bytes);
    Json v = r.read();
    if (!r.atEnd()) malformed("trailing bytes");
    return v;
}

std::optional<QByteArrayView> mapText(QByteArrayView b, std::string_view key)
{
    // The head of a definite-length item: its major type, argument and where its content starts.
    auto head = [&](qsizetype pos, int &major, quint64 &arg) -> qsizetype {
        if (pos >= b.size()) malformed("truncated");
        const quint8 ib = quint8(b[pos++]);
        major = ib >> 5;
        const int info = ib & 31;
        if (info < 24) {
            arg = info;
            return pos;
        }
        if (info > 27) return -1; // indefinite or reserved: not taken apart here
        const int n = 1 << (info - 24);
        if (b.size() - pos < n) malformed("truncated");
        arg = 0;
        for (int i = 0; i < n; ++i) arg = (arg << 8) | quint8(b[pos++]);
        return pos;
    };
    int major = 0;
    quint64 count = 0;
    qsizetype pos = head(0, major, count);
    // An indefinite-length map ends here too, because head returns -1 for it.
    if (pos < 0 || major != 5) return std::nullopt;
    for (quint64 i = 0; i < count; ++i) {
        int keyMajor = 0;
        quint64 keyLength = 0;
        const qsizetype keyStart = head(pos, keyMajor, keyLength);
        // The length checks come first, so the key bytes are compared only once they are known to
        // lie inside b.
        const bool match = keyStart >= 0 && keyMajor == 3 && keyLength == key.size()
                           && keyLength <= quint64(b.size() - keyStart)
                           && QByteArrayView(b.data() + keyStart, qsizetype(keyLength))
                                  == QByteArrayView(key.data(), qsizetype(key.size()));
        // Measured again from the key's start, which also steps over keys that head does not take
        // apart.
        pos = itemEnd(b, pos, 0);
        if (match) {
            int valueMajor = 0;
            quint64 valueLength = 0;
            const qsizetype valueStart = head(pos, valueMajor, valueLength);
            if (valueStart < 0 || valueMajor != 3 || valueLength > quint64(b.size() - valueStart)) return std::nullopt;
            // The first matching key decides. The result is a view into b, so it is valid only as
            // long as those bytes are.
            return QByteArrayView(b.data() + valueStart, qsizetype(valueLength));
        }
        pos = itemEnd(b, pos, 0);
    }
    return std::nullopt;
}

} // namespace boxcodec

void BoxWriter::write(const Json &value) { Json::to_cbor(value, m_bytes); }

void BoxWriter::writeFields(const std::map<int, Json> &fields)
{
    // The count is a single byte. The fields {1: "a", 3: 5} become 02 01 61 61 03 05.
    if (fields.size() > 255) throw KxException(QStringLiteral("too many fields"));
    writeByte(quint8(fields.size()));
    for (const auto &[number, value] : fields) {
        if (number < 0 || number > 255) throw KxException(QStringLiteral("field number out of range"));
        writeByte(quint8(number));
        write(value);
    }
}

quint8 BoxReader::readByte()
{
    if (m_pos >= m_bytes.size()) malformed("truncated");
    return quint8(m_bytes[m_pos++]);
}

Json BoxReader::read()
{
    const qsizetype end = itemEnd(m_bytes, m_pos, 0);
    Json v = decodeItem(m_bytes.sliced(m_pos, end - m_pos));
    // Moved only after decoding succeeded, so a throw leaves the reader at the start of the item.
    m_pos = end;
    return v;
}

std::map<int, Json> BoxReader::readFields()
{
    std::map<int, Json> fields;
    const int count = readByte();
    for (int i = 0; i < count; ++i) {
        const int number = readByte();
        // A number that occurs twice keeps its last value.
        fields[number] = read();
    }
    return fields;
}

namespace boxfield {
namespace {
std::string fieldName(int number) { return "field " + std::to_string(number); }
} // namespace

const Json *find(const std::map<int, Json> &fields, int number)
{
    auto it = fields.find(number);
    if (it == fields.end() || it->second.is_null()) return nullptr;
    // Points into the map, so the caller must keep the map alive and the field in place.
    return &it->second;
}

QString requireString(const std::map<int, Json> &fields, int number)
{
    auto it = fields.find(number);
    if (it == fields.end() || !it->second.is_string())
        throw JsonTypeError(fieldName(number), "string", it == fields.end() ? Json() : it->second);
    return QString::fromStdString(it->second.get_ref<const std::string &>());
}

qint64 requireInt(const std::map<int, Json> &fields, int number)
{
    auto it = fields.find(number);
    // A float is refused even when it is whole, such as 5.0.
    if (it == fields.end() || !it->second.is_number_integer())
        throw JsonTypeError(fieldName(number), "int", it == fields.end() ? Json() : it->second);
    return it->second.get<qint64>();
}

const Json &requireList(const std::map<int, Json> &fields, int number)
{
    auto it = fields.find(number);
    if (it == fields.end() || !it->second.is_array())
        throw JsonTypeError(fieldName(number), "list", it == fields.end() ? Json() : it->second);
    return it->second;
}

} // namespace boxfield
} // namespace kx
