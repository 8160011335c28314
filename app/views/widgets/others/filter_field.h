#pragma once
// A filter input: every change reports the trimmed text; the clear button
// empties it, drops the focus and reports "". The tag button shows only when
// asked for and with the account's TagFilter switch on.
#include "config/size_config.h"

#include <QWidget>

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

Q_SIGNALS:
    void filterChanged(const QString &trimmedText);
    void tagFilterRequested();

private:
    QLineEdit *m_edit;
    QToolButton *m_clear;
    QToolButton *m_tag = nullptr;
};

} // namespace kx
