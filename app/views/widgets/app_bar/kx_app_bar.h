#pragma once
// The app bars: KxAppBar, the frame's main bar (menu with the notification
// badge, capitalised title, the account's avatar centred, actions at the
// right); AppBarAccount, that avatar (tap: the profile, downward drag: the
// account switcher); KxAppBarSub, the bar of sub-screens (back arrow, title).
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <memory>

class QHBoxLayout;
class QLabel;
class QToolButton;

namespace kx {

class ObjectAvatar;

class AppBarAccount : public QWidget {
    Q_OBJECT
public:
    explicit AppBarAccount(QString routeName, QWidget *parent = nullptr);
    ~AppBarAccount() override;

    const QString &routeName() const { return m_routeName; }
    // The frame's bar moves with the route it shows.
    void setRouteName(const QString &routeName) { m_routeName = routeName; }
    double avatarSize() const { return m_avatarSize; }
    // The open overlay (switcher or loading layer); null when none.
    QWidget *openOverlay() const { return m_overlay; }
    bool switcherOpen() const { return m_overlay && m_overlay->objectName() == QLatin1String("kxAccountSwitcher"); }

    void navigateToProfile();
    // Replaces the open overlay with a full-window loading layer.
    void showOverlayLoading();
    void hideOverlay();
    // The downward drag: the switcher layer around the avatar.
    void showSwitcher();
    // The switcher's pill, on the avatar wherever the window's layout put it.
    QWidget *switcherPill() const { return m_pill; }

Q_SIGNALS:
    // The switcher layer is up; `slot` is where the account switch shows.
    void switcherShown(QWidget *slot);

protected:
    void resizeEvent(QResizeEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    void removeOverlay();
    void placeSwitcher();
    QWidget *makeLayer(const char *name);

    QString m_routeName;
    double m_avatarSize = 24;
    QPointer<ObjectAvatar> m_avatar;
    QPointer<QWidget> m_swipe;
    QPointer<QWidget> m_overlay;
    QPointer<QWidget> m_pill;
};

class ObjectModel;

class KxAppBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 56;
    static constexpr int kMinTitleWidth = 320;
    static constexpr double kTitleAvatarSize = 20;
    static constexpr int kTitleAvatarGap = 4;

    // `routeName`: the route the bar stands on ("" when none).
    KxAppBar(const QString &title, const QList<QWidget *> &actions, const QString &routeName,
             QWidget *parent = nullptr);

    void setTitle(const QString &title);
    QString title() const;
    // A small avatar before the title; nullptr removes it.
    void setTitleAvatar(std::shared_ptr<ObjectModel> object, bool ownerOverlay);
    ObjectAvatar *titleAvatar() const;
    // Shows `actions` at the right; those shown before and left out are
    // hidden, not deleted: they belong to whoever made them.
    void setActions(const QList<QWidget *> &actions);
    QToolButton *menuButton() const { return m_menu; }
    // The back arrow before the menu, shown while there is a page to go back from.
    QToolButton *backButton() const { return m_back; }
    void setBackShown(bool shown);
    AppBarAccount *account() const { return m_account; }
    // Places the three layers again (after an action showed or hid).
    void layoutTitle();
    // The menu icon in the theme now in force.
    void applyTheme();

Q_SIGNALS:
    void menuPressed();
    void backPressed();

protected:
    void resizeEvent(QResizeEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString m_title;
    QToolButton *m_back;
    QToolButton *m_menu;
    QWidget *m_menuIcon = nullptr;
    QLabel *m_titleLabel;
    QPointer<ObjectAvatar> m_titleAvatar;
    QWidget *m_left;
    AppBarAccount *m_account;
    QWidget *m_right;
    QHBoxLayout *m_actions;
    QList<QPointer<QWidget>> m_screenActions;
};

class KxAppBarSub : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 56;

    // `title`: a text, or anything shown as its text; `leading` replaces the
    // back arrow; with `customBack` the arrow only emits navigateBefore().
    explicit KxAppBarSub(const QVariant &title = {}, QWidget *leading = nullptr, bool customBack = false,
                         const QList<QWidget *> &actions = {}, QWidget *bottom = nullptr, QWidget *parent = nullptr);
    // A title view shown unchanged.
    KxAppBarSub(QWidget *titleView, QWidget *leading = nullptr, bool customBack = false,
                const QList<QWidget *> &actions = {}, QWidget *bottom = nullptr, QWidget *parent = nullptr);

    QString titleText() const;
    QWidget *leading() const { return m_leading; }

Q_SIGNALS:
    void navigateBefore();

private:
    void build(QWidget *titleView, QWidget *leading, bool customBack, const QList<QWidget *> &actions, QWidget *bottom);

    QLabel *m_title = nullptr;
    QWidget *m_leading = nullptr;
};

} // namespace kx
