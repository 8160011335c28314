#include "views/screens/chat/conversation_watch.h"

#include "models/data.h"
#include "providers/api/general_api.h"
#include "spawn.h"

namespace kx {
namespace {

ConversationWatch *&watchSlot()
{
    static ConversationWatch *watch = nullptr;
    return watch;
}

QCoro::Task<> startWatch(QString id) { co_await GeneralAPI::instance().objectWatchRequest(id); }
QCoro::Task<> stopWatch(QString id) { co_await GeneralAPI::instance().objectStopWatchRequest(id); }

} // namespace

ConversationWatch &ConversationWatch::instance()
{
    if (!watchSlot()) watchSlot() = new ConversationWatch;
    return *watchSlot();
}

void ConversationWatch::reset()
{
    delete watchSlot();
    watchSlot() = nullptr;
}

void ConversationWatch::acquire(const QString &conversationId)
{
    const QString id = conversationId.toLower();
    if (id.isEmpty()) return;
    if (m_holders[id]++ > 0) return;
    // Someone else asked for it already (a content view keeps its watch).
    if (Data::watchedObjectIDs().contains(id)) return;
    Data::watchedObjectIDs().append(id);
    m_started.insert(id);
    spawn(startWatch(id));
}

void ConversationWatch::release(const QString &conversationId)
{
    const QString id = conversationId.toLower();
    auto it = m_holders.find(id);
    if (it == m_holders.end()) return;
    if (--*it > 0) return;
    m_holders.erase(it);
    if (!m_started.remove(id)) return;
    // Signed out meanwhile: the list was emptied and there is nobody to stop for.
    if (Data::watchedObjectIDs().removeAll(id) == 0) return;
    spawn(stopWatch(id));
}

} // namespace kx
