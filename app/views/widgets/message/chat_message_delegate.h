#pragma once
// The chat's message rows, painted from their plans: the day pill, the
// bubble with the Body, time and status mark, the reaction chips, the
// sender's avatar of a run. Each row's plan and geometry are kept per message
// and width (and for the local day they were made on), so scrolling plans and
// lays out only the rows that come into view, and a paint plans nothing.
#include "views/widgets/message/chat_message_plan.h"
#include "views/widgets/message/row_document.h"
#include "views/widgets/message/row_link_preview.h"
#include "views/widgets/message/row_painting.h"

#include <QHash>
#include <QListView>
#include <QLocale>
#include <optional>
#include <QStaticText>
#include <QStyledItemDelegate>
#include <QTimer>
#include <memory>
#include <vector>

namespace kx {

class MessageListModel;
class MessageMedia;
class MessageSelection;
class OverlayContainer;
class NotificationTexts;
class NotificationCells;
class HostedRows;

class ChatMessageDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit ChatMessageDelegate(QObject *parent = nullptr);

    void setContext(const ChatRowContext &context);
    const ChatRowContext &context() const { return m_context; }
    // Rows with a check box, highlighted while ticked (multi-select screen).
    void setSelection(MessageSelection *selection);
    bool isSelecting() const { return m_selection != nullptr; }

    // The plan of a row, with its neighbours from the model (kept with the row).
    ChatMessagePlan planAt(const QModelIndex &index, int width) const;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // Forgets the kept plan and geometry of one row (its message changed) or
    // of all (the theme, language or font changed).
    void invalidate(const QString &identity);
    // A row's neighbour came, went or changed: only its plan (gap,
    // separator, avatar) can differ, and it is laid out again only if it does.
    void neighbourChanged(const QString &identity);
    // Forgets the rows that preview `address`.
    void previewChanged(const QString &address);
    void invalidateAll();
    // The model holds another conversation: its rows are planned afresh;
    // the shaped times and drawn stamps are the look's and stay (up to a
    // bound: avatars differ from chat to chat).
    void conversationChanged();
    int cachedHeights() const { return int(m_rows.size()); }
    // Rows that come in out of view (older pages above the reader) take an
    // estimated height until they are laid out, when they come into view.
    void estimate(const QStyleOptionViewItem &option, const QModelIndex &index);
    bool isEstimated(const QModelIndex &index) const;
    // Planned and laid out, in view or ahead of it.
    bool isLaidOut(const QModelIndex &index) const;
    // Plans and lays out a row at the width its height is asked at.
    void layOut(const QStyleOptionViewItem &option, const QModelIndex &index);
    // Plans and lays out a row at an estimated height ahead of the view,
    // which keeps the estimate (it still reads as estimated) until layOut
    // hands it the real one.
    void layOutAhead(const QStyleOptionViewItem &option, const QModelIndex &index);
    // Takes at once what painting a laid-out row reads from elsewhere (a
    // notification's actor and object), for a row about to come into view.
    void prepare(const QStyleOptionViewItem &option, const QModelIndex &index);
    // How many times a row was planned and laid out (cache misses).
    int measuredRows() const { return m_measured; }

    // Where a row's status mark sits (tests and the view's click).
    QRect statusRect(const QStyleOptionViewItem &option, const QModelIndex &index) const;
    // A row's bubble (or centred block) and its time, in the view's coordinates.
    QRect bubbleRect(const QStyleOptionViewItem &option, const QModelIndex &index) const;
    QRect timeRect(const QStyleOptionViewItem &option, const QModelIndex &index) const;
    // The row of read-receipt avatars under a message; null when none.
    QRect seenRect(const QStyleOptionViewItem &option, const QModelIndex &index) const;
    // Forgets the heights of the rows whose receipts may have moved since
    // the last call (the conversation's members' read positions changed).
    void receiptsChanged(const MessageListModel &model);
    // The file or photo entry under `point`, or -1; its cell or row in `rect`.
    int entryAt(const QStyleOptionViewItem &option, const QModelIndex &index, const QPoint &point,
                QRect *rect = nullptr) const;
    // The images and downloads of the list's file and photo rows.
    MessageMedia *media() const { return m_media; }
    // The resolved texts and objects of activity notification rows.
    NotificationTexts *notifications() const { return m_notifications; }
    // The actors and objects of activity notification rows as chats show them.
    NotificationCells *notificationCells() const { return m_cells; }
    // The widgets of the rows the delegate does not paint.
    HostedRows *hosted() const { return m_hosted; }
    // Where a hosted row's widget goes, in the view's coordinates; null for
    // other rows (and a hosted kind whose renderer gave nothing).
    QRect hostedRect(const QStyleOptionViewItem &option, const QModelIndex &index) const;
    // A notification row's action icon, in the view's coordinates; null for other rows.
    QRect notificationIconRect(const QStyleOptionViewItem &option, const QModelIndex &index) const;
    // The link preview cards of text rows, one lookup per address.
    RowLinkPreviews *previews() const { return m_previews; }
    // The card of a row, in the view's coordinates; null without one.
    QRect previewRect(const QStyleOptionViewItem &option, const QModelIndex &index) const;
    // The picture a row's link names, in the view's coordinates; null without one.
    QRect pictureRect(const QStyleOptionViewItem &option, const QModelIndex &index) const;

