#pragma once
// The form fields answered in a second surface: date and time pickers, the
// map picker, the destination chooser, the NFC and QR readers; and the view
// of a text read by the readers.
#include "views/widgets/form/form_field.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <memory>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace kx {

class ObjectModel;
class LocationMapView;
class QrCodeFieldValueWidget;

// The chip, and the answer beside it.
class FormChipField : public FormField {
    Q_OBJECT
public:
    QToolButton *chip() const { return m_chip; }

protected:
    FormChipField(FormItemPtr item, FormFieldKind kind, const IconData &icon, const QString &fallback, QWidget *parent);
    // Takes the keyboard focus from any input, then opens the picker.
    virtual QCoro::Task<> pick() = 0;
    QLabel *besideChip() const { return m_beside; }
    // The area under the chip, emptied and filled again by refresh().
    QVBoxLayout *under() const { return m_under; }
    void clearUnder();

private:
    QToolButton *m_chip;
    QLabel *m_beside;
    QVBoxLayout *m_under;
};

class FormDatePickerField : public FormChipField {
    Q_OBJECT
public:
    explicit FormDatePickerField(FormItemPtr item, QWidget *parent = nullptr);
    QString shownText() const;

protected:
    QCoro::Task<> pick() override;
    std::optional<QString> validator() const override;
    void refresh() override;
};

class FormTimePickerField : public FormChipField {
    Q_OBJECT
public:
    explicit FormTimePickerField(FormItemPtr item, QWidget *parent = nullptr);
    QString shownText() const;

protected:
    QCoro::Task<> pick() override;
    void refresh() override;
};

class FormLocationPickerField : public FormChipField {
    Q_OBJECT
public:
    explicit FormLocationPickerField(FormItemPtr item, QWidget *parent = nullptr);
    bool currentLocationOnly() const;
    LocationMapView *preview() const;

protected:
    QCoro::Task<> pick() override;
    void refresh() override;

private:
    QPointer<LocationMapView> m_preview;
    QString m_previewOf;
};

// The contact and conversation fields: the chooser in its form configuration.
class FormObjectPickerField : public FormChipField {
    Q_OBJECT
public:
    // The ObjectIDs of the answer, in order.
    QStringList chosenIds() const;
    const QList<QWidget *> &rows() const { return m_rows; }

protected:
    FormObjectPickerField(FormItemPtr item, FormFieldKind kind, const IconData &icon, QWidget *parent);
    QCoro::Task<> pick() override;
    void refresh() override;

private:
    QList<QWidget *> m_rows;
    QString m_rowsOf;
};

class FormContactPickerField : public FormObjectPickerField {
    Q_OBJECT
public:
    explicit FormContactPickerField(FormItemPtr item, QWidget *parent = nullptr);
};

class FormConversationPickerField : public FormObjectPickerField {
    Q_OBJECT
public:
    explicit FormConversationPickerField(FormItemPtr item, QWidget *parent = nullptr);

protected:
    std::optional<QString> validator() const override;
};

// The NFC and QR fields: a text read, shown under the chip with a delete button.
class FormScanField : public FormChipField {
    Q_OBJECT
public:
    QrCodeFieldValueWidget *valueView() const;

protected:
    FormScanField(FormItemPtr item, FormFieldKind kind, const IconData &icon, const QString &fallback, QWidget *parent);
    QCoro::Task<> pick() override;
    void refresh() override;

private:
    QPointer<QrCodeFieldValueWidget> m_view;
};

class FormNFCField : public FormScanField {
    Q_OBJECT
public:
    explicit FormNFCField(FormItemPtr item, QWidget *parent = nullptr);
};

class FormQrCodeField : public FormScanField {
    Q_OBJECT
public:
    explicit FormQrCodeField(FormItemPtr item, QWidget *parent = nullptr);
};

// A text read from a code: the row of the object it names when there is one,
// else the text. Reloads when given another text.
class QrCodeFieldValueWidget : public QWidget {
    Q_OBJECT
public:
    QrCodeFieldValueWidget(const QString &value, bool withDelete, QWidget *parent = nullptr);
    ~QrCodeFieldValueWidget() override;

    void setValue(const QString &value);
    QString text() const { return m_text; }
    bool isLoading() const { return m_loading; }
    const std::shared_ptr<ObjectModel> &object() const { return m_object; }
    QToolButton *deleteButton() const { return m_delete; }

Q_SIGNALS:
    void deleteRequested();
    void loaded(); // the lookup of the text ended

private:
    QCoro::Task<> load(QString text);
    void rebuild();

    QString m_text;
    bool m_loading = false;
    std::shared_ptr<ObjectModel> m_object;
    int m_generation = 0;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_box;
    QToolButton *m_delete = nullptr;
};

} // namespace kx
