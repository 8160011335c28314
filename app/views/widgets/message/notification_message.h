#pragma once
// An activity notification inside a chat or a content pane: who acted, an
// action icon, and the object acted on, side by side 1 : 1 : 3. The icon
// opens the object's reactions or its access list, else shows the Body as
// a tooltip. The ids each kind reads and the icon's meaning are decided by
// the plan, which tests read without a window.
#include "models/message_model.h"
#include "models/object_model.h"
#include "platform/icon_font.h"

#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QHBoxLayout;
class QToolButton;

namespace kx {

class ObjectListTile;

namespace NotificationMessage {

enum class Tap { Tooltip, Reactions, AccessList };

struct Plan {
    QString actorId;
    QString objectId;
    QString objectTypeId;
    QString ownerId;
    QString iconName; // the glyph's name, for tests and the accessible name
    IconData icon;
    Tap tap = Tap::Tooltip;
    int tab = 0; // reactions: 0 comments, 2 likes, 3 dislikes
};

inline constexpr int kIconSize = 20;
inline constexpr int kTooltipMs = 10000;

// Kinds compare lower-cased; a kind none of the twelve reads the sender as
// actor, no object, and the map's owner, else `myId`.
Plan plan(const MessageModel &message, const QString &myId);

// "You" (translated) for the signed-in user, the loaded actor's display
// name, else "---".
QString actorText(const QString &actorId, const QString &myId, const ObjectModelPtr &actor,
                  const std::function<QString(const QString &)> &translate);

} // namespace NotificationMessage

class MessageNotification : public QWidget {
    Q_OBJECT
public:
    MessageNotification(MessageModelPtr message, const QColor &textColor, QWidget *parent = nullptr);

    const NotificationMessage::Plan &plan() const { return m_plan; }
    QString actorShown() const { return m_actorText; }
    ObjectModelPtr impacted() const { return m_object; }
    QToolButton *actionButton() const { return m_action; }
    // Loads still pending (tests wait for 0).
    int pendingLoads() const { return m_pending; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void onAction();
    void showActor();
    void showObject();
    void paintIcon();

    MessageModelPtr m_message;
    NotificationMessage::Plan m_plan;
    QString m_myId;
    QColor m_textColor; // invalid: the theme's text colour
    ObjectModelPtr m_actor;
    ObjectModelPtr m_object;
    QString m_actorText;
    QLabel *m_actorLabel = nullptr;
    QToolButton *m_action = nullptr;
    QHBoxLayout *m_row = nullptr;
    QWidget *m_objectPart = nullptr;
    int m_pending = 0;
};

} // namespace kx
