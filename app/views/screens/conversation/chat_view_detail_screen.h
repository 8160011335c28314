#pragma once
// The details of one conversation: a header with the avatar, the title (and
// its rename), the member and subscriber counts and the share code, buttons
// for settings, adding members and leaving, and the tabs Members (owners,
// admins and editors of groups and channels), Photos and Files. It is framed:
// the side menu offers the chat object's actions. Its data and server
// operations belong to its ConversationViewBloc.
#include "views/framed_screen.h"
#include "views/screens/conversation/chat_view_detail_plan.h"

#include <QCoroTask>

class QLabel;
class QStackedWidget;
class QTabBar;
class QToolButton;

namespace kx {

class ConversationViewBloc;
class ListViewObject;
class ObjectAvatar;
class ObjectListModel;
class ObjectFiles;
class ObjectPhotos;
class QrCodeImage;
class RefreshLoading;

// The Members tab: the conversation's members with their roles.
class ConversationMembers : public QWidget {
    Q_OBJECT
public:
    ConversationMembers(ConversationViewBloc *bloc, QWidget *screen, QWidget *parent = nullptr);

    // Shows the holder's conversation now.
    void refresh();
    ListViewObject *list() const { return m_list; }
    ObjectListModel *model() const { return m_model; }

    // The role dialog for a member; answers the chosen role's text.
    static QCoro::Task<std::optional<QString>> chooseRole(QWidget *context, QList<Role> roles);

private:
    QWidget *roleLink(const ObjectModelPtr &member);
    QCoro::Task<> changeRole(QString memberId);

    ConversationViewBloc *m_bloc;
    QWidget *m_screen;
    ObjectListModel *m_model;
    ListViewObject *m_list;
    bool m_ownerOrAdmin = false;
};

class ChatViewDetailScreen : public FramedScreen {
    Q_OBJECT
public:
    explicit ChatViewDetailScreen(QString conversationID, QWidget *parent = nullptr);
    ~ChatViewDetailScreen() override;

    ConversationViewBloc *bloc() const { return m_bloc; }
    const ChatViewDetailPlan &plan() const { return m_plan; }
    QTabBar *tabs() const { return m_tabs; }
    QStackedWidget *pages() const { return m_pages; }
    ConversationMembers *members() const { return m_members; }
    ObjectPhotos *photos() const { return m_photos; }
    ObjectFiles *files() const { return m_files; }

    // What the header's buttons and the title's pencil start.
    QCoro::Task<> rename();
    QCoro::Task<> leave();
    QCoro::Task<> editSettings(); // the object's general settings, saved on the server
    // From the header button, or from the side menu's entry (without the user-groups tab).
    QCoro::Task<> addMembers(bool fromSideMenu = false);
    QCoro::Task<> chooseAvatar(bool icon);
    // What a side-menu entry starts.
    QCoro::Task<> runAction(ActionType action);

    void navigationItemTapped(const QString &route) override;

protected:
    void retranslate() override;

private:
    void rebuild();
    void fillTabs();
    void showSideMenu();

    QString m_id;
    bool m_tabChosen = false;
    // As of the last build: the holder's, else the cache's.
    ConversationModelPtr m_conversation;
    ObjectModelPtr m_object;
    ConversationViewBloc *m_bloc;
    ChatViewDetailPlan m_plan;
    RefreshLoading *m_refresh;
    QToolButton *m_settings;
    QToolButton *m_add;
    QToolButton *m_leave;
    ObjectAvatar *m_avatar = nullptr;
    QWidget *m_avatarSlot;
    QLabel *m_title;
    QToolButton *m_rename;
    QLabel *m_memberLine;
    QrCodeImage *m_qr = nullptr;
    QWidget *m_qrSlot;
    QTabBar *m_tabs;
    QStackedWidget *m_pages;
    ConversationMembers *m_members;
    ObjectPhotos *m_photos;
    ObjectFiles *m_files;
};

} // namespace kx