    // What a tap at `point` reaches of a row's reactions.
    struct ReactionHit {
        enum class Kind { None, ReactButton, Chip };
        Kind kind = Kind::None;
        QString emoji; // the chip's
        QRect rect;    // the icon or chip, in the view's coordinates
    };
    // The "Show more" under a Body shown in part, in the view's coordinates;
    // null when the whole Body shows.
    QRect moreRect(const QStyleOptionViewItem &option, const QModelIndex &index) const;
    // Shows one more piece of the row's Body; the row is laid out again
    // when next asked, the pieces it shows already taken as they are.
    void showMore(const QString &identity);
    // The link of the row's Body under `point`, or "".
    QString linkAt(const QStyleOptionViewItem &option, const QModelIndex &index, const QPoint &point) const;

    // What a row shows of the message it answers or forwards; empty for other rows.
    struct Quoted {
        QString from; // "From " of a forward, "" for a reply
        QString sender;
        QStringList lines;
        bool italic = false; // a deleted message
        QRect rect;          // in the view's coordinates
    };
    Quoted quotedAt(const QStyleOptionViewItem &option, const QModelIndex &index) const;

    ReactionHit reactionAt(const QStyleOptionViewItem &option, const QModelIndex &index, const QPoint &point) const;
    // The reaction icon and every chip of a row, as a tap would reach them.
    std::vector<ReactionHit> reactionParts(const QStyleOptionViewItem &option, const QModelIndex &index) const;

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
        QRect seen;                             // read receipts
        bool notification = false;              // an activity notification's row
        QRect hosted;                           // a hosted widget's place, in the bubble
        bool photos = false;                    // the entries show as photos, else as file rows
        std::vector<QRect> entries;             // one cell or row per file entry
        std::shared_ptr<const PlainBody> plain; // the Body's pieces and lines (not of HTML)
        // The Body's parts in `text`, from its top: one per piece, drawn as
        // laid out in `plain` or as a document (a piece with links, HTML).
        struct Part {
            int top = 0;
            int height = 0;
            bool document = false;
        };
        std::vector<Part> parts;
        int documentWidth = 0;                       // the width the documents were laid out at
        QRect more;                                  // "Show more" under a Body shown in part
        std::shared_ptr<const QStaticText> timeText; // drawn right-aligned in `time`
        QRect preview;                               // the link preview card, under the text
        const RowLinkPreviews::Card *card = nullptr; // its content
        QRect picture;                               // a picture named by a link, over the card
        const RowLinkPreviews::Card *pictureCard = nullptr;
        QRect quote;                // the answered message, over the text
        QString quoteSender;        // its sender's name, elided to the quote
        QString quoteText;          // its first line, elided
        bool quoteItalic = false;   // it was deleted
        QRect forward;              // a forwarded message, under the text
        QString forwardFrom;        // "From "
        QString forwardSender;      // its sender's name, elided
        QStringList forwardLines;   // its text
        bool forwardItalic = false; // it was deleted
        QRect reactButton;          // beside others' bubbles
        QRect reactors;             // the box of the reaction chips
        std::vector<QRect> chips;   // one per chip emoji, then the total
        int height = 0;
    };
    // `earlier`: the row's body as last laid out, taken again if it is the same.
    Geometry layout(const ChatMessagePlan &plan, const MessageModel &message, const QRect &rect,
                    const std::shared_ptr<const PlainBody> &earlier = nullptr) const;

    // A row's plan and its geometry at the origin. The card pointers are not
    // kept (its cache may let it go): `placed` takes it again. Documents are
    // taken from their cache as drawn.
    struct Row {
        int width = 0;
        bool estimated = false; // only the height, not laid out yet
        int shownHeight = -1;   // laid out ahead: the estimate the view still has
        bool recheck = false;   // a neighbour changed: planned again before use
        qint64 validUntil = 0;  // ms: the plan reads the time (day labels, the 24-hour error mark)
        ChatMessagePlan plan;
        Geometry geometry;
    };
    // The row kept for `index` as it is, or none; `message` takes its message.
    const Row *keptRow(const QModelIndex &index, MessageModelPtr *message = nullptr) const;
    // The kept row of `index` at `width`, planned and laid out when missing or
    // stale (or estimated, unless `estimate`).
    const Row *rowAt(const QModelIndex &index, int width, bool estimate = false) const;
    int widthFor(const QStyleOptionViewItem &option) const;
    // The kept geometry moved to `rect`, with its document and card.
    Geometry placed(const Row &row, const MessageModel &message, const QRect &rect) const;
    // The kept geometry of a row at `option.rect`; empty without a row.
    Geometry geometryAt(const QStyleOptionViewItem &option, const QModelIndex &index) const;
    // The plan of a row, made afresh.
    ChatMessagePlan makePlan(const QModelIndex &index, int width) const;
    // The document of a part of the Body drawn as one.
    QTextDocument *documentOf(const Geometry &g, const MessageModel &message, int part) const;
    // A part's box in the view.
    static QRect partRect(const Geometry &g, int part)
    {
        const Geometry::Part &p = g.parts[size_t(part)];
        return QRect(g.text.left(), g.text.top() + p.top, g.text.width(), p.height);
    }

    ChatRowContext m_context;
    MessageSelection *m_selection = nullptr;
    MessageMedia *m_media;
    NotificationTexts *m_notifications;
    NotificationCells *m_cells;
    HostedRows *m_hosted;
    RowLinkPreviews *m_previews;
    RowDocumentCache m_documents;
    mutable Stamps m_stamps; // avatars and icons drawn alike on many rows
    static constexpr int kKeptStamps = 256;
    // Time texts shaped once: many rows show the same few.
    struct ShapedTime {
        std::shared_ptr<const QStaticText> text;
        int width = 0;
    };
    const ShapedTime &shapedTime(const QString &text, const QFont &font) const;
    mutable QHash<QString, ShapedTime> m_times;
    mutable QHash<QString, Row> m_rows; // by identity
    // The pieces of a long Body shown, by identity, where more than the first.
    QHash<QString, int> m_shownPieces;
    // Forgets every kept row, keeping room for the rows a list holds (the
    // table is not grown again, moving every row, as pages come in).
    static constexpr int kKeptRows = 512;
    void clearRows() const
    {
        keepBodies();
        m_rows.clear();
        m_rows.reserve(kKeptRows);
    }
    // The shaped Bodies of the rows being let go, by identity, at most
    // kKeptRows of the latest: a conversation shown again takes its text
    // as laid out (when still the same text, font and width).
    void keepBodies() const;
    mutable QHash<QString, std::shared_ptr<const PlainBody>> m_keptBodies;
    // The local day the kept rows were planned on, [start, end) in ms.
    mutable qint64 m_dayStart = 0;
    mutable qint64 m_dayEnd = 0;
    quint64 m_drops = 0; // kept rows dropped so far
    // Rows laid out with a preview address, by address: measured again when
    // its card arrives.
    mutable QMultiHash<QString, QString> m_previewRows;
    QHash<QString, qint64> m_seenTimes; // members' read positions last laid out
    QString m_lastSender;
    mutable int m_measured = 0;
    // The heights laid out so far, for estimates.
    mutable qint64 m_heightSum = 0;
    mutable int m_heightCount = 0;
};

