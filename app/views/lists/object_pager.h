#pragma once
// Where an object list's rows come from, one page at a time.
#include "models/object_list.h"

#include <QCoroTask>
#include <QList>
#include <memory>

namespace kx {

class ObjectModel;

struct ObjectPage {
    QList<std::shared_ptr<ObjectModel>> objects;
    bool last = false;   // nothing follows
    bool failed = false; // the source did not answer; the position stays
};

class ObjectPager {
public:
    virtual ~ObjectPager() = default;
    // The next page of at most `limit` objects; a failed page leaves the
    // position where it was, so asking again repeats it.
    virtual QCoro::Task<ObjectPage> next(int limit) = 0;
};

// A named list of the object cache paged from the server: each page is
// stored by the cache (a first page starts the stored list anew) and answered
// with the cached objects.
class NamedListPager : public ObjectPager {
public:
    // `option` names the list and its order; skip and limit are the pager's.
    explicit NamedListPager(ObjectListOption option);
    QCoro::Task<ObjectPage> next(int limit) override;

private:
    ObjectListOption m_option;
    qint64 m_offset = 0;
};

} // namespace kx
