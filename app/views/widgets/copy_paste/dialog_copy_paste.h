#pragma once
// In-app copy and paste: a copy fills Data::clipboardData() and opens the
// floating paste panel, which stays on the window across page changes; its
// paste goes to the paste target opened most recently and still open.
// Every paste or close empties the clipboard.
#include "models/object_model.h"

#include <QCoroTask>
#include <QFrame>
#include <QPointer>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;

namespace kx {

class MessageModel;
class PasteController;

// A screen that takes pastes while it is open.
class PasteTarget {
public:
    virtual ~PasteTarget();
    // Takes the paste stored in `controller`; throws when it cannot.
    virtual QCoro::Task<> pasted(PasteController &controller) = 0;
};

class PasteController : public QObject {
    Q_OBJECT
public:
    static PasteController &instance();
    static void reset();

    void addListener(PasteTarget *target);
    void removeListener(PasteTarget *target);

    // Stores the paste and hands it to the last target; without one, or
    // when it fails: the warning "Unable paste in here".
    QCoro::Task<> onPasted(QWidget *context, ObjectModelPtr object, std::shared_ptr<MessageModel> message, bool visible,
                           bool lock, QString routeName);
    // The server copy of the stored paste into `destObjectID`; a refusal
    // shows the warning. True when the server made the copy.
    QCoro::Task<bool> didPastedToObject(QWidget *context, QString destObjectID, std::optional<qint64> destTileId);

    ObjectModelPtr object;
    std::shared_ptr<MessageModel> message;
    bool visible = false;
    bool lock = false;
    QString routeName;

private:
    std::vector<PasteTarget *> m_listeners;
};

// The paste target of a screen showing one object of its own: the paste
// must come from the same route and the object must be cached and mine;
// then the server copies the paste into it.
class ObjectPasteTarget : public QObject, public PasteTarget {
    Q_OBJECT
public:
    ObjectPasteTarget(QString routeName, QWidget *screen);
    ~ObjectPasteTarget() override;

    // `tileId`: the destination tile, when the paste goes onto one.
    void setDestination(const QString &objectID, std::optional<qint64> tileId = std::nullopt);
    QCoro::Task<> pasted(PasteController &controller) override;

Q_SIGNALS:
    // The server made the copy.
    void pastedDone();

private:
    QString m_route;
    QPointer<QWidget> m_screen;
    QString m_destination;
    std::optional<qint64> m_tile;
};

// The floating paste panel.
class DialogCopyPaste : public QFrame {
    Q_OBJECT
public:
    static constexpr int kWidth = 300;
    static constexpr int kObjectHeight = 140;
    static constexpr int kMessageHeight = 80;

    // Opens the panel for the clipboard's content on `context`'s window;
    // nothing when the clipboard is empty or a panel is already shown.
    static DialogCopyPaste *show(QWidget *context);
    static DialogCopyPaste *current();

    // The paste button: empties the clipboard, closes, hands the paste on.
    void paste();
    // The close button: empties the clipboard and closes.
    void dismiss();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    DialogCopyPaste(ObjectModelPtr object, std::shared_ptr<MessageModel> message, QWidget *window);
    void place();

    ObjectModelPtr m_object;
    std::shared_ptr<MessageModel> m_message;
    QCheckBox *m_visible = nullptr;
    QCheckBox *m_lock = nullptr;
};

} // namespace kx
