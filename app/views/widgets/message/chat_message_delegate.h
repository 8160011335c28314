#pragma once
// The chat's message rows, painted from their plans: the day pill, the
// bubble with the Body, time and status mark, the reaction chips, the
// sender's avatar of a run. Heights are cached per message and width, so
// scrolling lays out only the rows that come into view.
#include "views/widgets/message/chat_message_plan.h"

#include <QHash>
#include <QListView>
#include <QStyledItemDelegate>
#include <vector>

namespace kx {

class MessageListModel;
class MessageMedia;
class MessageSelection;

class ChatMessageDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit ChatMessageDelegate(QObject *parent = nullptr);

    void setContext(const ChatRowContext &context);
    const ChatRowContext &context() const { return m_context; }
    // Rows with a check box, highlighted while ticked (multi-select screen).
    void setSelection(MessageSelection *selection) { m_selection = selection; }
    bool isSelecting() const { return m_selection != nullptr; }

    // The plan of a row, with its neighbours from the model.
    ChatMessagePlan planAt(const QModelIndex &index, int width) const;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // Forgets the cached height of one row (its message changed) or of all.
    void invalidate(const QString &identity);
    void invalidateAll() { m_heights.clear(); }
    int cachedHeights() const { return int(m_heights.size()); }
    // How many times a row was laid out to find its height (cache misses).
    int measuredRows() const { return m_measured; }

    // Where a row's status mark sits (tests and the view's click).
    QRect statusRect(const QStyleOptionViewItem &option, const QModelIndex &index) const;
    // The file or photo entry under `point`, or -1; its cell or row in `rect`.
    int entryAt(const QStyleOptionViewItem &option, const QModelIndex &index, const QPoint &point,
                QRect *rect = nullptr) const;
    // The images and downloads of the list's file and photo rows.
    MessageMedia *media() const { return m_media; }

private:
    struct Geometry {
        int top = 0;  // below gap, separator and margin
        QRect pill;   // day separator
        QRect bubble; // bubble or centre block
        QRect text;
        QRect avatar;
        QRect time;
        QRect status;
        QRect check;
        bool photos = false;        // the entries show as photos, else as file rows
        std::vector<QRect> entries; // one cell or row per file entry
        int height = 0;
    };
    Geometry layout(const ChatMessagePlan &plan, const MessageModel &message, const QRect &rect) const;

    void paintEntries(QPainter *p, const Geometry &g, const MessageModel &message, const QFont &base) const;

    ChatRowContext m_context;
    MessageSelection *m_selection = nullptr;
    MessageMedia *m_media;
    mutable QHash<QString, QPair<int, int>> m_heights; // identity -> (width, height)
    mutable int m_measured = 0;
};

// The chat's list: the newest page at the bottom, older pages asked for when
// scrolled to the top. Only the rows in view are painted.
class ChatMessageList : public QListView {
    Q_OBJECT
public:
    explicit ChatMessageList(MessageListModel *model, QWidget *parent = nullptr);

    ChatMessageDelegate *rowDelegate() const { return m_delegate; }
    MessageListModel *messages() const { return m_model; }

Q_SIGNALS:
    // A tap on the error mark of an own message.
    void resendRequested(const QString &identity);

public:
    // What a tap on a file or photo entry of a row does (the view's click).
    void openEntry(const QModelIndex &index, int entry);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void topReached();

    MessageListModel *m_model;
    ChatMessageDelegate *m_delegate;
    bool m_keepBottom = true;
    int m_fromBottom = 0;
};

} // namespace kx
