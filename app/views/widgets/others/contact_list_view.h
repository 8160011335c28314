#pragma once
// The searchable list of the user's contacts from which a screen picks one
// contact (radio buttons) or several (check boxes). The picks go to a
// ContactListViewNotifier that the host owns and reads when the user
// confirms. The list is a copy of Data::contactList taken when the view is
// made; it filters by display name or description (any case) and by tag.
#include <QAbstractListModel>
#include <QList>
#include <QStringList>
#include <QWidget>
#include <memory>

class QLabel;
class QListView;
class QStackedLayout;

namespace kx {

class FilterField;
class ObjectModel;
class RefreshLoading;
using ContactPtr = std::shared_ptr<ObjectModel>;

class ContactListViewNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void setListContactSelected(const QList<ContactPtr> &contacts);
    const QList<ContactPtr> &selected() const { return m_selected; }
    // Their ids in selection order.
    QStringList getListContactIDSelected() const;

Q_SIGNALS:
    void changed();

private:
    QList<ContactPtr> m_selected;
};

// The filter: contacts whose display name or description holds the query
// (lower case both), and whose tag is one of `tagIDs` when any are given; in
// the order of `all`.
class ContactFilter {
public:
    static QList<ContactPtr> apply(const QList<ContactPtr> &all, const QString &query, const QStringList &tagIDs);
    static QString displayName(const ObjectModel &contact);
};

// What is picked. Contacts are the same when their ObjectIDs are.
class ContactSelection {
public:
    explicit ContactSelection(bool multiSelect)
        : m_multi(multiSelect)
    {}
    bool isMultiSelect() const { return m_multi; }
    // Multi-select: false removes it, true appends it unless it is picked
    // (a row click never unpicks). Single: it becomes the one picked.
    void select(const ContactPtr &contact, bool wanted);
    bool isSelected(const QString &objectID) const;
    // What the notifier receives.
    QList<ContactPtr> picked() const;

private:
    bool m_multi;
    QList<ContactPtr> m_ticked;
    ContactPtr m_chosen;
};

class ContactListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles { ObjectIdRole = Qt::UserRole + 1, DescriptionRole, SelectedRole, InitialsRole };
    explicit ContactListModel(const ContactSelection &selection, QObject *parent = nullptr);
    void setContacts(QList<ContactPtr> contacts);
    ContactPtr contactAt(int row) const;
    void selectionChanged();
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    const ContactSelection &m_selection;
    QList<ContactPtr> m_rows;
};

// A row's name over its description, the pair centred in `text` with a gap
// between the lines.
struct ContactTextLines {
    QRect name;
    QRect description;
    static ContactTextLines of(const QRect &text, const QFont &name, const QFont &description);
};

class ContactListView : public QWidget {
    Q_OBJECT
public:
    ContactListView(QWidget *header, ContactListViewNotifier *notifier, bool multiSelect, QWidget *parent = nullptr);
    ~ContactListView() override;

    FilterField *filterField() const { return m_filter; }
    QListView *list() const { return m_list; }
    ContactListModel *model() const { return m_model; }
    // The "No data" / no-results text, shown in place of an empty list.
    QLabel *emptyText() const { return m_empty; }
    const ContactSelection &selection() const { return m_selection; }
    // Where the selection control of `row` is, in the list's viewport.
    QRect controlRect(int row) const;

    void runFilter(const QString &query, const QStringList &tagIDs);
    // Offers these contacts instead of the contact list.
    void setCandidates(QList<ContactPtr> contacts);
    void select(const ContactPtr &contact, bool wanted);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<ContactPtr> m_all;
    QString m_query;
    QStringList m_tagIDs;
    ContactSelection m_selection;
    ContactListViewNotifier *m_notifier;
    RefreshLoading *m_loading;
    FilterField *m_filter;
    QListView *m_list;
    ContactListModel *m_model;
    QLabel *m_empty;
    QStackedLayout *m_stack;
};

} // namespace kx
