#pragma once
// A filter input: every change reports the trimmed text; the clear button
// empties it, drops the focus and reports "". The tag button shows only with
// a tag-filter callback and the account's TagFilter switch on.
#include <QWidget>
#include <functional>

class QLineEdit;
class QToolButton;

namespace kx {

class FilterField : public QWidget {
    Q_OBJECT
public:
    using TextCallback = std::function<void(const QString &)>;

    FilterField(TextCallback onText, std::function<void()> onTagFilter = {}, int spacing = 8,
                QWidget *parent = nullptr);

    QLineEdit *edit() const { return m_edit; }
    QToolButton *clearButton() const { return m_clear; }
    QToolButton *tagButton() const { return m_tag; }

private:
    QLineEdit *m_edit;
    QToolButton *m_clear;
    QToolButton *m_tag = nullptr;
    TextCallback m_onText;
};

} // namespace kx
