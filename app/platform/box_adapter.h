#pragma once
// A record adapter: writes one record type in the store's encoding under a
// fixed type number and reads it back. Register each adapter once with
// BoxStore before opening a box of its record type.
#include "platform/box_codec.h"

#include <QString>
#include <memory>
#include <optional>
#include <typeindex>

namespace kx {

// Where a record stands for grouped, ordered reads: a box can hand out the
// records of one group by `order` without decoding the others (the newest
// messages of one conversation, say).
struct BoxIndex {
    QString group;
    qint64 order = 0;
};

// One SEVERE line for a record of type `typeId` that was not stored.
void logWriteFailed(int typeId, const QString &error);

class BoxAdapterBase {
public:
    virtual ~BoxAdapterBase() = default;
    virtual int typeId() const = 0;
    virtual std::type_index recordType() const = 0;
};

template <typename T>
class BoxAdapter : public BoxAdapterBase {
public:
    std::type_index recordType() const final { return typeid(T); }

    // Throws on bytes it cannot read (JsonTypeError for a missing or mistyped
    // field, KxException for malformed bytes).
    virtual std::shared_ptr<T> read(BoxReader &reader) const = 0;
    // Throws when the record cannot be converted; the box then logs through
    // writeFailed and stores nothing. Records whose JSON writer refreshes the
    // record's own map take it as not const.
    virtual void write(BoxWriter &writer, T &record) const = 0;
    // Called when converting or storing `record` failed.
    virtual void writeFailed(const QString &error, T &) const { logWriteFailed(typeId(), error); }
    virtual std::optional<BoxIndex> index(const T &) const { return std::nullopt; }
};

// Plain values (texts, numbers, flags, lists, maps) of untyped boxes.
class PlainValueAdapter final : public BoxAdapter<Json> {
public:
    static constexpr int kTypeId = 0;
    int typeId() const override { return kTypeId; }
    std::shared_ptr<Json> read(BoxReader &reader) const override { return std::make_shared<Json>(reader.read()); }
    void write(BoxWriter &writer, Json &value) const override { writer.write(value); }
};

} // namespace kx
