#pragma once
// Saves the account settings one request at a time. A change is made in
// memory at once; its whole-settings save is sent when every earlier save
// has its answer. The server's copy in an answer replaces the settings in
// memory, and the changes still waiting are made again on top of it, so an
// older answer never undoes a newer change.
#include <QCoroTask>
#include <QObject>
#include <deque>
#include <functional>

namespace kx {

class UserSetting;
struct APIResult;

class SettingsSaveQueue : public QObject {
    Q_OBJECT
public:
    using Change = std::function<void(UserSetting &)>;

    static SettingsSaveQueue &instance();
    // Tests: forgets the waiting saves (they answer a failure).
    static void reset();

    // `change` is made on the settings in memory now; the settings are sent
    // after the earlier saves. On a failure `undo` (when given) is made on
    // the settings in memory, before the later waiting changes again.
    QCoro::Task<APIResult> save(Change change, Change undo = {});
    // Saves waiting or in flight.
    int pending() const { return int(m_entries.size()); }

Q_SIGNALS:
    void advanced();

private:
    struct Entry {
        quint64 id;
        Change change;
    };
    bool isFirst(quint64 id) const;
    bool isWaiting(quint64 id) const;
    // The settings in memory with every change after the first made again.
    void replayLater(const Change &before);

    std::deque<Entry> m_entries;
    quint64 m_next = 1;
};

} // namespace kx
