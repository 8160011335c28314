#pragma once
// The "Searches" dialog of the search page: the user's saved searches and
// the service's suggestions, both chat messages of two service receivers.
// A saved search's row slides open (drag, or a right click for the same
// actions) to switch its notification or delete it. Choosing a saved search
// closes the dialog; choosing a suggestion leaves it open. A click outside
// does not close it; Escape and the back arrow do.
#include "views/screen.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include "views/widgets/list_view/row_list_view.h"

#include <QListView>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

class QMenu;

namespace kx {

class MessageModel;
class SearchOption;

// The rows of the dialog: headers, "No data", saved searches, suggestions
// and the loading row.
class SearchSavedListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum class Kind { SavedHeader, NoData, Saved, SuggestionHeader, Suggestion, Loading };
    enum Role { KindRole = Qt::UserRole + 1, NotifyRole, MessageIdRole };
    struct Row {
        Kind kind;
        std::shared_ptr<MessageModel> message;
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    // Rows made anew from the two lists (only messages of each list's kind).
    void show(const std::vector<std::shared_ptr<MessageModel>> &saved,
              const std::vector<std::shared_ptr<MessageModel>> &suggestions, bool loading);
    const Row *rowAt(int row) const;
    // One change per row of that message.
    void messageChanged(const QString &messageId);
    void messageRemoved(const QString &messageId);

private:
    std::vector<Row> m_rows;
};

// Paints the rows and lets a saved search's row slide open.
class SearchSavedListView : public RowListView {
    Q_OBJECT
public:
    explicit SearchSavedListView(QWidget *parent = nullptr);

    // The row whose pane is open (-1: none) and how far it is slid.
    int openRow() const { return m_openRow; }
    qreal offsetOf(int row) const { return row == m_openRow ? m_offset : 0; }
    qreal paneWidth() const;
    void openPane(int row);
    void closePane();
    // The pane's cells of an open row: 0 the notification toggle, 1 delete.
    QRect cellRect(int row, int cell) const;
    QMenu *contextMenu() const { return m_menu; }

Q_SIGNALS:
    void rowTapped(int row);
    void toggleTapped(int row);
    void deleteTapped(int row);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool slidable(int row) const;

    int m_openRow = -1;
    qreal m_offset = 0;
    int m_pressRow = -1;
    QPoint m_pressAt;
    qreal m_pressOffset = 0;
    bool m_dragging = false;
    QPointer<QMenu> m_menu;
};

class SearchSavedSuggestion : public Screen {
    Q_OBJECT
public:
    explicit SearchSavedSuggestion(QWidget *parent = nullptr);
    ~SearchSavedSuggestion() override;

    // As tall as the window lets it be.
    QSize sizeHint() const override;

    // The dialog over `context`'s window; `onSelect` gets each chosen option.
    // Completes when the dialog closed.
    static QCoro::Task<> open(QWidget *context, std::function<void(const SearchOption &)> onSelect);

    // Loads what is not synced yet from the server.
    QCoro::Task<> reloadData();

    const std::vector<std::shared_ptr<MessageModel>> &savedMessages() const { return m_saved; }
    const std::vector<std::shared_ptr<MessageModel>> &suggestionMessages() const { return m_suggestions; }
    bool isLoading() const { return m_loading; }
    SearchSavedListModel *model() const { return m_model; }
    SearchSavedListView *list() const { return m_list; }
    QWidget *backButton() const { return m_back; }

    void toggleNotify(const std::shared_ptr<MessageModel> &message);
    void deleteMessage(const std::shared_ptr<MessageModel> &message);

Q_SIGNALS:
    void selected(const kx::SearchOption &option);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void refresh();
    void choose(int row);
    void closeSearches();

    std::vector<std::shared_ptr<MessageModel>> m_saved;
    std::vector<std::shared_ptr<MessageModel>> m_suggestions;
    bool m_loading = false;
    bool m_closed = false;
    SearchSavedListModel *m_model;
    SearchSavedListView *m_list;
    QWidget *m_back = nullptr;
};

} // namespace kx
