/*
 * Keeps an offset into a server-side list, moves it on only when a page arrives, and answers each
 * page with the cached objects behind the returned ids.
 */
#include "views/lists/object_pager.h"

#include "models/object_model.h"
#include "registry.h"
#include "services/object_service.h"

namespace kx {

NamedListPager::NamedListPager(ObjectListOption option)
    : m_option(std::move(option))
{}

QCoro::Task<ObjectPage> NamedListPager::next(int limit)
{
    ObjectListOption option = m_option;
    option.skip = m_offset == 0 ? std::nullopt : std::optional<qint64>(m_offset);
    option.limit = limit;
    const ObjectListPtr list = co_await Registry::instance().objects().serverGetObjectsOfList(option);
    ObjectPage page;
    if (!list) {
        page.failed = true;
        co_return page;
    }
    // The position counts what the server gave, cached or not.
    m_offset += list->objectIDs.size();
    // Judged by the ids, since uncached ones are left out of the page: 20 ids for a limit of 20
    // may give 17 objects and still not be the last page.
    page.last = list->objectIDs.size() < limit;
    for (const QString &id : list->objectIDs)
        if (auto object = Registry::instance().objects().get(id)) page.objects.append(object);
    co_return page;
}

} // namespace kx
