#pragma once
// The reaction pop-overs of a chat's message list: the bar of emojis a tap on
// a row's reaction icon opens (a pick reacts through the chat controller; the
// row changes when the server's copy of the message comes back), and the
// list of who reacted with an emoji, opened by a tap on its chip.
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

namespace kx {

class ChatBloc;
class ChatMessageList;
class OverlayContainer;

class ChatReactions : public QObject {
    Q_OBJECT
public:
    ChatReactions(ChatMessageList *list, ChatBloc *bloc);

    // The open pop-over's content (the bar or the reactor list), or nullptr.
    QWidget *openContent() const;
    void close();

    void openBar(const QString &identity, const QRect &anchor);
    void openReactors(const QString &identity, const QString &emoji, const QRect &anchor);

private:
    void openAt(const QRect &anchor, int width, int height);
    void populate(QWidget *panel);

    QPointer<ChatMessageList> m_list;
    QPointer<ChatBloc> m_bloc;
    OverlayContainer *m_overlay;
    QString m_identity;
    QString m_emoji; // empty: the bar
    QPointer<QWidget> m_content;
};

} // namespace kx
