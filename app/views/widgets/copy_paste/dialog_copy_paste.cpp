#include "views/widgets/copy_paste/dialog_copy_paste.h"

#include "config/app_theme.h"
#include "helpers/alert_helper.h"
#include "locale/kx_localization.h"
#include "models/data.h"
#include "models/message_model.h"
#include "platform/icon_font.h"
#include "platform/navigator.h"
#include "providers/api/object_api.h"
#include "root_zone.h"
#include "services/object_service.h"
#include "spawn.h"
#include "views/widgets/object/object_list_tile.h"
#include "registry.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace kx {
namespace {

const char *const kUnable = "Unable paste in here";

void warnUnable(QWidget *context)
{
    AlertHelper::showWarning(KxLocalization::trans(context, QString::fromLatin1(kUnable)));
}

std::unique_ptr<PasteController> &controllerSlot()
{
    static std::unique_ptr<PasteController> controller;
    return controller;
}

QPointer<DialogCopyPaste> &shownPanel()
{
    static QPointer<DialogCopyPaste> panel;
    return panel;
}

QString currentRouteName()
{
    Navigator *nav = Registry::instance().navigator();
    if (!nav) return {};
    const auto route = nav->currentPageRoute();
    return route ? route->name() : QString();
}

} // namespace

PasteTarget::~PasteTarget() = default;

// --- controller --------------------------------------------------------

PasteController &PasteController::instance()
{
    auto &slot = controllerSlot();
    if (!slot) slot = std::make_unique<PasteController>();
    return *slot;
}

void PasteController::reset()
{
    controllerSlot().reset();
    if (shownPanel()) delete shownPanel().data();
}

void PasteController::addListener(PasteTarget *target) { m_listeners.push_back(target); }

void PasteController::removeListener(PasteTarget *target) { std::erase(m_listeners, target); }

QCoro::Task<> PasteController::onPasted(QWidget *context, ObjectModelPtr pastedObject,
                                        std::shared_ptr<MessageModel> pastedMessage, bool pasteVisible, bool pasteLock,
                                        QString pasteRoute)
{
    object = std::move(pastedObject);
    message = std::move(pastedMessage);
    visible = pasteVisible;
    lock = pasteLock;
    routeName = std::move(pasteRoute);
    const QPointer<QWidget> guard(context);
    if (m_listeners.empty()) {
        warnUnable(context);
        co_return;
    }
    PasteTarget *last = m_listeners.back();
    bool failed = false;
    try {
        co_await last->pasted(*this);
    } catch (...) {
        RootZone::report(std::current_exception());
        failed = true;
    }
    if (failed) warnUnable(guard);
}

QCoro::Task<bool> PasteController::didPastedToObject(QWidget *context, QString destObjectID,
                                                     std::optional<qint64> destTileId)
{
    const QPointer<QWidget> guard(context);
    std::optional<QString> sourceObject;
    std::optional<QString> sourceMessage;
    if (object) sourceObject = object->objectID;
    if (message) sourceMessage = message->messageID;
    const std::optional<QString> destination = destObjectID;
    const QString security = lock ? QStringLiteral("Private") : QStringLiteral("Public");
    const APIResult result = co_await ObjectAPI::instance().objectCopyRequest(false, destTileId, destination, security,
                                                                              sourceMessage, sourceObject, visible);
    if (!result.success) warnUnable(guard);
    co_return result.success;
}

// --- an object screen as a paste target --------------------------------

ObjectPasteTarget::ObjectPasteTarget(QString routeName, QWidget *screen)
    : QObject(screen)
    , m_route(std::move(routeName))
    , m_screen(screen)
{
    PasteController::instance().addListener(this);
}

ObjectPasteTarget::~ObjectPasteTarget()
{
    if (controllerSlot()) controllerSlot()->removeListener(this);
}

void ObjectPasteTarget::setDestination(const QString &objectID, std::optional<qint64> tileId)
{
    m_destination = objectID;
    m_tile = tileId;
}

QCoro::Task<> ObjectPasteTarget::pasted(PasteController &controller)
{
    const QPointer<ObjectPasteTarget> self(this);
    // A route without a name never matches.
    if (m_route.isEmpty() || controller.routeName != m_route) {
        warnUnable(m_screen);
        co_return;
    }
    const ObjectModelPtr dest = m_destination.isEmpty() ? nullptr : Registry::instance().objects().get(m_destination);
    const auto &me = Data::user();
    if (!dest || !me || dest->objectOwnerID != me->objectID) {
        warnUnable(m_screen);
        co_return;
    }
    const QString destination = m_destination;
    const std::optional<qint64> tile = m_tile;
    const bool done = co_await controller.didPastedToObject(m_screen, destination, tile);
    if (done && self) Q_EMIT self->pastedDone();
}

