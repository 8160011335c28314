#pragma once
// The link preview card of a painted chat row: the first web address of a
// text message, shown under its text as the page's picture, title,
// description and host once a preview is found. Each address is looked up
// once per list (the preview store first, else one fenced fetch through
// LinkPreviewLoader); rows ask again for free while they are drawn.
#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <optional>

class QFont;
class QPainter;

namespace kx {

class MessageModel;

class RowLinkPreviews : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxAddresses = 256; // remembered; the oldest finished ones go first
    static constexpr int kCardMaxWidth = 320;
    static constexpr int kPictureMaxHeight = 160;
    static constexpr int kImageMaxHeight = 240; // a picture a link names, alone
    static constexpr int kPad = 8;

    struct Card {
        QString title;
        QString description;
        QString host;
        QPixmap picture;    // scaled to the card; null without one
        bool image = false; // the picture a link names, drawn alone
    };

    explicit RowLinkPreviews(QObject *parent = nullptr);

    // The address a row previews: the first web address of a text message's
    // Body that does not name a picture (of a long Body, among the words of
    // its first piece); "" for none.
    static QString addressOf(const MessageModel &message);
    // The picture a row shows: the first web address of a text message's
    // Body that names one (of a long Body, among the words of its first
    // piece); "" for none. A video is never drawn as a picture.
    static QString pictureOf(const MessageModel &message);

    // The card of `address` once found; null while it is looked up (the first
    // call starts that) and when nothing was found.
    const Card *card(const QString &address);
    // Lookups started, over the list's life (each address once).
    int lookups() const { return m_lookups; }

    // The card's size in `width` (at most kCardMaxWidth).
    static QSize cardSize(const Card &card, int width, const QFont &base);
    static void paintCard(QPainter &painter, const QRect &rect, const Card &card, const QFont &base);

Q_SIGNALS:
    // The card of `address` was found, or its picture arrived.
    void changed(const QString &address);

private:
    struct Entry {
        bool done = false;
        std::optional<Card> card;
    };
    QCoro::Task<> lookUp(QString address);
    QCoro::Task<> fetchPicture(QString address);
    // The first web address of the shown Body that names a picture (or not).
    static QString firstLink(const MessageModel &message, bool picture);
    void forgetOldest();

    QHash<QString, Entry> m_entries;
    QStringList m_order; // oldest first
    int m_lookups = 0;
};

} // namespace kx
