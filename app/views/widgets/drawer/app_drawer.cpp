#include "views/widgets/drawer/app_drawer.h"

#include "config/app_theme.h"
#include "config/config.h"
#include "config/size_config.h"
#include "helpers/navigator_history.h"
#include "helpers/routes.h"
#include "helpers/string_helper.h"
#include "locale/kx_localization.h"
#include "models/data.h"
#include "models/object_model.h"
#include "models/qr_code_data.h"
#include "models/user_setting.h"
#include "platform/navigator.h"
#include "registry.h"
#include "services/object_service.h"
#include "spawn.h"
#include "views/screens/placeholder_screen.h"
#include "views/widgets/avatar/object_avatar.h"
#include "views/widgets/drawer/logo_icon.h"
#include "views/widgets/others/category_item.h"
#include "views/widgets/others/icon_badge_news.h"
#include "views/widgets/qr_code/qr_code_image.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace kx {
namespace {

// A label whose words shrink to its width when one is wider than it: a long
// word ("Notifications") in a narrow entry is drawn smaller, not clipped.
class FitLabel final : public QLabel {
public:
    using QLabel::QLabel;

    // What the font is scaled by to show the widest word whole; 1 when it fits.
    qreal scale() const
    {
        const QFontMetricsF metrics(font());
        qreal widest = 0;
        static const QRegularExpression spaces(QStringLiteral("\\s+"));
        for (const QString &word : text().split(spaces, Qt::SkipEmptyParts))
            widest = std::max(widest, metrics.horizontalAdvance(word));
        const int room = contentsRect().width();
        if (widest <= room || room <= 0) return 1;
        return std::max(kSmallest, room / widest);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        const qreal by = scale();
        if (by >= 1) {
            QLabel::paintEvent(event);
            return;
        }
        QFont smaller = font();
        if (smaller.pixelSize() > 0)
            smaller.setPixelSize(std::max(1, int(smaller.pixelSize() * by)));
        else
            smaller.setPointSizeF(smaller.pointSizeF() * by);
        const QFontMetrics metrics(smaller);
        const QRect area = contentsRect();
        QPainter painter(this);
        painter.setFont(smaller);
        painter.setPen(palette().color(foregroundRole()));
        int y = area.top();
        for (const QString &line : text().split(QLatin1Char('\n'))) {
            painter.drawText(QRect(area.left(), y, area.width(), metrics.height()),
                             int(alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignTop,
                             metrics.elidedText(line, Qt::ElideRight, area.width()));
            y += metrics.height();
        }
    }

private:
    static constexpr qreal kSmallest = 0.6; // below it a word is cut with "…"
};

// The theme's selected bottom-bar item colour.
QColor itemColour() { return AppTheme::current().dark ? QColor(Qt::white) : QColor(Qt::black); }

// Goes back one step first, as a tap in a pull-out drawer closes it.
void popIfCan(QWidget *context)
{
    if (Navigator *navigator = Navigator::of(context); navigator && navigator->canPop()) navigator->pop();
}

QWidget *iconFor(const NavigationItem &item, QWidget *parent)
{
    const QColor colour = itemColour();
    if (item.route == QLatin1String("/chat_notification") || item.route == QLatin1String("/home")
        || item.route == QLatin1String("/moments"))
        return new IconBadgeNews(item.route, item.icon, false, colour, parent);
    auto *box = new QWidget(parent);
    box->setFixedSize(SizeConfig::iconTarget, SizeConfig::iconTarget);
    if (item.route == QLatin1String("/links")) {
        auto *logo = new LogoIcon(SizeConfig::icon, box);
        logo->move((SizeConfig::iconTarget - SizeConfig::icon) / 2, (SizeConfig::iconTarget - SizeConfig::icon) / 2);
        return box;
    }
    auto *icon =
        new IconView(item.tagId.isEmpty() ? item.icon : IconsOutlined::label_outline, SizeConfig::icon, colour, box);
    icon->move((SizeConfig::iconTarget - SizeConfig::icon) / 2, (SizeConfig::iconTarget - SizeConfig::icon) / 2);
    if (item.badgeCount != 0) {
        auto *badge = new QLabel(QString::number(item.badgeCount), box);
        badge->setObjectName(QStringLiteral("kxNavigationBadge"));
        badge->setAlignment(Qt::AlignCenter);
        badge->adjustSize();
        badge->move(SizeConfig::iconTarget - badge->width(), 0);
    } else if (!item.tagId.isEmpty()) {
        // The tag's shape on the label icon; an unknown id gives the empty tag.
        const CategoryItem tag = CategoryItem::createFromID(item.tagId);
        constexpr int kTagSize = 10;
        auto *shape = new CategoryIcon(tag.iconType, tag.color, kTagSize, box);
        shape->setAttribute(Qt::WA_TransparentForMouseEvents);
        shape->move((SizeConfig::iconTarget - kTagSize) / 2, (SizeConfig::iconTarget - kTagSize) / 2);
    } else if (item.plusMark) {
        // The plus stands over the icon's top-right corner.
        const int plusSize = int(SizeConfig::icon / 1.45);
        QColor plusColour = colour;
        plusColour.setAlpha(180);
        auto *plus = new IconView(Icons::add, plusSize, plusColour, box);
        plus->move(SizeConfig::iconTarget - plusSize, 0);
    }
    return box;
}

} // namespace

// --- NavigationItemView ---

NavigationItemView::NavigationItemView(NavigationItem item, QWidget *parent)
    : QWidget(parent)
    , m_item(std::move(item))
{
    setObjectName(QStringLiteral("kxNavigationItem"));
    setProperty("route", m_item.route);
    setCursor(Qt::PointingHandCursor);
    QWidget *icon = iconFor(m_item, this);
    m_label = new FitLabel(shownLabel(KxLocalization::trans(this, m_item.label), m_item.align), this);
    m_label->setObjectName(QStringLiteral("kxNavigationLabel"));
    m_label->setTextFormat(Qt::PlainText);
    if (m_item.align == NavigationItemAlign::vertical) {
        // Room for a ten-letter label, down to the bare 64 in a narrow menu
        // that also shows its scroll bar.
        setFixedHeight(kBoxHeight);
        setMinimumWidth(kBox);
        setMaximumWidth(kBoxWidth);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 2, 0, 0);
        column->setSpacing(0);
        column->addWidget(icon, 0, Qt::AlignHCenter);
        m_label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        m_label->setWordWrap(true);
        m_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        column->addWidget(m_label, 1);
    } else {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(SizeConfig::gapLarge, 0, SizeConfig::gapLarge, 0);
        row->setSpacing(SizeConfig::gapLarge);
        row->addWidget(icon);
        row->addWidget(m_label);
    }
}

