#include "services/store_adapters.h"

#include "platform/box_store.h"

namespace kx {

using namespace boxfield;

std::shared_ptr<CachedImageEntity> CachedImageAdapter::read(BoxReader &reader) const
{
    const auto f = reader.readFields();
    return std::make_shared<CachedImageEntity>(
        CachedImageEntity{requireString(f, 0), requireString(f, 1), requireString(f, 2), requireInt(f, 3)});
}

void CachedImageAdapter::write(BoxWriter &writer, const CachedImageEntity &r) const
{
    writer.writeFields({{0, ss(r.imageUrl)}, {1, ss(r.localPath)}, {2, ss(r.description)}, {3, r.updatedAt}});
}

void registerStoreAdapters(BoxStore &store)
{
    store.registerAdapter(std::make_shared<CachedImageAdapter>());
}

} // namespace kx
