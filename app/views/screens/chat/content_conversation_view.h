#pragma once
// The posts of an object's content conversation, read-only, inside the
// object's screens and rows. It follows the conversation from the channel
// (new posts stored, deleted ones dropped) and asks the server once for the
// events of a conversation of someone else's object. Another user's private
// object on which the user holds no role shows "Request to view" instead.
#include "platform/behavior_subject.h"

#include <QMargins>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace kx {

class MessageModel;
class ObjectModel;

enum class ContentConversationEvent { None, Changed };

// The view's state holder: the listener and the event subject.
class ContentConversationBloc : public QObject {
public:
    explicit ContentConversationBloc(std::shared_ptr<ObjectModel> object);
    ~ContentConversationBloc() override;

    void initial();
    void dispose();
    BehaviorSubject<ContentConversationEvent> &events() { return m_events; }
    const std::shared_ptr<ObjectModel> &object() const { return m_object; }

private:
    QCoro::Task<> receive(std::shared_ptr<MessageModel> message);
    void notifyChanged();

    std::shared_ptr<ObjectModel> m_object;
    BehaviorSubject<ContentConversationEvent> m_events{ContentConversationEvent::None};
    QMetaObject::Connection m_listener;
};

class ContentConversationView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowMaxHeight = 360;

    ContentConversationView(std::shared_ptr<ObjectModel> object, bool scrollable,
                            std::optional<QMargins> padding = std::nullopt, bool requireAccess = true,
                            QWidget *parent = nullptr);
    ~ContentConversationView() override;

    // The row form's height at `width`: what it shows, cut at kRowMaxHeight;
    // 0 while it shows nothing.
    int rowHeight(int width) const;

    bool showsRequestPrompt() const;
    QLabel *requestPrompt() const { return m_prompt; }
    int postCount() const { return m_postCount; }
    // Asks the server for access and tells the user what it answered.
    QCoro::Task<> requestAccess();

Q_SIGNALS:
    // What it shows was made again (its height may differ).
    void rebuilt();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();

    std::unique_ptr<ContentConversationBloc> m_bloc;
    bool m_scrollable;
    std::optional<QMargins> m_padding;
    bool m_requireAccess;
    QVBoxLayout *m_layout;
    QLabel *m_prompt;
    QScrollArea *m_scroll;
    QWidget *m_posts = nullptr;
    int m_postCount = 0;
    std::optional<ListenerId> m_subscription;
};

} // namespace kx
