#pragma once
// The activity notifications ("/chat_notification"): the messages of the
// server's notification conversation as cards, newest first, read-only (no
// composer). Older ones come as the list is scrolled to its end; a row
// dragged to the left shows its delete action, a long press or right click
// opens the multi-select in delete-only mode, and "Clear all" empties the
// conversation on the server and here.
#include "models/message_model.h"
#include "views/framed_screen.h"

#include <QHash>
#include <QListView>
#include <QPointer>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QStyledItemDelegate>
#include <vector>

class QLabel;
class QTimer;
class QToolButton;

namespace kx {

class ChatBloc;
class LoadingView;
class MessageListModel;
class NotificationTexts;
enum class ActionType;

// The conversation's messages newest first, without the notice of its
// creation.
class NotificationRows : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit NotificationRows(MessageListModel *source, QObject *parent = nullptr);
    MessageModelPtr message(int row) const;
    MessageModelPtr message(const QModelIndex &index) const { return message(index.row()); }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    MessageListModel *m_source;
};

// Paints the cards, with a light divider under each and, on a row whose
// pane is open, the delete action at its end. Heights are cached per
// message and width.
class NotificationDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kPaneWidth = 80;

    NotificationDelegate(NotificationRows *rows, QObject *parent = nullptr);

    NotificationTexts *texts() const { return m_texts; }
    void setOpen(const QSet<QString> *open) { m_open = open; }
    void invalidate(const QString &identity) { m_heights.remove(identity); }
    // The delete action of an open row.
    static QRect paneRect(const QRect &row);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    NotificationRows *m_rows;
    NotificationTexts *m_texts;
    const QSet<QString> *m_open = nullptr;
    mutable QHash<QString, QPair<int, int>> m_heights; // identity -> (width, height)
};

class NotificationScreen : public FramedScreen {
    Q_OBJECT
public:
    explicit NotificationScreen(QWidget *parent = nullptr);
    ~NotificationScreen() override;

    ChatBloc &bloc() const { return *m_bloc; }
    QListView *list() const { return m_list; }
    NotificationRows *rows() const { return m_rows; }
    // The conversation's messages as held, oldest first; null until loaded.
    MessageListModel *messages() const { return m_model; }
    NotificationDelegate *rowDelegate() const { return m_delegate; }
    QLabel *emptyText() const { return m_empty; }
    LoadingView *spinner() const { return m_spinner; }
    QWidget *selectionDialog() const { return m_selectDialog; }

    // The messages whose delete pane is open.
    const std::vector<MessageModelPtr> &selection() const { return m_selection; }
    // Opens or closes the delete pane of a row (a drag to the left or right).
    void setPaneOpen(const QString &identity, bool open);
    // The open rows' delete action: asks, then deletes them.
    void deleteSelection();
    // Long press or right click on a row.
    void openSelection(const QString &identity);
    void clearAll();
    // The newest page again (F5, the refresh button).
    void reload();
    // "Clear all" in the side menu.
    void navigationItemTapped(const QString &route) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void retranslate() override;
    void applyTheme() override;

private:
    QCoro::Task<> start();
    void rebuild();
    void ensureList(const QString &conversationId);
    void onScrolled();
    void openTarget(const MessageModelPtr &message);
    QCoro::Task<> confirmDelete();
    QCoro::Task<> deleteChosen(std::vector<MessageModelPtr> messages, ActionType action);
    QCoro::Task<> confirmClearAll();
    QCoro::Task<> remove(std::vector<MessageModelPtr> messages);

    ChatBloc *m_bloc;
    QWidget *m_body;
    LoadingView *m_spinner;
    QLabel *m_empty;
    QToolButton *m_refresh = nullptr;
    MessageListModel *m_model = nullptr;
    NotificationRows *m_rows = nullptr;
    NotificationDelegate *m_delegate = nullptr;
    QListView *m_list = nullptr;
    std::vector<MessageModelPtr> m_selection;
    QSet<QString> m_open; // identities of m_selection
    QPointer<QWidget> m_selectDialog;
    QPointer<QTimer> m_press;
    QPoint m_pressedAt;
    QString m_pressedRow;
};

} // namespace kx
