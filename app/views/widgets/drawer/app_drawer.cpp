#include "views/widgets/drawer/app_drawer.h"
#include "views/widgets/shown_with_parent.h"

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
#include <QStyle>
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
    if (Navigator *navigator = Registry::instance().navigatorOf(context); navigator && navigator->canPop())
        navigator->pop();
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
    m_icon = iconFor(m_item, this);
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
        column->addWidget(m_icon, 0, Qt::AlignHCenter);
        m_label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        m_label->setWordWrap(true);
        m_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        column->addWidget(m_label, 1);
    } else {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(SizeConfig::gapLarge, 0, SizeConfig::gapLarge, 0);
        row->setSpacing(SizeConfig::gapLarge);
        row->addWidget(m_icon);
        row->addWidget(m_label);
    }
}

void NavigationItemView::setItem(const NavigationItem &item)
{
    if (item == m_item) return;
    NavigationItem counted = m_item;
    counted.badgeCount = item.badgeCount;
    if (item == counted) {
        setBadgeCount(item.badgeCount);
        return;
    }
    const bool sameIcon = item.icon == m_item.icon && item.route == m_item.route && item.badgeCount == m_item.badgeCount
                          && item.tagId == m_item.tagId && item.plusMark == m_item.plusMark;
    const bool sameLabel = item.label == m_item.label;
    m_item = item;
    setProperty("route", m_item.route);
    if (!sameLabel) m_label->setText(shownLabel(KxLocalization::trans(this, m_item.label), m_item.align));
    if (!sameIcon) applyTheme();
}

void NavigationItemView::setBadgeCount(int count)
{
    if (count == m_item.badgeCount) return;
    auto *badge = m_icon->findChild<QLabel *>(QStringLiteral("kxNavigationBadge"));
    m_item.badgeCount = count;
    if (!badge || count == 0) {
        // A badge that comes or goes changes what the icon shows.
        applyTheme();
        return;
    }
    badge->setText(QString::number(count));
    badge->adjustSize();
    badge->move(SizeConfig::iconTarget - badge->width(), 0);
}

void NavigationItemView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        m_label->setText(shownLabel(KxLocalization::trans(this, m_item.label), m_item.align));
    QWidget::changeEvent(event);
}

void NavigationItemView::applyTheme()
{
    QWidget *icon = iconFor(m_item, this);
    delete layout()->replaceWidget(m_icon, icon);
    delete m_icon;
    m_icon = icon;
    setShownWithParent(m_icon, true);
}

QString NavigationItemView::labelText() const { return m_label->text(); }

bool NavigationItemView::hasHeightForWidth() const
{
    return m_item.align != NavigationItemAlign::vertical && QWidget::hasHeightForWidth();
}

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

// --- NavigationGrid ---

NavigationGrid::NavigationGrid(QWidget *parent)
    : QWidget(parent)
    , m_rows(new QVBoxLayout(this))
{
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
}

void NavigationGrid::setItems(const NavigationItems &items)
{
    const bool sameCount = items.size() == m_items.size();
    m_items = items;
    while (m_views.size() < items.size()) {
        auto *view = new NavigationItemView(items[m_views.size()], this);
        view->setPopsFirst(m_popsFirst);
        connect(view, &NavigationItemView::tapped, this, &NavigationGrid::tapped);
        m_views << view;
    }
    for (qsizetype i = 0; i < items.size(); ++i) m_views[i]->setItem(items[i]);
    if (sameCount && m_rows->count() > 0) return;
    // Rows again for another count; the views stay where they are made.
    while (QLayoutItem *row = m_rows->takeAt(0)) {
        if (QLayout *entries = row->layout())
            while (QLayoutItem *entry = entries->takeAt(0)) delete entry;
        delete row;
    }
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
            row->addWidget(m_views[i]);
            setShownWithParent(m_views[i], true);
        }
        m_rows->addLayout(row);
    }
    for (qsizetype i = items.size(); i < m_views.size(); ++i) m_views[i]->hide();
}

void NavigationGrid::setBadges(const NavigationItems &items)
{
    for (qsizetype i = 0; i < std::min(items.size(), m_items.size()); ++i) {
        if (items[i].route != m_items[i].route) continue;
        m_items[i].badgeCount = items[i].badgeCount;
        m_views[i]->setBadgeCount(items[i].badgeCount);
    }
}

void NavigationGrid::setPopsFirst(bool pops)
{
    m_popsFirst = pops;
    for (NavigationItemView *view : std::as_const(m_views)) view->setPopsFirst(pops);
}

void NavigationGrid::applyTheme()
{
    for (NavigationItemView *view : std::as_const(m_views)) view->applyTheme();
}

// --- AppDrawer ---

