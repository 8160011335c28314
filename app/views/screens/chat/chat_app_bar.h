#pragma once
// The chat screen's bar: back, the conversation's avatar and title (with the
// subscriber count of a channel), then add member, the channel owner's
// avatar, the subscribe toggle, call and the menu, as ChatAppBarPlan says.
#include "platform/icon_font.h"
#include "views/screens/chat/chat_screen_plan.h"

#include <QWidget>
#include <memory>
#include <utility>
#include <vector>

class QHBoxLayout;
class QLabel;
class QToolButton;

namespace kx {

class DotsIndicator;

class ChatAppBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 48;

    explicit ChatAppBar(QWidget *parent = nullptr);

    // Shows the conversation and its object (either may be absent).
    void setChat(const std::shared_ptr<ConversationModel> &conversation, const std::shared_ptr<ObjectModel> &object);
    // The menu button, only where the frame has a pull-out menu to open
    // (none while its side menu stands beside the body).
    void setSideMenuStanding(bool standing);
    const ChatAppBarPlan &plan() const { return m_plan; }
    QString titleText() const;
    QString subtitleText() const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void backPressed();
    void titlePressed();
    void addMemberPressed();
    void subscribePressed(int subscribe); // 1 subscribe, 0 unsubscribe
    void callPressed();
    void menuPressed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QToolButton *iconButton(const char *name);
    // Draws `icon` on `button` in the theme's colour, again at each change of theme.
    void setIcon(QToolButton *button, const IconData &icon);
    void paintIcons();
    void rebuildAvatars(const std::shared_ptr<ObjectModel> &object);

    ChatAppBarPlan m_plan;
    QWidget *m_titleBox;
    QHBoxLayout *m_avatarSlot;
    QWidget *m_avatar = nullptr;
    QString m_avatarFor;
    DotsIndicator *m_dots;
    QLabel *m_title;
    QLabel *m_subtitle;
    QToolButton *m_addMember;
    QHBoxLayout *m_ownerSlot;
    QWidget *m_owner = nullptr;
    QString m_ownerFor;
    QToolButton *m_subscribe;
    QToolButton *m_call;
    QToolButton *m_menu;
    std::vector<std::pair<QToolButton *, IconData>> m_icons;
};

} // namespace kx
