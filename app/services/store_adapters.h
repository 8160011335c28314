#pragma once
// The record adapters of the local store and their type numbers.
#include "platform/box_adapter.h"
#include "services/cached_image_entity.h"

namespace kx {

class BoxStore;

// Registers every adapter, in the order the store expects.
void registerStoreAdapters(BoxStore &store);

// An adapter whose failed writes log two SEVERE lines: the error, then the
// record's JSON with its secrets masked.
template <typename T>
class LoggedAdapter : public BoxAdapter<T> {
public:
    void writeFailed(const QString &error, const T &record) const override
    {
        boxlog::severe(errorLabel() + error);
        QString data;
        try {
            data = json::dump(boxlog::masked(logJson(record)));
        } catch (const std::exception &e) {
            data = QStringLiteral("(no JSON: %1)").arg(QString::fromUtf8(e.what()));
        }
        boxlog::severe(dataLabel() + data);
    }

protected:
    virtual QString errorLabel() const = 0;
    virtual QString dataLabel() const = 0;
    virtual Json logJson(const T &record) const = 0;
};

class CachedImageAdapter final : public LoggedAdapter<CachedImageEntity> {
public:
    static constexpr int kTypeId = 45;
    int typeId() const override { return kTypeId; }
    std::shared_ptr<CachedImageEntity> read(BoxReader &reader) const override;
    void write(BoxWriter &writer, const CachedImageEntity &record) const override;

protected:
    QString errorLabel() const override { return QStringLiteral(">>>>>>>> CachedImageAdapter.error: "); }
    QString dataLabel() const override { return QStringLiteral(">>>>>>>> CachedImageAdapter.data: "); }
    Json logJson(const CachedImageEntity &record) const override { return record.toJson(); }
};

} // namespace kx
