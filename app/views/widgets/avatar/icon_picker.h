#pragma once
// The editor of an icon avatar: a glyph of the Material Icons font (chosen by
// searching the font's names), its colour and its background colour. It
// edits the record it is given in place and closes with it when confirmed.
#include "views/widgets/avatar/icon_data_kavo.h"

#include <QCoroTask>
#include <QWidget>
#include <memory>

class QColorDialog;
class QLineEdit;
class QListView;

namespace kx {

// Search over the icon font's names; closes its dialog with the code point.
class IconSearchPanel : public QWidget {
    Q_OBJECT
public:
    explicit IconSearchPanel(QWidget *parent = nullptr);
    QLineEdit *searchField() const { return m_search; }
    QListView *list() const { return m_list; }
    // The code points shown, in order.
    QList<char32_t> shown() const;
    void pickRow(int row);

    static QCoro::Task<std::optional<char32_t>> pick(QWidget *context);

private:
    void fill(const QString &query);

    QLineEdit *m_search;
    QListView *m_list;
    class Model;
    Model *m_model;
};

// A colour chooser with opacity; check closes its dialog with the colour's
// ARGB value as decimal text, close with nothing.
class ColorPickerPanel : public QWidget {
    Q_OBJECT
public:
    explicit ColorPickerPanel(const QColor &start, QWidget *parent = nullptr);
    QColorDialog *chooser() const { return m_chooser; }
    void confirm();

    static QCoro::Task<std::optional<QString>> pick(QWidget *context, const QColor &start);

private:
    QColorDialog *m_chooser;
};

class IconPicker : public QWidget {
    Q_OBJECT
public:
    // Edits `record` (a fresh empty record when null).
    explicit IconPicker(std::shared_ptr<IconDataKavo> record, QWidget *parent = nullptr);

    const std::shared_ptr<IconDataKavo> &record() const { return m_record; }

    // As a dialog that a tap outside does not close: the edited record when
    // confirmed, null otherwise (the record still carries the edits).
    static QCoro::Task<std::shared_ptr<IconDataKavo>> show(QWidget *context, std::shared_ptr<IconDataKavo> record);

    void confirm();
    void chooseGlyph();
    void chooseIconColor();
    void chooseBackgroundColor();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();

    std::shared_ptr<IconDataKavo> m_record;
    QWidget *m_preview;
    QWidget *m_iconSwatch;
    QWidget *m_backgroundSwatch;
};

} // namespace kx
