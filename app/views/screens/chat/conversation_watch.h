#pragma once
// Watches of conversations the user has not joined, shared by the screens
// that show them: the server is asked to send a conversation's events when
// the first holder takes it, and to stop when the last one lets go, so two
// screens on one conversation keep it until both have closed.
#include <QHash>
#include <QSet>
#include <QString>

namespace kx {

class ConversationWatch {
public:
    static ConversationWatch &instance();
    // Tests: no holders.
    static void reset();

    void acquire(const QString &conversationId);
    void release(const QString &conversationId);
    int holders(const QString &conversationId) const { return m_holders.value(conversationId.toLower()); }

private:
    QHash<QString, int> m_holders;
    QSet<QString> m_started; // ids this holder added to Data::watchedObjectIDs
};

} // namespace kx
