/*
 * Lays out the bottom row of navigation entries and passes taps on to a handler or to the router.
 * The entries are not updated in place: a new index or a new theme goes through rebuild(), which
 * discards them and makes them again from routes(). The index given by the host and the entry
 * worked out from it are kept apart, because the bar can have a current entry without marking one.
 * A tap does not move the mark; the host does that with setCurrentIndex().
 */
#include "views/widgets/app_bar/app_bottom_navigation_bar.h"

#include "config/app_theme.h"
#include "config/size_config.h"
#include "helpers/navigator_history.h"
#include "helpers/routes.h"
#include "helpers/string_helper.h"
#include "helpers/utils.h"
#include "locale/kx_localization.h"
#include "platform/icon_font.h"
#include "views/widgets/drawer/logo_icon.h"
#include "views/widgets/others/icon_badge_news.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <algorithm>

namespace kx {
namespace {

// One entry: a tap reports itself.
class BarEntry : public QWidget {
public:
    BarEntry(std::function<void()> tap, QWidget *parent)
        : QWidget(parent)
        , m_tap(std::move(tap))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The widget that was pressed also gets the release, wherever the pointer is by then. The
        // bounds check lets the user cancel a tap by dragging off the entry.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) m_tap();
    }

private:
    std::function<void()> m_tap;
};

// Chooses between three kinds of icon: the logo for "/links", a badge icon for the routes named
// below, and a plain glyph for the others. The logo ignores the active state.
QWidget *badgeIcon(const QString &route, const IconData &icon, bool active, QWidget *parent)
{
    if (route == QLatin1String("/links")) return new LogoIcon(SizeConfig::icon, parent);
    // An alpha of 97 out of 255 is about 38 percent, so idle icons are dimmed white on dark themes
    // and dimmed black on light ones.
    const QColor idle = AppTheme::current().dark ? QColor(255, 255, 255, 97) : QColor(0, 0, 0, 97);
    if (route == QLatin1String("/chat_notification") || route == QLatin1String("/home")
        || route == QLatin1String("/moments"))
        return new IconBadgeNews(route, icon, active, active ? QColor() : idle, parent);
    return new IconView(icon, SizeConfig::icon, active ? AppTheme::current().iconColor : idle, parent);
}

} // namespace

AppBottomNavigationBar::AppBottomNavigationBar(int currentIndex, TapHandler onTap, QWidget *parent)
    : QWidget(parent)
    , m_givenIndex(currentIndex)
    , m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("kxBottomBar"));
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(kHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The row layout has to exist by now, since rebuild() casts layout() to it without a check.
    rebuild();
}

QStringList AppBottomNavigationBar::routes()
{
    QStringList list{QStringLiteral("/home"), QStringLiteral("/bookmark"), QStringLiteral("/links"),
                     QStringLiteral("/moments"), QStringLiteral("/search")};
    // The logs entry is appended last, so the indexes of the other five do not depend on logging.
    if (Utils::loggingEnabled()) list << QStringLiteral("/logs");
    return list;
}

int AppBottomNavigationBar::currentEntry(int givenIndex, const QString &currentRoute, int count)
{
    // An index from -1 up is taken as given, and only values below -1 look up the route. With five
    // entries, 9 becomes 4 and -1 becomes 0. A route that is not in the list gives -1 from indexOf
    // and so also ends at 0.
    int index = givenIndex >= -1 ? givenIndex : int(routes().indexOf(currentRoute));
    index = std::min(index, count - 1);
    return std::max(index, 0);
}

void AppBottomNavigationBar::setCurrentIndex(int index)
{
    m_givenIndex = index;
    rebuild();
}

void AppBottomNavigationBar::rebuild()
{
    auto *row = static_cast<QHBoxLayout *>(layout());
    while (QLayoutItem *item = row->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // A rebuild can be started from an entry's own tap, when the handler calls
            // setCurrentIndex(). Deleting the entry at once would destroy the function being run,
            // so it is hidden now and deleted later.
            w->hide();
            w->deleteLater();
        }
        // takeAt() hands over the layout item only, which is separate from the widget it held.
        delete item;
    }
    m_entries.clear();
    const QStringList list = routes();
    // Has to be set before the loop, because makeEntry() compares each index with it.
    m_current = currentEntry(m_givenIndex, NavigatorHistory::instance().currentRouteName(), int(list.size()));
    for (int i = 0; i < list.size(); ++i) {
        QWidget *entry = makeEntry(i, list[i]);
        m_entries << entry;
        row->addWidget(entry, 1);
    }
}

QWidget *AppBottomNavigationBar::makeEntry(int index, const QString &route)
{
    const bool current = index == m_current;
    // Current and marked differ when the host gave a negative index: the entry still gets the
    // active icon colour, but no pill and no marked label.
    const bool marked = current && highlighted();
    auto *entry = new BarEntry(
        [this, index, route] {
            // A handler replaces the navigation completely, so a host can switch pages in place.
            if (m_onTap) {
                m_onTap(index, route);
            } else {
                Routes::navigateTo(this, route);
            }
        },
        this);
    entry->setObjectName(QStringLiteral("kxBottomBarEntry"));
    entry->setProperty("route", route);
    entry->setProperty("current", current);
    auto *column = new QVBoxLayout(entry);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(2);
    // The marked entry shows its active icon on a tinted pill.
    auto *pill = new QWidget(entry);
    pill->setObjectName(QStringLiteral("kxBottomBarPill"));
    pill->setProperty("marked", marked);
    pill->setAttribute(Qt::WA_StyledBackground);
    auto *pillLayout = new QHBoxLayout(pill);
    // Only the marked pill is widened, by 16 on either side of the icon, which gives the tint its
    // shape.
    pillLayout->setContentsMargins(marked ? 16 : 0, 4, marked ? 16 : 0, 4);
    pillLayout->addWidget(badgeIcon(route, AppTheme::getNavigationIcon(route, marked), current, pill), 0,
                          Qt::AlignCenter);
    // Badged icons are larger boxes: every pill has the same height.
    pill->setFixedHeight(SizeConfig::iconTarget + 8);
    column->addWidget(pill, 0, Qt::AlignHCenter);
    auto *label =
        new QLabel(StringHelper::capitalize(KxLocalization::trans(this, AppTheme::getNavigationLabel(route))), entry);
    label->setObjectName(QStringLiteral("kxBottomBarLabel"));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignHCenter);
    label->setProperty("marked", marked);
    // Long labels are cut rather than widening a narrow window.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(label);
    return entry;
}

} // namespace kx
