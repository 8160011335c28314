#include "views/widgets/others/card_expansion.h"

#include "config/app_theme.h"
#include "config/size_config.h"
#include "platform/icon_font.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace kx {

CardExpansion::CardExpansion(const QString &title, QWidget *header, QWidget *body,
                             std::optional<bool> initiallyExpanded, bool expandable, QWidget *parent)
    : QWidget(parent)
    , m_expanded(initiallyExpanded.value_or(true))
    , m_expandable(expandable)
    , m_body(body ? body : new QWidget)
{
    setObjectName(QStringLiteral("kxCardExpansion"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(SizeConfig::gapSmall, SizeConfig::gapSmall, SizeConfig::gapSmall, SizeConfig::gapSmall);
    m_card = new QWidget(this);
    m_card->setObjectName(QStringLiteral("kxCard"));
    m_card->setAttribute(Qt::WA_StyledBackground);
    outer->addWidget(m_card);
    auto *column = new QVBoxLayout(m_card);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);

    m_headerRow = new QWidget(m_card);
    m_headerRow->setObjectName(QStringLiteral("kxCardHeader"));
    m_headerRow->setAttribute(Qt::WA_StyledBackground);
    auto *row = new QHBoxLayout(m_headerRow);
    row->setContentsMargins(SizeConfig::gapLarge, SizeConfig::gapMedium, SizeConfig::gapLarge, SizeConfig::gapMedium);
    if (header) {
        row->addWidget(header, 1);
    } else {
        m_title = new QLabel(m_headerRow);
        m_title->setObjectName(QStringLiteral("kxCardTitle"));
        m_title->setTextFormat(Qt::PlainText);
        m_title->setText(title);
        row->addWidget(m_title, 1);
    }
    if (m_expandable) {
        m_arrow = new IconView(Icons::expand_less, SizeConfig::icon, AppTheme::current().iconColor, m_headerRow);
        m_arrow->setObjectName(QStringLiteral("kxCardArrow"));
        followThemeIconColor(m_arrow);
        row->addWidget(m_arrow);
    }
    m_headerRow->installEventFilter(this);
    column->addWidget(m_headerRow);
    m_body->setParent(m_card);
    column->addWidget(m_body);
    applyExpanded(m_expanded);
}

QString CardExpansion::titleText() const { return m_title ? m_title->text() : QString(); }

void CardExpansion::setCardMargins(const QMargins &margins) { layout()->setContentsMargins(margins); }

void CardExpansion::setHeaderInsets(const QMargins &insets) { m_headerRow->layout()->setContentsMargins(insets); }

void CardExpansion::applyExpanded(bool expanded)
{
    m_expanded = expanded;
    m_body->setVisible(expanded);
    if (m_arrow) m_arrow->setIconData(expanded ? Icons::expand_less : Icons::expand_more);
}

bool CardExpansion::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_headerRow && event->type() == QEvent::MouseButtonRelease) {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() == Qt::LeftButton && m_expandable && m_headerRow->rect().contains(e->position().toPoint())) {
            applyExpanded(!m_expanded);
            Q_EMIT expandedChanged(m_expanded);
        }
    }
    return false;
}

} // namespace kx
