#include "views/widgets/others/filter_field.h"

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
    b->setIcon(IconFont::icon(icon, QColor(0, 0, 0, 222), 20));
    b->setAutoRaise(true);
    return b;
}
} // namespace

FilterField::FilterField(TextCallback onText, std::function<void()> onTagFilter, int spacing, QWidget *parent)
    : QWidget(parent)
    , m_edit(new QLineEdit(this))
    , m_onText(std::move(onText))
{
    setObjectName(QStringLiteral("kxFilterField"));
    auto *h = new QHBoxLayout(this);
    h->setContentsMargins(spacing, spacing, spacing, spacing);
    h->addWidget(new IconView(IconsOutlined::filter_alt, 20, QColor(0, 0, 0, 222), this));
    m_edit->setPlaceholderText(KxLocalization::trans(this, QStringLiteral("Filter")));
    h->addWidget(m_edit, 1);
    m_clear = glyphButton(Icons::clear, "kxFilterClear", this);
    m_clear->setVisible(false);
    h->addWidget(m_clear);
    if (onTagFilter && tagFilterEnabled()) {
        m_tag = glyphButton(Icons::tag, "kxFilterTag", this);
        connect(m_tag, &QToolButton::clicked, this, [onTagFilter] { onTagFilter(); });
        h->addWidget(m_tag);
    }
    connect(m_edit, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_clear->setVisible(!text.isEmpty());
        if (m_onText) m_onText(text.trimmed());
    });
    connect(m_clear, &QToolButton::clicked, this, [this] {
        const QSignalBlocker block(m_edit);
        m_edit->clear();
        m_edit->clearFocus();
        m_clear->setVisible(false);
        if (m_onText) m_onText(QString());
    });
}

} // namespace kx
