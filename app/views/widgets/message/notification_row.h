#pragma once
// The rows of the activity notifications: who acted (avatar), what happened
// (the server's template with the objects' names in place of their ids, else
// the Body) and when (a relative day over the time). The ids a row reads per
// kind and the texts are decided here; NotificationTexts loads the objects
// and remembers the resolved texts; the chat row delegate draws the row.
#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QPainter;

namespace kx {

class MessageModel;
class ObjectModel;

namespace NotificationRow {

inline constexpr int kAvatarRadius = 24;
inline constexpr int kGap = 4;
inline constexpr int kMaxLines = 3;
inline constexpr int kTimeFontPixels = 15; // the large body size minus 1
inline constexpr int kPad = 8;

// True for the activity kinds this row draws.
bool isNotification(const MessageModel &message);

// Who acted; "" when the kind's key is missing or of the wrong type.
QString actorId(const MessageModel &message, const QString &myId);
// What the notification is about; the map's "ObjectID" by default.
QString targetId(const MessageModel &message);
// "ObjectOwnerID", or "".
QString ownerId(const MessageModel &message);

// The texts between each "{" and the nearest following "}", in order.
QStringList placeholders(const QString &templateText);
// Every "{id}" whose object `nameOf` knows replaced by its name in double
// quotes; unknown ids stay as they are.
QString resolve(const QString &templateText, const std::function<std::optional<QString>(const QString &)> &nameOf);
// The text shown once the template is resolved: the template when at least
// one placeholder was replaced, else the Body.
QString shownText(const MessageModel &message, const QString &resolved);

// "Today \n hh:mm AP", "Yesterday ...", "<n> days ago ..." for 2 to 6 days
// back, else "MMM dd" this year or "MMM dd, yyyy"; "" for a time of 0.
QString timeText(qint64 unixTime);

// The row's parts in a box `width` wide whose text is `text`.
struct Geometry {
    QRect avatar;
    QRect text;
    QRect time;
    int height = 0;
};
Geometry layout(const QRect &rect, const QString &text, const QString &time, const QFont &base);
// Paints the row: the actor's avatar (a grey circle without one), the text
// cut after three lines and the time.
void paint(QPainter &p, const QRect &rect, const QString &text, const QString &time,
           const std::shared_ptr<ObjectModel> &actor, const QFont &base);

} // namespace NotificationRow

// The resolved texts and loaded objects of the notification rows of a list.
// Each row starts its loads once; a change is announced for that row.
class NotificationTexts : public QObject {
    Q_OBJECT
public:
    explicit NotificationTexts(QObject *parent = nullptr);

    // The text to show now (the Body until the template is resolved); the
    // first call for a message starts its loads.
    QString shownText(const MessageModel &message, const QString &identity);
    // The actor in the cache, else the notification account; may be null.
    std::shared_ptr<ObjectModel> actor(const MessageModel &message) const;

Q_SIGNALS:
    // The row's text or its objects changed: draw it again.
    void rowChanged(const QString &identity);

private:
    QCoro::Task<QString> resolveTemplate(QString templateText);
    QCoro::Task<> load(QStringList ids);

    QHash<QString, QString> m_texts; // identity -> resolved text
    QSet<QString> m_started;
};

} // namespace kx
