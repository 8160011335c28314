#pragma once
// The form builder: the settings page of one form container (embedded in
// the pages that compose or edit a form), the "Items" page with one card per
// field, the "Add Form" check list of field types, and the "Forms" list of
// form templates. It edits in memory only; its host sends the container.
#include "platform/json_fwd.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace kx {

class CardExpansion;
class ChoiceCheck;
class FormContainerData;
class FormContainerView;
class FormFieldConfig;
class KxSwitch;
class MessageModel;
class ObjectModel;
class ResponseAction;
using FormContainerPtr = std::shared_ptr<FormContainerData>;
using MessageModelPtr = std::shared_ptr<MessageModel>;

// "Add Form": the offered field types, ticked in order.
class FormItemsSelection : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *kRouteName = "form_item_selection";
    // The 17 offered type ids in their fixed order.
    static const QStringList &offeredTypes();

    explicit FormItemsSelection(QWidget *parent = nullptr);
    QSize sizeHint() const override;
    const QStringList &ticked() const { return m_ticked; }
    void toggle(const QString &typeId);
    ChoiceCheck *row(int index) const { return m_rows.value(index); }
    QToolButton *checkAction() const { return m_check; }

Q_SIGNALS:
    void selected(const QStringList &typeIds);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QStringList m_ticked;
    QList<ChoiceCheck *> m_rows;
    QToolButton *m_check;
};

// "Items": the fields of a deep copy of the container.
class FormContainerConfig : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *kRouteName = "form_container_config";
    explicit FormContainerConfig(const FormContainerData &source, QWidget *parent = nullptr);
    ~FormContainerConfig() override;
    QSize sizeHint() const override;

    const FormContainerPtr &workingCopy() const { return m_copy; }
    bool isChanged() const { return m_changed; }
    int previewed() const { return m_previewed; }

    void moveItem(int index, int by);
    void deleteItem(int index);
    void togglePreview(int index);
    void appendItems(const QStringList &typeIds);
    // The check action: label and auto-submit stored, saved(), closed.
    void save();
    // The back arrow and Escape: "Discard change?" after a change.
    QCoro::Task<> back();
    void addItems();

    int cardCount() const { return int(m_cards.size()); }
    CardExpansion *card(int index) const { return m_cards.value(index); }
    FormFieldConfig *editor(int index) const { return m_editors.value(index); }
    KxSwitch *requiredSwitch(int index) const;
    QToolButton *cardButton(int index, const char *name) const;
    QPushButton *previewButton(int index) const;
    KxSwitch *submitSwitch() const { return m_submitSwitch; }
    QLineEdit *labelInput() const { return m_label; }
    ResponseAction *formActions() const { return m_formActions; }
    QToolButton *checkAction() const { return m_check; }
    QToolButton *addButton() const { return m_add; }

Q_SIGNALS:
    void saved(const FormContainerPtr &container);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildCards();
    void buildSubmitCard();
    void markChanged() { m_changed = true; }
    void close();

    FormContainerPtr m_copy;
    bool m_changed = false;
    int m_previewed = -1;
    QScrollArea *m_scroll;
    QVBoxLayout *m_cardsBox;
    QList<CardExpansion *> m_cards;
    QList<FormFieldConfig *> m_editors;
    QWidget *m_submitCard = nullptr;
    KxSwitch *m_submitSwitch = nullptr;
    QWidget *m_submitBody = nullptr;
    QLineEdit *m_label = nullptr;
    ResponseAction *m_formActions = nullptr;
    QToolButton *m_check;
    QToolButton *m_add;
};

// "Forms": the form templates, newest first; a tap hands one back.
class FormPicker : public QWidget {
    Q_OBJECT
public:
    explicit FormPicker(QWidget *parent = nullptr);
    QSize sizeHint() const override;
    bool isLoading() const { return m_loading; }
    const QList<MessageModelPtr> &templates() const { return m_templates; }
    QString errorText() const;
    // The row of template `index` (its form name, then its time).
    QWidget *row(int index) const { return m_rows.value(index); }
    // The form name of a template message: "FormName", else its Body.
    static QString formNameOf(const MessageModel &message);

Q_SIGNALS:
    void picked(const MessageModelPtr &message);
    void loaded();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<> load();
    void showList();

    bool m_loading = false;
    QList<MessageModelPtr> m_templates;
    QList<QWidget *> m_rows;
    QVBoxLayout *m_list;
    QWidget *m_spinner;
    QLabel *m_error;
};

// The settings page of one form container.
class FormContainerForm : public QWidget {
    Q_OBJECT
public:
    // `container`: the host's own, edited in place; nullptr: a new empty one.
    FormContainerForm(FormContainerPtr container, bool showTemplatePicker, QWidget *parent = nullptr);
    ~FormContainerForm() override;

    // "Please config items" and false for a container without items.
    bool validate();
    Json formValue() const;
    const FormContainerPtr &container() const { return m_container; }
    const std::shared_ptr<ObjectModel> &receiver() const { return m_receiver; }
    QString receiverName() const;
    QString formName() const { return m_formName; }

    void pickTemplate();
    QCoro::Task<> chooseReceiver();
    void openItems();

    QWidget *templateRow() const { return m_templateRow; }
    QWidget *receiverRow() const { return m_receiverRow; }
    QWidget *itemsRow() const { return m_itemsRow; }
    KxSwitch *statusSwitch() const { return m_status; }
    KxSwitch *pinSwitch() const { return m_pin; }
    QWidget *statusRow() const { return m_statusRow; }
    QWidget *pinRow() const { return m_pinRow; }
    QLineEdit *referenceInput() const { return m_reference; }
    FormContainerView *preview() const { return m_preview; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void takeContainer(FormContainerPtr container);
    void readReceiver();
    void redrawPreview();
    void showRows();
    QWidget *makeRow(const QString &title, QLabel **value, bool chevron);
    void openConfig();

    FormContainerPtr m_container;
    std::shared_ptr<ObjectModel> m_receiver;
    QString m_formName;
    bool m_showTemplatePicker;
    QWidget *m_templateRow = nullptr;
    QLabel *m_templateName = nullptr;
    QWidget *m_receiverRow;
    QLabel *m_receiverName = nullptr;
    QWidget *m_itemsRow;
    QWidget *m_statusRow;
    QWidget *m_pinRow;
    KxSwitch *m_status;
    KxSwitch *m_pin;
    QLineEdit *m_reference;
    QLabel *m_previewTitle;
    FormContainerView *m_preview;
};

} // namespace kx
