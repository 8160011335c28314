#include "views/lists/object_list_model.h"
#include "spawn.h"

#include "models/object_model.h"
#include "providers/ws/change_bus.h"
#include "root_zone.h"
#include "registry.h"
#include "views/lists/object_pager.h"

#include <QPointer>
#include <algorithm>

namespace kx {
namespace {

struct Fetched {
    ObjectPage page;
    bool threw = false;
};

QCoro::Task<Fetched> fetch(std::shared_ptr<ObjectPager> pager, int limit)
{
    Fetched out;
    try {
        out.page = co_await pager->next(limit);
    } catch (...) {
        RootZone::report(std::current_exception());
        out.threw = true;
    }
    co_return out;
}

} // namespace

ObjectListModel::ObjectListModel(std::unique_ptr<ObjectPager> pager, int pageSize, QObject *parent)
    : QAbstractListModel(parent)
    , m_pager(std::move(pager))
    , m_pageSize(std::clamp(pageSize, 1, kMaxPageSize))
{
    connect(&Registry::instance().bus(), &ChangeBus::objectChanged, this,
            [this](const std::shared_ptr<ObjectModel> &object) { updateObject(object); });
    connect(&Registry::instance().bus(), &ChangeBus::avatarChanged, this, [this](const ChangeValue &value) {
        if (const auto *object = std::get_if<std::shared_ptr<ObjectModel>>(&value)) updateObject(*object);
    });
}

ObjectListModel::~ObjectListModel() = default;

int ObjectListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : shownCount(); }

QVariant ObjectListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.model() != this || index.row() >= shownCount()) return {};
    const ObjectModel &object = *shownRow(index.row());
    if (role == ObjectIdRole) return object.objectID;
    return rowData(object, role);
}

bool ObjectListModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && m_pager && !m_fetching && !m_failed && !m_complete;
}

void ObjectListModel::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent)) return;
    setFetching(true);
    spawn([](QPointer<ObjectListModel> self, std::shared_ptr<ObjectPager> pager, int limit) -> QCoro::Task<> {
        const Fetched fetched = co_await fetch(std::move(pager), limit);
        if (!self) co_return;
        if (fetched.threw || fetched.page.failed) {
            self->m_failed = true;
        } else {
            self->m_complete = fetched.page.last;
            self->appendPage(fetched.page.objects);
        }
        self->setFetching(false);
    }(this, m_pager, m_pageSize));
}

void ObjectListModel::retry()
{
    if (!m_failed) return;
    m_failed = false;
}

void ObjectListModel::reindex() const
{
    if (!m_indexStale) return;
    m_rowOf.clear();
    m_rowOf.reserve(shownCount());
    for (int i = 0; i < shownCount(); ++i) m_rowOf.insert(shownRow(i)->objectID, i);
    m_indexStale = false;
}

