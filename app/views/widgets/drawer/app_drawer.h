#pragma once
// The side menu: the signed-in user's header with the settings row, the
// app-wide entries three to a row, the screen's own entries under its
// heading, the QR code of the object the screen shows, and "V" + version.
// The window's frame keeps one for its life: a screen's entries, the
// current route, the user, the account's switches and the theme change its
// rows in place.
#include "views/widgets/drawer/navigation_item.h"

#include <QWidget>
#include <memory>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace kx {

class ObjectAvatar;
class ObjectModel;
class QrCodeImage;

// One entry drawn: icon over (or beside) its label; a tap reports the route.
class NavigationItemView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBox = 64;             // the smallest entry
    static constexpr int kBoxWidth = 84;        // room for a label of 10 characters
    static constexpr int kBoxHeight = 72;       // an icon over two lines
    static constexpr int kLabelBreakAbove = 10; // longer vertical labels break at spaces

    explicit NavigationItemView(NavigationItem item, QWidget *parent = nullptr);

    const NavigationItem &item() const { return m_item; }
    // Shows another entry in place (of the same alignment).
    void setItem(const NavigationItem &item);
    // Another count: the badge's text alone changes while one stays shown.
    void setBadgeCount(int count);
    // The icon drawn in the theme now in force.
    void applyTheme();
    // Off for entries of a pop-up menu: the menu closes itself.
    void setPopsFirst(bool pops) { m_popsFirst = pops; }
    QString labelText() const;
    // What the label's font is drawn at to show its widest word (1: as set).
    qreal labelScale() const;
    QSize sizeHint() const override;
    // An entry over its label has a fixed height: its wrapped label is not
    // measured for every layout of the menu.
    bool hasHeightForWidth() const override;
    // The label as shown: translated, broken, capitalised.
    static QString shownLabel(const QString &translated, NavigationItemAlign align);

Q_SIGNALS:
    void tapped(const QString &route);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    // A kept entry follows the language.
    void changeEvent(QEvent *event) override;

private:
    NavigationItem m_item;
    QWidget *m_icon;
    QLabel *m_label;
    bool m_popsFirst = true;
};

// Entries three to a row; the entries' views are kept and shown again for
// the next entries.
class NavigationGrid : public QWidget {
    Q_OBJECT
public:
    explicit NavigationGrid(QWidget *parent = nullptr);

    void setItems(const NavigationItems &items);
    // The counts of `items` (the entries shown, by route) on their badges.
    void setBadges(const NavigationItems &items);
    const NavigationItems &items() const { return m_items; }
    // Off: a tap does not go back one step first (NavigationItemView::setPopsFirst).
    void setPopsFirst(bool pops);
    // The views shown, in order.
    QList<NavigationItemView *> views() const { return m_views.mid(0, m_items.size()); }
    void applyTheme();

Q_SIGNALS:
    void tapped(const QString &route);

private:
    NavigationItems m_items;
    QList<NavigationItemView *> m_views; // the shown ones first, then the spare
    QVBoxLayout *m_rows;
    bool m_popsFirst = true;
};

class AppDrawer : public QWidget {
    Q_OBJECT
public:
    AppDrawer(NavigationItems items, QString heading, std::shared_ptr<ObjectModel> object, QWidget *parent = nullptr);

    // The screen's part: its entries under `heading`, and the object's QR code.
    void setScreenItems(const NavigationItems &items, const QString &heading, std::shared_ptr<ObjectModel> object);
    NavigationGrid *screenEntries() const { return m_screenGrid; }
    NavigationGrid *appEntries() const { return m_appGrid; }
    // What depends on the route shown (the header and settings row marks).
    void setCurrentRoute(const QString &route);
    void applyTheme();

    // The app-wide entries for the signed-in account, in order.
    static QStringList appRoutes();
    // The id and link type the object's QR code carries (a profile stands
    // for its owner).
    static std::pair<QString, QString> qrTarget(const ObjectModel &object);

Q_SIGNALS:
    // One of the screen's own entries was tapped (app-wide entries navigate).
    void screenItemTapped(const QString &route);
    // The "Appearance" entry: the account-mode form is asked for.
    void appearanceRequested();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QWidget *buildHeader();
    QWidget *buildSettingRow();
    // The user's texts and avatar, and the account's entries, as they are now.
    void showUser();
    void showAccount();
    void markRoute();

    QString m_route;
    std::shared_ptr<ObjectModel> m_object;
    QWidget *m_header = nullptr;
    ObjectAvatar *m_avatar = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_id = nullptr;
    QLabel *m_description = nullptr;
    NavigationItemView *m_account = nullptr;
    NavigationItemView *m_appearance = nullptr;
    NavigationItemView *m_profile = nullptr;
    QScrollArea *m_scroll = nullptr;
    NavigationGrid *m_appGrid = nullptr;
    QLabel *m_heading = nullptr;
    NavigationGrid *m_screenGrid = nullptr;
    QWidget *m_qrBox = nullptr;
    QrCodeImage *m_qr = nullptr;
};

} // namespace kx
