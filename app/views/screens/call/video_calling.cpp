/*
 * Shows an outgoing call and turns its end into one signal for whoever opened the screen. The
 * constructor builds the widgets, connects to the OutgoingCall and only then starts it; the first
 * show begins the wait limit and the calling tone. An accepted call is handed to CallProvider with
 * its conversation, while any other end is reported to the provider and then sent out as closed
 * with a toast text. The tone is stopped on each of these ways out and in the destructor.
 */
#include "views/screens/call/video_calling.h"

#include "config/app_theme.h"
#include "config/size_config.h"
#include "locale/kx_localization.h"
#include "models/object_model.h"
#include "platform/ringtone.h"
#include "providers/call/call_provider.h"
#include "providers/call/outgoing_call.h"
#include "views/screens/call/call_widgets.h"
#include "views/widgets/avatar/object_avatar.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kx {

// The call is a child of this screen, so Qt deletes it after the destructor body has run, and that
// body may still ask it for its state.
VideoCalling::VideoCalling(const QString &conversationId, const QString &joinerId, QWidget *parent)
    : Screen(parent)
    , m_call(new OutgoingCall(conversationId, joinerId, this))
{
    setObjectName(QStringLiteral("kxVideoCalling"));
    setAttribute(Qt::WA_StyledBackground);
    auto *column = new QVBoxLayout(this);
    column->setSpacing(0);
    column->addStretch(1);
    column->addWidget(AppTheme::widgetLogo(this), 0, Qt::AlignHCenter);
    column->addSpacing(SizeConfig::gapPage);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("kxCallTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    column->addWidget(m_title);
    column->addSpacing(SizeConfig::gapPage);
    m_avatar = new ObjectAvatar(m_call->avatarObject(), SizeConfig::icon, false, this);
    m_avatar->setTapSuppressed(true);
    column->addWidget(m_avatar, 0, Qt::AlignHCenter);
    column->addSpacing(SizeConfig::gapSmall);
    m_name = new QLabel(this);
    m_name->setObjectName(QStringLiteral("kxCallName"));
    // Plain text, so a name that holds markup is shown as typed.
    m_name->setTextFormat(Qt::PlainText);
    m_name->setAlignment(Qt::AlignCenter);
    m_name->setWordWrap(true);
    column->addWidget(m_name);
    column->addSpacing(SizeConfig::gapPage);
    m_hangUp = callButton(false, this);
    m_hangUp->setObjectName(QStringLiteral("kxCallHangUp"));
    column->addWidget(m_hangUp, 0, Qt::AlignHCenter);
    column->addStretch(1);
    retranslate();
    refresh();

    connect(m_call, &OutgoingCall::changed, this, [this] { refresh(); });
    connect(m_hangUp, &QPushButton::clicked, m_call, &OutgoingCall::hangUp);
    connect(m_call, &OutgoingCall::accepted, this, [this](const ConversationModelPtr &conversation) {
        stopRingtone();
        CallProvider::instance().callingAccepted(conversation);
    });
    connect(m_call, &OutgoingCall::finished, this, [this](OutgoingCall::End how, const QString &failure) {
        stopRingtone();
        // The provider hears of the end before closed goes out, so a slot on closed already finds
        // it told.
        CallProvider::instance().callingClosed();
        switch (how) {
        case OutgoingCall::End::HungUp:
        // Hanging up and running out of time close without a toast: the empty text means there is
        // nothing to show.
        case OutgoingCall::End::NoAnswer: Q_EMIT closed(QString(), false); break;
        case OutgoingCall::End::Declined:
            Q_EMIT closed(KxLocalization::trans(this, QStringLiteral("call_decline")), false);
            break;
        case OutgoingCall::End::Busy:
            Q_EMIT closed(KxLocalization::trans(this, QStringLiteral("call_busy"),
                                                {{QStringLiteral("user"), m_call->joinerName()}}),
                          false);
            break;
        // The only end flagged as an error; its text comes from the failed request and is not
        // translated here.
        case OutgoingCall::End::RequestFailed: Q_EMIT closed(failure, true); break;
        }
    });
    // Started last, so a signal sent during start() already finds its slots and the finished
    // labels.
    m_call->start();
}

VideoCalling::~VideoCalling()
{
    // Closed from outside while ringing: the provider is told; nothing is sent.
    if (!m_call->isOver()) CallProvider::instance().callingClosed();
    stopRingtone();
}

void VideoCalling::refresh()
{
    m_avatar->setObject(m_call->avatarObject());
    m_name->setText(m_call->callerName());
}

void VideoCalling::stopRingtone()
{
    // May be called at any time and repeatedly: the pointer is null before the first show and
    // after a stop.
    if (m_ringtone) m_ringtone->stop();
    m_ringtone.reset();
}

void VideoCalling::retranslate()
{
    m_title->setText(KxLocalization::trans(this, QStringLiteral("Calling")) + QStringLiteral(" ... "));
}

void VideoCalling::showEvent(QShowEvent *event)
{
    Screen::showEvent(event);
    // Qt sends a show event each time the screen is shown again; the limit and the tone belong to
    // the first one only.
    if (m_shown) return;
    m_shown = true;
    m_call->startWaitLimit();
    // The call can be over before the screen appears. Its finished signal has then already passed,
    // so a tone started now would play on until the screen is destroyed.
    if (m_call->isOver()) return;
    m_ringtone = Ringtones::instance().make();
    m_ringtone->play(QStringLiteral("assets/media/calling.mp3"), 1.0);
}

} // namespace kx