// --- the panel ---------------------------------------------------------

DialogCopyPaste *DialogCopyPaste::current() { return shownPanel(); }

DialogCopyPaste *DialogCopyPaste::show(QWidget *context)
{
    ClipboardDataInfo &clip = Data::clipboardData();
    if (clip.isEmpty() || shownPanel() || !context) return nullptr;
    ObjectModelPtr object;
    std::shared_ptr<MessageModel> message;
    if (const auto *o = std::get_if<ObjectModelPtr>(&clip.value); o && *o) {
        object = *o;
    } else if (const auto *m = std::get_if<std::shared_ptr<MessageModel>>(&clip.value); m && *m) {
        message = *m;
    } else {
        return nullptr;
    }
    auto *panel = new DialogCopyPaste(std::move(object), std::move(message), context->window());
    shownPanel() = panel;
    panel->place();
    panel->QWidget::show();
    panel->raise();
    return panel;
}

DialogCopyPaste::DialogCopyPaste(ObjectModelPtr object, std::shared_ptr<MessageModel> message, QWidget *window)
    : QFrame(window)
    , m_object(std::move(object))
    , m_message(std::move(message))
{
    setObjectName(QStringLiteral("kxCopyPaste"));
    setAttribute(Qt::WA_StyledBackground);
    setFixedSize(kWidth, m_object ? kObjectHeight : kMessageHeight);
    window->installEventFilter(this);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(0);
    auto *top = new QHBoxLayout;
    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("copyPasteClose"));
    close->setAutoRaise(true);
    auto *title = new QLabel(m_object ? QStringLiteral("Copied") : QStringLiteral("Message copied"), this);
    title->setObjectName(QStringLiteral("copyPasteTitle"));
    title->setTextFormat(Qt::PlainText);
    auto *go = new QToolButton(this);
    go->setObjectName(QStringLiteral("copyPasteGo"));
    go->setAutoRaise(true);
    // The glyphs follow the theme, also one switched to while the panel is up.
    const auto paintIcons = [close, go] {
        const QColor ink = AppTheme::current().iconColor;
        close->setIcon(IconFont::icon(Icons::close, ink));
        go->setIcon(IconFont::icon(Icons::copy_all, ink));
    };
    paintIcons();
    connect(&AppTheme::changes(), &ThemeChanges::themeChanged, this, paintIcons);
    top->addWidget(close);
    top->addWidget(title, 1);
    top->addWidget(go);
    column->addLayout(top);
    if (m_object) {
        auto *tile = new ObjectListTile(m_object, ObjectListTileOptions{}, this);
        tile->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(tile);
        auto *switches = new QHBoxLayout;
        const auto addSwitch = [this, switches](const QString &label, const QString &name) {
            auto *text = new QLabel(label, this);
            text->setTextFormat(Qt::PlainText);
            auto *box = new QCheckBox(this);
            box->setObjectName(name);
            switches->addWidget(text);
            switches->addWidget(box);
            return box;
        };
        m_visible = addSwitch(QStringLiteral("Visible"), QStringLiteral("copyPasteVisible"));
        switches->addSpacing(48);
        m_lock = addSwitch(QStringLiteral("Lock"), QStringLiteral("copyPasteLock"));
        switches->addStretch();
        column->addLayout(switches);
    }
    column->addStretch();
    connect(close, &QToolButton::clicked, this, &DialogCopyPaste::dismiss);
    connect(go, &QToolButton::clicked, this, &DialogCopyPaste::paste);
    auto *shortcut = new QShortcut(QKeySequence::Paste, window);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, &DialogCopyPaste::paste);
    connect(this, &QObject::destroyed, shortcut, &QObject::deleteLater);
}

void DialogCopyPaste::place()
{
    const QWidget *w = parentWidget();
    if (!w) return;
    // Centred, its bottom 160 below the middle of the window.
    move((w->width() - width()) / 2, std::max(0, w->height() / 2 + 160 - height()));
}

bool DialogCopyPaste::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize) place();
        if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ZOrderChange) raise();
    }
    return QFrame::eventFilter(watched, event);
}

void DialogCopyPaste::dismiss()
{
    Data::clipboardData().clear();
    shownPanel() = nullptr;
    hide();
    deleteLater();
}

void DialogCopyPaste::paste()
{
    if (shownPanel() != this) return;
    Data::clipboardData().clear();
    shownPanel() = nullptr;
    hide();
    deleteLater();
    QWidget *context = parentWidget();
    spawn(context,
          PasteController::instance().onPasted(context, m_object, m_message, m_visible && m_visible->isChecked(),
                                               m_lock && m_lock->isChecked(), currentRouteName()));
}

} // namespace kx