AppDrawer::AppDrawer(NavigationItems items, QString heading, std::shared_ptr<ObjectModel> object, QWidget *parent)
    : QWidget(parent)
    , m_route(NavigatorHistory::instance().currentRouteName())
{
    setObjectName(QStringLiteral("kxAppDrawer"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("kxDrawerList"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *list = new QWidget(m_scroll);
    list->setObjectName(QStringLiteral("kxDrawerListBody"));
    auto *listColumn = new QVBoxLayout(list);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(0);

    m_appGrid = new NavigationGrid(list);
    connect(m_appGrid, &NavigationGrid::tapped, this,
            [this](const QString &route) { Routes::navigateTo(this, route); });
    listColumn->addWidget(m_appGrid);

    auto *divider = new QFrame(list);
    divider->setObjectName(QStringLiteral("kxDrawerDivider"));
    divider->setFrameShape(QFrame::HLine);
    listColumn->addWidget(divider);
    m_heading = new QLabel(list);
    m_heading->setObjectName(QStringLiteral("kxDrawerHeading"));
    m_heading->setTextFormat(Qt::PlainText);
    m_heading->setAlignment(Qt::AlignCenter);
    m_heading->setContentsMargins(0, 0, 0, SizeConfig::gapTiny);
    listColumn->addWidget(m_heading);
    m_screenGrid = new NavigationGrid(list);
    // The entries act on the screen that shows them: going back first would
    // hand the tap to the screen below.
    m_screenGrid->setPopsFirst(false);
    connect(m_screenGrid, &NavigationGrid::tapped, this, &AppDrawer::screenItemTapped);
    listColumn->addWidget(m_screenGrid);
    m_qrBox = new QWidget(list);
    auto *qrColumn = new QVBoxLayout(m_qrBox);
    qrColumn->setContentsMargins(0, 0, 0, SizeConfig::gapPage);
    m_qrBox->hide();
    listColumn->addWidget(m_qrBox);
    listColumn->addStretch(1);
    m_scroll->setWidget(list);
    column->addWidget(m_scroll, 1);

    auto *version = new QLabel(QStringLiteral("V") + Config::clientVersion, this);
    version->setObjectName(QStringLiteral("kxDrawerVersion"));
    version->setTextFormat(Qt::PlainText);
    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(SizeConfig::gapLarge, SizeConfig::gapLarge, SizeConfig::gapLarge, SizeConfig::gapLarge);
    footer->addWidget(version);
    column->addLayout(footer);

    showAccount();
    setScreenItems(items, heading, std::move(object));
    connect(&Data::instance(), &Data::userChanged, this, [this] { showUser(); });
    connect(&Data::instance(), &Data::settingsChanged, this, [this] { showAccount(); });
}

void AppDrawer::setScreenItems(const NavigationItems &items, const QString &heading,
                               std::shared_ptr<ObjectModel> object)
{
    m_heading->setText(heading);
    setShownWithParent(m_heading, !heading.isEmpty());
    m_screenGrid->setItems(items);
    if (object == m_object) return;
    m_object = std::move(object);
    m_scroll->setVerticalScrollBarPolicy(m_object ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
    setShownWithParent(m_qrBox, bool(m_object));
    if (!m_object) return;
    const auto [id, type] = qrTarget(*m_object);
    QrCodeImage::Options qr;
    qr.id = id;
    qr.linkType = type;
    qr.size = 200;
    qr.shareCodeMode =
        m_object->objectTypeID == ObjectTypes::ChatTemplate ? QString(QrTypes::QrTypeObjectLink) : QString();
    if (m_qr) {
        m_qr->setOptions(qr);
        return;
    }
    m_qr = new QrCodeImage(qr, m_qrBox);
    m_qr->setObjectName(QStringLiteral("kxDrawerQrCode"));
    static_cast<QVBoxLayout *>(m_qrBox->layout())->addWidget(m_qr, 0, Qt::AlignHCenter);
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
    const bool active = m_route == QLatin1String("/profile");
    m_header->setProperty("active", active);
    auto *column = new QVBoxLayout(m_header);
    column->setContentsMargins(SizeConfig::gapLarge, SizeConfig::gapLarge, SizeConfig::gapLarge, SizeConfig::gapSmall);
    column->setSpacing(0);
    auto *row = new QHBoxLayout;
    row->setSpacing(SizeConfig::gapLarge);
    const ObjectModelPtr user = Data::user();
    m_avatar = new ObjectAvatar(user ? user : ObjectModel::empty(QString()), SizeConfig::icon, false, m_header);
    m_avatar->setObjectName(QStringLiteral("kxDrawerAvatar"));
    row->addWidget(m_avatar, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(6);
    auto addText = [&](const char *name) {
        auto *label = new QLabel(m_header);
        label->setObjectName(QString::fromLatin1(name));
        label->setProperty("active", active);
        label->setTextFormat(Qt::PlainText);
        label->setMinimumWidth(0);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        texts->addWidget(label);
        return label;
    };
    m_name = addText("kxDrawerName");
    m_id = addText("kxDrawerId");
    m_description = addText("kxDrawerDescription");
    showUser();
    row->addLayout(texts, 1);
    column->addLayout(row);
    column->addSpacing(SizeConfig::gapLarge);
    column->addWidget(buildSettingRow());
    return m_header;
}

void AppDrawer::showUser()
{
    const ObjectModelPtr user = Data::user();
    m_avatar->setObject(user ? user : ObjectModel::empty(QString()));
    m_name->setText(user ? user->name : QString());
    m_id->setText(QStringLiteral("ID: ") + (user ? user->kavendrixId : QString()));
    const QString description = user ? user->description : QString();
    m_description->setText(description);
    setShownWithParent(m_description, !description.isEmpty());
}

QWidget *AppDrawer::buildSettingRow()
{
    auto *rowWidget = new QWidget(m_header);
    rowWidget->setObjectName(QStringLiteral("kxDrawerSettings"));
    auto *row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(0, 0, 0, 0);
    auto addEntry = [&](const char *name, const IconData &icon, const QString &label) {
        NavigationItem item;
        item.icon = icon;
        item.label = label;
        item.route = QString::fromLatin1(name);
        auto *view = new NavigationItemView(item, rowWidget);
        row->addWidget(view, 1, Qt::AlignHCenter);
        return view;
    };
    m_account = addEntry(
        "account", AppTheme::getNavigationIcon(QStringLiteral("/settings"), m_route == QLatin1String("/settings")),
        AppTheme::getNavigationLabel(QStringLiteral("/settings")));
    connect(m_account, &NavigationItemView::tapped, this,
            [this] { Routes::navigateTo(this, QStringLiteral("/settings")); });
    m_appearance = addEntry("appearance", MdiIcons::account_cog_outline, QStringLiteral("Appearance"));
    // Its dialog opens over the screen in view, which stays.
    m_appearance->setPopsFirst(false);
    connect(m_appearance, &NavigationItemView::tapped, this, &AppDrawer::appearanceRequested);
    m_profile = addEntry("profile",
                         AppTheme::getNavigationIcon(QStringLiteral("/profile"), m_route == QLatin1String("/profile")),
                         AppTheme::getNavigationLabel(QStringLiteral("/profile")));
    connect(m_profile, &NavigationItemView::tapped, this, [this] {
        Navigator *navigator = Registry::instance().navigatorOf(this);
        if (!navigator) return;
        // The object edit screen of the user, in full.
        QVariantMap args;
        args.insert(QStringLiteral("ObjectID"), Data::user() ? Data::user()->objectID : QString());
        args.insert(QStringLiteral("Editable"), true);
        spawn(navigator, navigator->pushNamed(QStringLiteral("/object_edit"), args));
    });
    return rowWidget;
}

void AppDrawer::showAccount()
{
    NavigationItems appItems;
    for (const QString &route : appRoutes()) appItems << NavigationItem::forRoute(route);
    m_appGrid->setItems(appItems);
    const auto &settings = Data::userSettings();
    m_appearance->setHidden(settings && settings->accountMode == AccountMode::ANONYMOUS);
}

void AppDrawer::setCurrentRoute(const QString &route)
{
    if (route == m_route) return;
    m_route = route;
    markRoute();
}

void AppDrawer::markRoute()
{
    const bool active = m_route == QLatin1String("/profile");
    if (m_header->property("active").toBool() != active) {
        // Restyled by the sheet's [active] selectors.
        for (QWidget *w : {m_header, static_cast<QWidget *>(m_name), static_cast<QWidget *>(m_id),
                           static_cast<QWidget *>(m_description)}) {
            w->setProperty("active", active);
            w->style()->unpolish(w);
            w->style()->polish(w);
        }
    }
    NavigationItem account = m_account->item();
    account.icon = AppTheme::getNavigationIcon(QStringLiteral("/settings"), m_route == QLatin1String("/settings"));
    m_account->setItem(account);
    NavigationItem profile = m_profile->item();
    profile.icon = AppTheme::getNavigationIcon(QStringLiteral("/profile"), active);
    m_profile->setItem(profile);
}

void AppDrawer::applyTheme()
{
    m_appGrid->applyTheme();
    m_screenGrid->applyTheme();
    for (NavigationItemView *view : {m_account, m_appearance, m_profile}) view->applyTheme();
}

void AppDrawer::mouseReleaseEvent(QMouseEvent *event)
{
    // A tap on the header that no entry takes opens the profile.
    if (m_header && m_header->geometry().contains(event->position().toPoint()))
        Routes::navigateTo(this, QStringLiteral("/profile"));
}

} // namespace kx
