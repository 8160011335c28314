#pragma once
// The file and photo fields of a form: the picks are kept in the item until
// the form is submitted; a preview of them under the chip.
#include "views/widgets/form/form_picker_fields.h"

class QLabel;

namespace kx {

class StaggeredGridView;
class FormValue;

// The file field's preview: one line per entry, icon, name and size.
class FormFilePreview : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 400;
    explicit FormFilePreview(const FormValue &value, QWidget *parent = nullptr);
    const QStringList &lines() const { return m_lines; }
    // The picture of a name's ending; none (the upload-file glyph) when the
    // ending matches no entry of the table, compared as written.
    static QString assetOf(const QString &fileName);

private:
    QStringList m_lines;
};

// The photo field's preview: the picks in a mosaic.
class FormPhotoPreview : public QWidget {
    Q_OBJECT
public:
    explicit FormPhotoPreview(const FormValue &value, QWidget *parent = nullptr);
    StaggeredGridView *grid() const { return m_grid; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    StaggeredGridView *m_grid;
};

class FormFilePickerField : public FormChipField {
    Q_OBJECT
public:
    explicit FormFilePickerField(FormItemPtr item, QWidget *parent = nullptr);
    FormFilePreview *preview() const { return m_preview; }

protected:
    QCoro::Task<> pick() override;
    void refresh() override;

private:
    QPointer<FormFilePreview> m_preview;
    QString m_previewOf;
};

class FormPhotoPickerField : public FormChipField {
    Q_OBJECT
public:
    explicit FormPhotoPickerField(FormItemPtr item, QWidget *parent = nullptr);
    FormPhotoPreview *preview() const { return m_preview; }

protected:
    QCoro::Task<> pick() override;
    void refresh() override;

private:
    QPointer<FormPhotoPreview> m_preview;
    QString m_previewOf;
};

} // namespace kx
