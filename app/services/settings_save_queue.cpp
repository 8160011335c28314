/*
 * Keeps the changes in a queue whose front entry is the one save allowed to send. The others sleep
 * on advanced() and look for their id when woken: at the front they send, gone from the queue they
 * answer a failure.
 */
#include "services/settings_save_queue.h"

#include "models/data.h"
#include "models/user_setting.h"
#include "providers/api/api_result.h"
#include "providers/api/general_api.h"

#include <QCoroSignal>
#include <algorithm>

namespace kx {

SettingsSaveQueue &SettingsSaveQueue::instance()
{
    static SettingsSaveQueue queue;
    return queue;
}

void SettingsSaveQueue::reset()
{
    SettingsSaveQueue &queue = instance();
    queue.m_entries.clear();
    Q_EMIT queue.advanced();
}

bool SettingsSaveQueue::isFirst(quint64 id) const { return !m_entries.empty() && m_entries.front().id == id; }

bool SettingsSaveQueue::isWaiting(quint64 id) const
{
    return std::any_of(m_entries.begin(), m_entries.end(), [id](const Entry &e) { return e.id == id; });
}

// Changes a copy and then publishes it. Index 0 is the save just answered, so this must run before
// it is popped: with A, B, C queued and A failed, A's undo is made, then B and C again.
void SettingsSaveQueue::replayLater(const Change &before)
{
    const auto &current = Data::userSettings();
    auto next = std::make_shared<UserSetting>(current ? *current : UserSetting());
    if (before) before(*next);
    for (std::size_t i = 1; i < m_entries.size(); ++i)
        if (m_entries[i].change) m_entries[i].change(*next);
    Data::setUserSettings(next);
}

QCoro::Task<APIResult> SettingsSaveQueue::save(Change change, Change undo)
{
    const quint64 id = m_next++;
    {
        const auto &current = Data::userSettings();
        auto changed = std::make_shared<UserSetting>(current ? *current : UserSetting());
        if (change) change(*changed);
        Data::setUserSettings(changed);
    }
    m_entries.push_back({id, std::move(change)});
    while (!isFirst(id)) {
        if (!isWaiting(id)) co_return APIResult::failure(QStringLiteral("The settings were not saved"));
        co_await qCoro(this, &SettingsSaveQueue::advanced);
    }
    const auto &settings = Data::userSettings();
    // Taken at sending time, so it also carries changes still waiting behind this one.
    const QString text = settings ? settings->toString() : UserSetting().toString();
    APIResult result = co_await GeneralAPI::instance().saveUserSettingsRequest(text);
    // The queue may now hold newer saves, and popping would remove one of theirs.
    if (!isFirst(id)) co_return result; // forgotten meanwhile (reset)
    if (result.success)
        replayLater({});
    else
        replayLater(undo);
    // Popped before the signal, or the next save would wake, find itself not first and sleep on.
    m_entries.pop_front();
    Q_EMIT advanced();
    co_return result;
}

} // namespace kx
