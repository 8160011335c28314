#pragma once
// One conversation inside a message that lists conversations: the chat's
// avatar, its title and the last-message line; a tap opens the chat. It
// follows the change events of its own conversation only.
#include <QWidget>
#include <memory>

namespace kx {

class ConversationModel;
class ObjectAvatar;
class ObjectModel;

class ConversationItemTile : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAvatarSize = 30;

    explicit ConversationItemTile(std::shared_ptr<ConversationModel> conversation, QWidget *parent = nullptr);

    const std::shared_ptr<ConversationModel> &conversation() const { return m_conversation; }
    QString titleText() const { return m_title; }
    QString lastMessageText() const { return m_line; }
    bool hasAvatar() const { return m_avatar != nullptr; }
    // Redraws since creation (tests: which events reach which tile).
    int refreshCount() const { return m_refreshes; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void refresh();
    void place();
    int textLeft() const;

    std::shared_ptr<ConversationModel> m_conversation;
    std::shared_ptr<ObjectModel> m_object;
    ObjectAvatar *m_avatar = nullptr;
    QString m_title;
    QString m_line;
    int m_refreshes = 0;
};

} // namespace kx