// The chat's list: the newest page at the bottom, older pages asked for when
// scrolled to the top. Only the rows in view are painted.
class ChatMessageList : public QListView {
    Q_OBJECT
public:
    explicit ChatMessageList(MessageListModel *model, QWidget *parent = nullptr);

    ChatMessageDelegate *rowDelegate() const { return m_delegate; }
    MessageListModel *messages() const { return m_model; }
    // A strip under the rows that no row is drawn in (where the scroll-down
    // button sits).
    void setBottomReserve(int height)
    {
        if (viewportMargins().bottom() != height) setViewportMargins(0, 0, 0, height);
    }

    // While rows are laid out the view moves in steps: where it ends is
    // told by settled().
    bool layingOut() const { return m_layingOut; }

Q_SIGNALS:
    void settled();
    // A tap on the error mark of an own message.
    void resendRequested(const QString &identity);
    // A tap on the reaction icon beside a message, or on one of its chips;
    // `rect` in the viewport's coordinates.
    void reactTapped(const QString &identity, const QRect &rect);
    void chipTapped(const QString &identity, const QString &emoji, const QRect &rect);

public:
    // What a tap on a file or photo entry of a row does (the view's click).
    void openEntry(const QModelIndex &index, int entry);
    // The pop-over of who read up to a row, and when.
    void openReceipts(const QModelIndex &index);
    // A notification row opens the object it is about, when cached.
    void openNotificationTarget(const QModelIndex &index);
    // A tap on a notification row's action icon: the object's reactions, its
    // access list, or the Body as a tooltip.
    void notificationAction(const QModelIndex &index, const QRect &icon);
    OverlayContainer *receiptsOverlay() const { return m_receipts; }

