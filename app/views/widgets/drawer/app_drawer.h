#pragma once
// The side menu: the signed-in user's header with the settings row, the
// app-wide entries three to a row, the screen's own entries under its
// heading, the QR code of the object the screen shows, and "V" + version.
#include "views/widgets/drawer/navigation_item.h"

#include <QWidget>
#include <memory>

class QGridLayout;
class QLabel;
class QVBoxLayout;

namespace kx {

class ObjectModel;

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
    // Off for entries of a pop-up menu: the menu closes itself.
    void setPopsFirst(bool pops) { m_popsFirst = pops; }
    QString labelText() const;
    // What the label's font is drawn at to show its widest word (1: as set).
    qreal labelScale() const;
    QSize sizeHint() const override;
    // The label as shown: translated, broken, capitalised.
    static QString shownLabel(const QString &translated, NavigationItemAlign align);

Q_SIGNALS:
    void tapped(const QString &route);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    NavigationItem m_item;
    QLabel *m_label;
    bool m_popsFirst = true;
};

class AppDrawer : public QWidget {
    Q_OBJECT
public:
    AppDrawer(NavigationItems items, QString heading, std::shared_ptr<ObjectModel> object, QWidget *parent = nullptr);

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
    void addRows(QVBoxLayout *column, const NavigationItems &items, bool screenItems);

    NavigationItems m_items;
    QString m_heading;
    std::shared_ptr<ObjectModel> m_object;
    QWidget *m_header = nullptr;
};

} // namespace kx
