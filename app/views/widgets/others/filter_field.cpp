#include "views/widgets/others/filter_field.h"

#include "config/app_theme.h"
#include "locale/kx_localization.h"
#include "models/data.h"
#include "models/user_setting.h"
#include "platform/icon_font.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

namespace kx {
namespace {
bool tagFilterEnabled()
{
    const auto settings = Data::userSettings();
    return settings && settings->accountFunctions.tagFilter;
}

QToolButton *glyphButton(const IconData &icon, const char *name, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setIcon(IconFont::icon(icon, AppTheme::current().iconColor, SizeConfig::iconSmall));
    b->setAutoRaise(true);
    return b;
}
} // namespace

FilterField::FilterField(bool withTagFilter, int spacing, QWidget *parent)
    : QWidget(parent)
    , m_edit(new QLineEdit(this))
{
    setObjectName(QStringLiteral("kxFilterField"));
    auto *h = new QHBoxLayout(this);
    h->setContentsMargins(spacing, spacing, spacing, spacing);
    h->addWidget(new IconView(IconsOutlined::filter_alt, SizeConfig::iconSmall, AppTheme::current().iconColor, this));
    m_edit->setPlaceholderText(KxLocalization::trans(this, QStringLiteral("Filter")));
    h->addWidget(m_edit, 1);
    m_clear = glyphButton(Icons::clear, "kxFilterClear", this);
    m_clear->setVisible(false);
    h->addWidget(m_clear);
    if (withTagFilter && tagFilterEnabled()) {
        m_tag = glyphButton(Icons::tag, "kxFilterTag", this);
        connect(m_tag, &QToolButton::clicked, this, &FilterField::tagFilterRequested);
        h->addWidget(m_tag);
    }
    connect(m_edit, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_clear->setVisible(!text.isEmpty());
        Q_EMIT filterChanged(text.trimmed());
    });
    connect(m_clear, &QToolButton::clicked, this, [this] {
        const QSignalBlocker block(m_edit);
        m_edit->clear();
        m_edit->clearFocus();
        m_clear->setVisible(false);
        Q_EMIT filterChanged(QString());
    });
}

} // namespace kx