    void doItemsLayout() override;
    // Shows the widgets of the hosted rows in view, keeps those of the rows
    // near it hidden where their rows are, and lets the others go.
    void placeHostedRows() { placeHostedRows(false); }

protected:
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    // The view builds one for every row it places (each visualRect too):
    // kept while what it is made of stays the same.
    void initViewItemOption(QStyleOptionViewItem *option) const override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void topReached();
    void bottomReached();
    // Plans and lays out every row again (theme, language or font changed).
    void forgetRows();
    // Lays out the rows in view that have an estimated height, keeping the
    // row the reader sees still; true when any was.
    bool layOutRowsInView() { return layOutRows(0, true); }
    // The same for the rows up to `margin` above and below the view.
    bool layOutRows(int margin, bool settle);
    // Lays out the estimated rows in view (and `margin` beyond) in the
    // delegate alone (the positions wait for the next layout, which moves
    // the view by what the rows above the reader's gained); true when any was.
    // `ahead`: laid out keeping their estimated heights for the view.
    bool measureRowsInView() { return measureRows(0); }
    bool measureRows(int margin, bool ahead = false);
    // The first row reaching into view (rows run top to bottom), or below `y`.
    int firstRowInView() const { return firstRowFrom(0); }
    int firstRowFrom(int y) const;
    // Where no other event waits, the rows near the view (aheadMargin above
    // and below it) are laid out, their widgets made and their objects
    // taken: a move that brings them into view only places and paints them.
    void prepareAhead();
    // `ahead`: widgets are made for the rows near the view too.
    void placeHostedRows(bool ahead);
    // How far from the view rows are prepared ahead (and their widgets kept).
    int aheadMargin() const { return viewport()->height() * 3 / 2; }
    // `row`'s neighbours changed: planned again when next asked, and laid
    // out again only if its plan changed.
    void recheckRow(int row);
    // Rechecks `row` at once; what its height changed by.
    int relayOut(int row);

    MessageListModel *m_model;
    ChatMessageDelegate *m_delegate;
    QTimer *m_ahead;
    bool m_keepBottom = true;
    bool m_pagingDown = false; // newer rows going in at the bottom: the reader stays
    int m_removedAbove = 0;    // the height of the rows let go above the reader
    // Rows gone in (+) or out (-) above the reader since the last layout:
    // the layout moves the view by as much, so the reader stays.
    int m_pendingShift = 0;
    bool m_layingOut = false;
    // Resized while at the newest rows: each layout ends there until the
    // view is moved away from them.
    bool m_stickBottom = false;
    // Resized further up: the row at the top of the view and how far above
    // the view's top it began, kept by each layout until the view is moved.
    struct TopRow {
        QString identity;
        int offset = 0;
    };
    std::optional<TopRow> m_keptTop;
    bool m_resizing = false; // the view's own geometry follows a resize
    // Puts the kept top row back where it was; false when it is gone.
    bool placeKeptTop();
    bool m_opened = false; // new rows came (a reset), not laid out yet
    struct ItemOptionKey {
        const QStyle *style = nullptr;
        QSize size;
        qint64 palette = 0;
        QFont font;
        QLocale locale;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        int state = 0;
        bool operator==(const ItemOptionKey &) const = default;
    };
    ItemOptionKey itemOptionKey() const;
    mutable std::optional<std::pair<ItemOptionKey, QStyleOptionViewItem>> m_itemOption;
    OverlayContainer *m_receipts = nullptr;
};

} // namespace kx
