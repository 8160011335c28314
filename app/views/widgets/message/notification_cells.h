#pragma once
// Activity notifications as chat rows: who acted, the action icon and the
// object acted on, side by side 1 : 1 : 3, painted by the row delegate.
// Each row's two objects load once; what arrives after the rows were let go
// (another conversation shown) is dropped.
#include "models/message_model.h"
#include "models/object_model.h"
#include "views/widgets/message/notification_message.h"

#include <QFont>
#include <QHash>
#include <QObject>
#include <QRect>
#include <QStaticText>

class QPainter;

namespace kx {

class NotificationCells : public QObject {
    Q_OBJECT
public:
    explicit NotificationCells(QObject *parent = nullptr);

    struct Cells {
        NotificationMessage::Plan plan;
        ObjectModelPtr actor;  // none until loaded
        ObjectModelPtr object; // the object acted on, none until loaded
        int pending = 0;       // loads not ended yet
        // The texts as last drawn, elided and shaped for their boxes: taken
        // again while the texts, the font and the width stay the same.
        struct Shaped {
            int width = -1;
            QFont font;
            QString actorText, name;
            QStaticText actor, shown;
        };
        mutable Shaped shaped;
    };
    // The row's cells; the first call for a row starts its loads.
    const Cells &cells(const MessageModel &message, const QString &identity);
    // Lets every row go: loads still running are dropped when they end.
    void clear();
    // Loads not ended yet, over every row (tests wait for 0).
    int pending() const;
    // Loads that ended after their rows were let go, so far.
    int dropped() const { return m_dropped; }
    // How many rows are kept made.
    qsizetype kept() const { return m_rows.size(); }

    // The three parts in a row's box.
    struct Geometry {
        QRect actor;
        QRect icon;
        QRect object;
        int height = 0;
    };
    static constexpr int kRowHeight = 40;
    static Geometry layout(const QRect &rect);
    static void paint(QPainter &p, const QRect &rect, const Cells &cells, const QString &actorText, const QFont &base);
    // Elides and shapes a row's texts for `rect`, as the paint would.
    static void shape(const QRect &rect, const Cells &cells, const QString &actorText, const QFont &base);

Q_SIGNALS:
    void rowChanged(const QString &identity);

private:
    QHash<QString, Cells> m_rows; // by identity
    quint64 m_generation = 0;
    // A long scroll meets thousands of rows: past this many the kept ones
    // are let go and the rows in view made again.
    static constexpr int kKeptNotificationRows = 512;
    int m_dropped = 0;
};

} // namespace kx