QString NavigationItemView::labelText() const { return m_label->text(); }

qreal NavigationItemView::labelScale() const { return static_cast<const FitLabel *>(m_label)->scale(); }

QSize NavigationItemView::sizeHint() const
{
    if (m_item.align == NavigationItemAlign::vertical) return {kBoxWidth, kBoxHeight};
    return QWidget::sizeHint();
}

QString NavigationItemView::shownLabel(const QString &translated, NavigationItemAlign align)
{
    QString text = translated;
    if (align == NavigationItemAlign::vertical && text.size() > kLabelBreakAbove)
        text.replace(QLatin1Char(' '), QLatin1Char('\n'));
    return StringHelper::capitalize(text);
}

void NavigationItemView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    if (m_popsFirst) popIfCan(this);
    Q_EMIT tapped(m_item.route);
}

// --- AppDrawer ---

AppDrawer::AppDrawer(NavigationItems items, QString heading, std::shared_ptr<ObjectModel> object, QWidget *parent)
    : QWidget(parent)
    , m_items(std::move(items))
    , m_heading(std::move(heading))
    , m_object(std::move(object))
{
    setObjectName(QStringLiteral("kxAppDrawer"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("kxDrawerList"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(m_object ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
    auto *list = new QWidget(scroll);
    list->setObjectName(QStringLiteral("kxDrawerListBody"));
    auto *listColumn = new QVBoxLayout(list);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(0);

    NavigationItems appItems;
    for (const QString &route : appRoutes()) appItems << NavigationItem::forRoute(route);
    addRows(listColumn, appItems, false);

    auto *divider = new QFrame(list);
    divider->setObjectName(QStringLiteral("kxDrawerDivider"));
    divider->setFrameShape(QFrame::HLine);
    listColumn->addWidget(divider);
    if (!m_heading.isEmpty()) {
        auto *heading = new QLabel(m_heading, list);
        heading->setObjectName(QStringLiteral("kxDrawerHeading"));
        heading->setTextFormat(Qt::PlainText);
        heading->setAlignment(Qt::AlignCenter);
        listColumn->addWidget(heading);
        listColumn->addSpacing(SizeConfig::gapTiny);
    }
    addRows(listColumn, m_items, true);
    if (m_object) {
        const auto [id, type] = qrTarget(*m_object);
        QrCodeImage::Options qr;
        qr.id = id;
        qr.linkType = type;
        qr.size = 200;
        qr.shareCodeMode =
            m_object->objectTypeID == ObjectTypes::ChatTemplate ? QString(QrTypes::QrTypeObjectLink) : QString();
        auto *code = new QrCodeImage(qr, list);
        code->setObjectName(QStringLiteral("kxDrawerQrCode"));
        listColumn->addWidget(code, 0, Qt::AlignHCenter);
        listColumn->addSpacing(SizeConfig::gapPage);
    }
    listColumn->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);

    auto *version = new QLabel(QStringLiteral("V") + Config::clientVersion, this);
    version->setObjectName(QStringLiteral("kxDrawerVersion"));
    version->setTextFormat(Qt::PlainText);
    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(SizeConfig::gapLarge, SizeConfig::gapLarge, SizeConfig::gapLarge, SizeConfig::gapLarge);
    footer->addWidget(version);
    column->addLayout(footer);
}

QStringList AppDrawer::appRoutes()
{
    QStringList routes{QStringLiteral("/moments"), QStringLiteral("/search"), QStringLiteral("/chat_notification"),
                       QStringLiteral("/qrcode")};
    // "/nfc_reader" is a phone entry: the desktop has no reader.
    routes << QStringLiteral("/home") << QStringLiteral("/links") << QStringLiteral("/bookmark");
    const auto &settings = Data::userSettings();
    if (settings && (settings->accountFunctions.messageTemplate || settings->accountFunctions.objectTemplate))
        routes << QStringLiteral("/templates");
    return routes;
}

std::pair<QString, QString> AppDrawer::qrTarget(const ObjectModel &object)
{
    if (object.objectTypeID != ObjectTypes::Profile) return {object.objectID, object.objectTypeID};
    const ObjectModelPtr owner = Registry::instance().objects().get(object.objectOwnerID);
    return {object.objectOwnerID, owner ? owner->objectTypeID : QString(ObjectTypes::User)};
}

QWidget *AppDrawer::buildHeader()
{
    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("kxDrawerHeader"));
    const bool active = NavigatorHistory::instance().currentRouteName() == QLatin1String("/profile");
    m_header->setProperty("active", active);
    auto *column = new QVBoxLayout(m_header);
    column->setContentsMargins(SizeConfig::gapLarge, SizeConfig::gapLarge, SizeConfig::gapLarge, SizeConfig::gapSmall);
    column->setSpacing(0);
    auto *row = new QHBoxLayout;
    row->setSpacing(SizeConfig::gapLarge);
    const ObjectModelPtr user = Data::user();
    auto *avatar = new ObjectAvatar(user ? user : ObjectModel::empty(QString()), SizeConfig::icon, false, m_header);
    avatar->setObjectName(QStringLiteral("kxDrawerAvatar"));
    row->addWidget(avatar, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(6);
    auto addText = [&](const QString &text, const char *name) {
        auto *label = new QLabel(m_header);
        label->setObjectName(QString::fromLatin1(name));
        label->setProperty("active", active);
        label->setTextFormat(Qt::PlainText);
        label->setText(text);
        label->setMinimumWidth(0);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        texts->addWidget(label);
    };
    addText(user ? user->name : QString(), "kxDrawerName");
    addText(QStringLiteral("ID: ") + (user ? user->kavendrixId : QString()), "kxDrawerId");
    if (user && !user->description.isEmpty()) addText(user->description, "kxDrawerDescription");
    row->addLayout(texts, 1);
    column->addLayout(row);
    column->addSpacing(SizeConfig::gapLarge);
    column->addWidget(buildSettingRow());
    return m_header;
}

QWidget *AppDrawer::buildSettingRow()
{
    auto *rowWidget = new QWidget(m_header);
    rowWidget->setObjectName(QStringLiteral("kxDrawerSettings"));
    auto *row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(0, 0, 0, 0);
    const QString current = NavigatorHistory::instance().currentRouteName();
    auto addEntry = [&](const char *name, const IconData &icon, const QString &label) {
        NavigationItem item;
        item.icon = icon;
        item.label = label;
        item.route = QString::fromLatin1(name);
        auto *view = new NavigationItemView(item, rowWidget);
        row->addWidget(view, 1, Qt::AlignHCenter);
        return view;
    };
    NavigationItemView *account = addEntry(
        "account", AppTheme::getNavigationIcon(QStringLiteral("/settings"), current == QLatin1String("/settings")),
        AppTheme::getNavigationLabel(QStringLiteral("/settings")));
    connect(account, &NavigationItemView::tapped, this,
            [this] { Routes::navigateTo(this, QStringLiteral("/settings")); });
    const auto &settings = Data::userSettings();
    if (!settings || settings->accountMode != AccountMode::ANONYMOUS) {
        NavigationItemView *appearance =
            addEntry("appearance", MdiIcons::account_cog_outline, QStringLiteral("Appearance"));
        connect(appearance, &NavigationItemView::tapped, this, &AppDrawer::appearanceRequested);
    }
    NavigationItemView *profile = addEntry(
        "profile", AppTheme::getNavigationIcon(QStringLiteral("/profile"), current == QLatin1String("/profile")),
        AppTheme::getNavigationLabel(QStringLiteral("/profile")));
    connect(profile, &NavigationItemView::tapped, this, [this] {
        Navigator *navigator = Navigator::of(this);
        if (!navigator) return;
        // The object edit screen of the user, in full.
        RouteSettings route{QStringLiteral("/object_edit"), {}};
        spawn(navigator, navigator->push(new PlaceholderScreen(route.name, QStringLiteral("ObjectEditScreen"),
                                                               Data::user() ? Data::user()->objectID : QString()),
                                         route));
    });
    return rowWidget;
}

void AppDrawer::addRows(QVBoxLayout *column, const NavigationItems &items, bool screenItems)
{
    for (qsizetype start = 0; start < items.size(); start += 3) {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(SizeConfig::gapLarge, 0, SizeConfig::gapLarge, 0);
        row->setSpacing(0);
        for (qsizetype i = start; i < start + 3; ++i) {
            if (i > start) row->addStretch(1);
            if (i >= items.size()) {
                row->addSpacing(NavigationItemView::kBox);
                continue;
            }
            auto *view = new NavigationItemView(items[i]);
            if (screenItems)
                connect(view, &NavigationItemView::tapped, this, &AppDrawer::screenItemTapped);
            else
                connect(view, &NavigationItemView::tapped, this,
                        [this](const QString &route) { Routes::navigateTo(this, route); });
            row->addWidget(view);
        }
        column->addLayout(row);
    }
}

void AppDrawer::mouseReleaseEvent(QMouseEvent *event)
{
    // A tap on the header that no entry takes opens the profile.
    if (m_header && m_header->geometry().contains(event->position().toPoint()))
        Routes::navigateTo(this, QStringLiteral("/profile"));
}

} // namespace kx
