/*
 * Keeps the ticked reasons and the chosen code in a plain state object, with check boxes and two
 * chips on top. Ticking a box only updates that state; clicking a chip sets the code, moves the
 * check mark and emits the code with the reasons as they stand. A box ticked after that reaches
 * the host only with the next click on a chip.
 */
#include "views/widgets/others/block_options_widget.h"

#include "config/app_theme.h"
#include "config/size_config.h"
#include "locale/kx_localization.h"
#include "platform/icon_font.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace kx {

// Each text is both the value handed to the host and the key for its translated label.
const QStringList &BlockOptions::reasonTexts()
{
    static const QStringList texts{QStringLiteral("Offensive Content"), QStringLiteral("Spam"),
                                   QStringLiteral("Phishing and Fraud"), QStringLiteral("Illegal Activity"),
                                   QStringLiteral("Other")};
    return texts;
}

// Unticking removes the reason and ticking it again appends it: Spam, Other, then Spam off and on
// gives Other, Spam.
void BlockOptions::setReason(const QString &reason, bool ticked)
{
    if (ticked && !m_reasons.contains(reason))
        m_reasons.append(reason);
    else if (!ticked)
        m_reasons.removeAll(reason);
}

QStringList BlockOptions::chooseBlock()
{
    m_reasons.append(QStringLiteral("Block"));
    m_code = QStringLiteral("3");
    return m_reasons;
}

QStringList BlockOptions::chooseRemove()
{
    // Takes out the entry an earlier chooseBlock() added, so going from "3" to "2" leaves just the
    // ticked reasons.
    m_reasons.removeAll(QStringLiteral("Block"));
    m_code = QStringLiteral("2");
    return m_reasons;
}

namespace {
QToolButton *chip(const QString &text, const char *name, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setProperty("kxStyle", QStringLiteral("chip"));
    // A single "&" would mark a shortcut letter and vanish from the label.
    b->setText(QString(text).replace(QLatin1Char('&'), QStringLiteral("&&")));
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setIconSize(QSize(SizeConfig::iconSmall, SizeConfig::iconSmall));
    return b;
}
} // namespace

BlockOptionsWidget::BlockOptionsWidget(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("kxBlockOptions"));
    auto *column = new QVBoxLayout(this);
    auto *title = new QLabel(KxLocalization::trans(this, QStringLiteral("Report options")), this);
    title->setObjectName(QStringLiteral("kxDialogTitle"));
    column->addWidget(title);
    for (const QString &reason : BlockOptions::reasonTexts()) {
        auto *box = new QCheckBox(KxLocalization::trans(this, reason), this);
        box->setProperty("reason", reason);
        // The lambda copies the English reason, because the loop's reference ends with each pass
        // and the box itself shows the translation.
        connect(box, &QCheckBox::toggled, this, [this, reason](bool on) { m_options.setReason(reason, on); });
        m_boxes.append(box);
        column->addWidget(box);
    }
    auto *row = new QHBoxLayout;
    m_block = chip(KxLocalization::trans(this, QStringLiteral("Remove & block")), "kxChipBlock", this);
    m_remove = chip(KxLocalization::trans(this, QStringLiteral("Just remove")), "kxChipRemove", this);
    row->addWidget(m_block);
    row->addWidget(m_remove);
    row->addStretch(1);
    column->addLayout(row);
    connect(m_block, &QToolButton::clicked, this, [this] {
        // The choice comes first, since showChoice() and the signal both read the code it sets.
        const QStringList reasons = m_options.chooseBlock();
        showChoice();
        Q_EMIT chosen(m_options.code(), reasons);
    });
    connect(m_remove, &QToolButton::clicked, this, [this] {
        const QStringList reasons = m_options.chooseRemove();
        showChoice();
        Q_EMIT chosen(m_options.code(), reasons);
    });
    // No code is chosen yet, so both chips start without a mark.
    showChoice();
}

void BlockOptionsWidget::showChoice()
{
    // A blue check mark on the chosen chip.
    const QIcon check = IconFont::icon(Icons::check, AppTheme::primary, SizeConfig::iconSmall);
    // Both chips are set on each call, and the empty icon clears the mark from the one chosen
    // before.
    m_block->setIcon(m_options.code() == QLatin1String("3") ? check : QIcon());
    m_remove->setIcon(m_options.code() == QLatin1String("2") ? check : QIcon());
    m_block->setProperty("chosen", m_options.code() == QLatin1String("3"));
    m_remove->setProperty("chosen", m_options.code() == QLatin1String("2"));
}

} // namespace kx