void ObjectListModel::setObjects(const QList<std::shared_ptr<ObjectModel>> &objects)
{
    // The same rows again (a holder showing its list after each change):
    // only instances the cache replaced are told.
    const bool sameRows =
        objects.size() == qsizetype(m_rows.size())
        && std::equal(objects.begin(), objects.end(), m_rows.begin(),
                      [](const auto &o, const auto &row) { return o && o->objectID == row->objectID; });
    if (sameRows) {
        for (int i = 0; i < int(m_rows.size()); ++i)
            if (m_rows[size_t(i)] != objects[i]) {
                m_rows[size_t(i)] = objects[i];
                Q_EMIT dataChanged(index(i), index(i));
            }
        return;
    }
    if (m_rows.empty()) {
        appendPage(objects);
        return;
    }
    // Which wanted ids are rows already, asked of the index before any row
    // goes: a row that stays is a wanted one, so the answer holds throughout.
    reindex();
    const QHash<QString, int> had = m_rowOf;
    std::vector<bool> kept(m_rows.size(), false);
    QSet<QString> fresh;
    QList<std::shared_ptr<ObjectModel>> wanted;
    wanted.reserve(objects.size());
    for (const auto &o : objects) {
        if (!o) continue;
        if (const auto it = had.constFind(o->objectID); it != had.cend()) {
            if (kept[size_t(*it)]) continue;
            kept[size_t(*it)] = true;
        } else {
            if (fresh.contains(o->objectID)) continue;
            fresh.insert(o->objectID);
        }
        wanted.append(o);
    }
    // Rows that go, as runs from the front: the rows kept close up behind a
    // gap the views do not see, so no run moves every row after it.
    const int total = int(m_rows.size());
    int to = 0;
    for (int from = 0; from < total;) {
        if (kept[size_t(from)]) {
            if (to != from) m_rows[size_t(to)] = std::move(m_rows[size_t(from)]);
            m_gapAt = ++to;
            ++from;
            continue;
        }
        int last = from;
        while (last + 1 < total && !kept[size_t(last + 1)]) ++last;
        beginRemoveRows({}, to, to + last - from);
        for (int r = from; r <= last; ++r) m_rows[size_t(r)].reset();
        m_gapAt = to;
        m_gapSize += last - from + 1;
        m_indexStale = true;
        endRemoveRows();
        from = last + 1;
    }
    m_rows.resize(size_t(to));
    m_gapAt = m_gapSize = 0;
    // The rows before `i` are the wanted ones in order; the index is rebuilt
    // only when asked, not after each step.
    for (int i = 0; i < int(wanted.size()); ++i) {
        const auto &want = wanted[i];
        if (i < int(m_rows.size()) && m_rows[size_t(i)]->objectID == want->objectID) {
            if (m_rows[size_t(i)] != want) {
                m_rows[size_t(i)] = want;
                Q_EMIT dataChanged(index(i), index(i));
            }
            continue;
        }
        if (!fresh.contains(want->objectID)) {
            // A row further down comes up to here.
            int from = i + 1;
            while (m_rows[size_t(from)]->objectID != want->objectID) ++from;
            beginMoveRows({}, from, from, {}, i);
            auto moved = std::move(m_rows[size_t(from)]);
            m_rows.erase(m_rows.begin() + from);
            m_rows.insert(m_rows.begin() + i, want);
            m_indexStale = true;
            endMoveRows();
            if (moved != want) Q_EMIT dataChanged(index(i), index(i));
            continue;
        }
        // New rows in a run go in together.
        int last = i;
        while (last + 1 < int(wanted.size()) && fresh.contains(wanted[last + 1]->objectID)) ++last;
        beginInsertRows({}, i, last);
        m_rows.insert(m_rows.begin() + i, wanted.begin() + i, wanted.begin() + last + 1);
        m_indexStale = true;
        endInsertRows();
        i = last;
    }
}

std::shared_ptr<ObjectModel> ObjectListModel::objectAt(int row) const
{
    return row >= 0 && row < shownCount() ? shownRow(row) : nullptr;
}

int ObjectListModel::rowOf(const QString &objectID) const
{
    reindex();
    return m_rowOf.value(objectID, -1);
}

void ObjectListModel::setFetching(bool fetching)
{
    if (m_fetching == fetching) return;
    m_fetching = fetching;
    Q_EMIT fetchingChanged(fetching);
}

void ObjectListModel::appendPage(const QList<std::shared_ptr<ObjectModel>> &objects)
{
    // A list that moved on the server between pages may repeat an object:
    // it keeps its first row. The id index takes the new rows as it dedupes
    // them; no one reads it before the rows are in.
    reindex();
    const int first = int(m_rows.size());
    m_rowOf.reserve(first + objects.size());
    std::vector<std::shared_ptr<ObjectModel>> fresh;
    fresh.reserve(size_t(objects.size()));
    for (const auto &object : objects) {
        if (!object || m_rowOf.contains(object->objectID)) continue;
        m_rowOf.insert(object->objectID, first + int(fresh.size()));
        fresh.push_back(object);
    }
    if (fresh.empty()) return;
    beginInsertRows({}, first, first + int(fresh.size()) - 1);
    m_rows.insert(m_rows.end(), std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()));
    endInsertRows();
}

void ObjectListModel::updateObject(const std::shared_ptr<ObjectModel> &object)
{
    if (!object) return;
    const int row = rowOf(object->objectID);
    if (row < 0) return;
    // The cache's instance from now on, should it have replaced ours.
    m_rows[size_t(row < m_gapAt ? row : row + m_gapSize)] = object;
    const QModelIndex changed = index(row);
    Q_EMIT dataChanged(changed, changed);
}

} // namespace kx
