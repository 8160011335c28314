/*
 * Offers a line edit with a clear button and, where allowed, a tag button, and reports the filters
 * by signals. Typing runs the textChanged handler, which updates the font and the clear button and
 * emits filterChanged. The clear button does the same work by hand with the edit's signals
 * blocked. chooseTags() opens the dialog with the present tags, and its answer replaces m_tags,
 * redraws the icon and goes out as tagFilterChanged.
 */
#include "views/widgets/others/filter_field.h"

#include "config/app_theme.h"
#include "locale/kx_localization.h"
#include "models/data.h"
#include "models/user_setting.h"
#include "platform/dialogs.h"
#include "platform/icon_font.h"
#include "spawn.h"
#include "views/widgets/others/dialog_tag.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <functional>

namespace kx {
namespace {
bool tagFilterEnabled()
{
    // Without user settings the tag filter counts as switched off.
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

QCoro::Task<> runTagDialog(QPointer<FilterField> field, QList<CategoryItem> start,
                           std::function<void(QList<CategoryItem>)> apply)
{
    const QVariant answer = co_await showDialog(field, new DialogFilterTag(std::move(start)));
    // The field may have been destroyed while the dialog was open, and `apply` uses it, so this
    // test comes first. An invalid answer leaves the chosen tags as they are, whereas a valid
    // empty list removes them all.
    if (!field || !answer.isValid()) co_return;
    apply(answer.value<QList<CategoryItem>>());
}
} // namespace

FilterField::FilterField(bool withTagFilter, int spacing, QWidget *parent)
    : QWidget(parent)
    , m_box(new QFrame(this))
    , m_edit(new QLineEdit(m_box))
{
    setObjectName(QStringLiteral("kxFilterField"));
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(spacing, spacing, spacing, spacing);
    m_box->setObjectName(QStringLiteral("kxFilterBox"));
    // Its rounded ends are half its height.
    m_box->setFixedHeight(2 * SizeConfig::kFilterRadius);
    // A single dense line, whatever height the host gives the field.
    outer->addWidget(m_box, 0, Qt::AlignVCenter);
    auto *h = new QHBoxLayout(m_box);
    h->setContentsMargins(SizeConfig::gapSmall, 0, SizeConfig::gapTiny, 0);
    h->setSpacing(SizeConfig::gapTiny);
    h->addWidget(new IconView(IconsOutlined::filter_alt, SizeConfig::iconSmall, AppTheme::placeholderGrey, m_box));
    m_edit->setPlaceholderText(KxLocalization::trans(this, QStringLiteral("Filter")));
    m_edit->setMaxLength(256);
    QFont hint = m_edit->font();
    hint.setItalic(true);
    m_edit->setFont(hint);
    h->addWidget(m_edit, 1);
    m_clear = glyphButton(Icons::clear, "kxFilterClear", m_box);
    m_clear->setVisible(false);
    h->addWidget(m_clear);
    // Decided once, at construction. Otherwise m_tag stays null, which tagButton() passes on and
    // showTagIcon() has to allow for.
    if (withTagFilter && tagFilterEnabled()) {
        m_tag = glyphButton(Icons::label_off, "kxFilterTag", m_box);
        connect(m_tag, &QToolButton::clicked, this, &FilterField::chooseTags);
        h->addWidget(m_tag);
        showTagIcon();
    }
    // The glyphs are pixmaps in the icon colour of the theme they were made in.
    connect(&AppTheme::changes(), &ThemeChanges::themeChanged, this, [this] {
        m_clear->setIcon(IconFont::icon(Icons::clear, AppTheme::current().iconColor, SizeConfig::iconSmall));
        showTagIcon();
    });
    connect(m_edit, &QLineEdit::textChanged, this, [this](const QString &text) {
        const QString trimmed = text.trimmed();
        // The hint is italic, typed text is not.
        QFont f = m_edit->font();
        // Judged by the raw text, the button by the trimmed one: for a single space the font is
        // upright, the clear button hidden and the reported filter empty.
        f.setItalic(text.isEmpty());
        m_edit->setFont(f);
        m_clear->setVisible(!trimmed.isEmpty());
        Q_EMIT filterChanged(trimmed);
    });
    connect(m_clear, &QToolButton::clicked, this, [this] {
        {
            // Without the block, clear() would run the textChanged handler and filterChanged would
            // go out twice.
            const QSignalBlocker block(m_edit);
            m_edit->clear();
        }
        QFont f = m_edit->font();
        f.setItalic(true);
        m_edit->setFont(f);
        m_edit->clearFocus();
        m_clear->setVisible(false);
        Q_EMIT filterChanged(QString());
    });
}

void FilterField::chooseTags()
{
    m_edit->clearFocus();
    spawn(this, runTagDialog(this, m_tags, [this](QList<CategoryItem> chosen) {
              // Stored before the signal, so chosenTags() already gives the new tags to its
              // receivers.
              m_tags = std::move(chosen);
              showTagIcon();
              QStringList ids;
              for (const CategoryItem &t : m_tags) ids << t.categoryID;
              Q_EMIT tagFilterChanged(ids);
          }));
}

void FilterField::showTagIcon()
{
    if (!m_tag) return;
    const bool any = !m_tags.isEmpty();
    m_tag->setIcon(IconFont::icon(any ? Icons::label_outline : Icons::label_off, AppTheme::current().iconColor,
                                  SizeConfig::iconSmall));
    m_tag->setProperty("tagsChosen", any);
}

} // namespace kx
