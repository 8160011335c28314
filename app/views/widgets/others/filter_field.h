#pragma once
// The filter box of list screens. It filters nothing itself: every edit
// reports the trimmed text, the clear button empties it, drops the focus and
// reports "" once. With a tag filter asked for and the account's TagFilter
// switch on, a tag button opens the tag filter dialog; a confirmed dialog
// becomes the chosen tags and reports their identifiers in picking order.
#include "config/size_config.h"
#include "views/widgets/others/category_item.h"

#include <QList>
#include <QWidget>

class QFrame;
class QLineEdit;
class QToolButton;

namespace kx {

class FilterField : public QWidget {
    Q_OBJECT
public:
    explicit FilterField(bool withTagFilter = false, int spacing = SizeConfig::gapSmall, QWidget *parent = nullptr);

    QLineEdit *edit() const { return m_edit; }
    QToolButton *clearButton() const { return m_clear; }
    QToolButton *tagButton() const { return m_tag; }
    const QList<CategoryItem> &chosenTags() const { return m_tags; }

Q_SIGNALS:
    void filterChanged(const QString &trimmedText);
    void tagFilterChanged(const QStringList &categoryIDs);

private:
    void chooseTags();
    void showTagIcon();

    QFrame *m_box;
    QLineEdit *m_edit;
    QToolButton *m_clear;
    QToolButton *m_tag = nullptr;
    QList<CategoryItem> m_tags;
};

} // namespace kx
