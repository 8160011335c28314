#pragma once
// The messages of one channel object's content conversation, live and
// read-only, opened from a tile under "/channel" with the tile's display
// options: its holder loads the messages, watches the conversation on the
// server while the page is open, and follows the channel for new and
// deleted messages.
#include "models/object_view_option.h"
#include "platform/behavior_subject.h"
#include "views/framed_screen.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <memory>
#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace kx {

class MessageModel;
class ObjectModel;
using MessageModelPtr = std::shared_ptr<MessageModel>;

enum class ChannelViewEvent { None, Loading, MessagesLoaded, Changed };

class ChannelViewBloc : public QObject {
    Q_OBJECT
public:
    explicit ChannelViewBloc(std::shared_ptr<ObjectModel> object, QObject *parent = nullptr);
    ~ChannelViewBloc() override;

    // Watches (unless the channel is mine), loads, then follows the channel.
    QCoro::Task<> initial();
    void dispose();

    BehaviorSubject<ChannelViewEvent> &stream() { return m_events; }
    const QList<MessageModelPtr> &loadedMessages() const { return m_loaded; }
    const std::shared_ptr<ObjectModel> &object() const { return m_object; }
    QString conversationID() const;

private:
    QCoro::Task<> receive(MessageModelPtr message);
    void notify(ChannelViewEvent event);

    std::shared_ptr<ObjectModel> m_object;
    BehaviorSubject<ChannelViewEvent> m_events{ChannelViewEvent::None};
    QList<MessageModelPtr> m_loaded;
    QMetaObject::Connection m_listener;
    QString m_watched; // the conversation this page holds a watch on
};

namespace ChannelViewPlan {
// The messages shown, in order: conversation-created notices still sending
// or failed are left out; with "last message only", the conversation's last
// message (else the list's last) when the conversation is cached.
QList<MessageModelPtr> shownMessages(QList<MessageModelPtr> messages, const std::optional<ObjectViewOption> &options,
                                     const MessageModelPtr &conversationLast, bool conversationCached);
} // namespace ChannelViewPlan

class ObjectChannelView : public FramedScreen {
    Q_OBJECT
public:
    static constexpr const char *kRouteName = "/channel";

    ObjectChannelView(std::shared_ptr<ObjectModel> object, std::optional<ObjectViewOption> options,
                      QWidget *parent = nullptr);
    ~ObjectChannelView() override;

    // Pushes the page for `object` with the tile's options.
    static void navigateToView(QWidget *context, const std::shared_ptr<ObjectModel> &object,
                               const std::optional<ObjectViewOption> &options);

    ChannelViewBloc *bloc() const { return m_bloc.get(); }
    // Leaving the stack ends the server watch.
    void routeClosed(const RoutePtr &route, bool last) override;
    // The messages drawn now, in order.
    const QList<MessageModelPtr> &shown() const { return m_shown; }
    QLabel *nameLabel() const { return m_name; }
    QWidget *avatar() const { return m_avatar; }

private:
    void rebuild(ChannelViewEvent event);

    std::shared_ptr<ObjectModel> m_object;
    std::optional<ObjectViewOption> m_options;
    std::unique_ptr<ChannelViewBloc> m_bloc;
    QLabel *m_name = nullptr;
    QWidget *m_avatar = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_rows = nullptr;
    QList<MessageModelPtr> m_shown;
};

} // namespace kx
