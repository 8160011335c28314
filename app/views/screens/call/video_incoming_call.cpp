/*
 * Rings for an incoming call and passes the user's answer to the IncomingCall, which it watches
 * but does not own. The buttons and Escape stop the tone and call decline, accept or dismiss; none
 * of them closes the dialog. It goes when the call reports its end or is destroyed, both of which
 * lead through finishOnce to a single done signal. The tone starts on construction, the answer
 * limit when the dialog is shown.
 */
#include "views/screens/call/video_incoming_call.h"

#include "config/app_theme.h"
#include "config/size_config.h"
#include "locale/kx_localization.h"
#include "models/object_model.h"
#include "platform/ringtone.h"
#include "providers/call/call_provider.h"
#include "registry.h"
#include "services/object_service.h"
#include "views/screens/call/call_widgets.h"
#include "views/widgets/avatar/object_avatar.h"

#include <QHBoxLayout>
#include <algorithm>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kx {

// The call must not be null here, since its conversation is read at once. Later uses go through
// the QPointer, which turns null if the call is deleted first.
VideoIncomingCall::VideoIncomingCall(IncomingCall *call, QWidget *parent)
    : Screen(parent)
    , m_call(call)
{
    setObjectName(QStringLiteral("kxVideoIncomingCall"));
    // A dialog: the rounded panel under it is its background.
    setAttribute(Qt::WA_StyledBackground, false);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(SizeConfig::gapWide, SizeConfig::gapWide, SizeConfig::gapWide, SizeConfig::gapWide);
    m_box = new QWidget(this);
    outer->addStretch(1);
    outer->addWidget(m_box, 0, Qt::AlignHCenter);
    outer->addStretch(1);

    auto *column = new QVBoxLayout(m_box);
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);
    // Never narrower or lower than what it holds (at least 100 wide): a
    // squeezed box drew the name over the avatar.
    column->setSizeConstraint(QLayout::SetMinimumSize);
    column->addWidget(AppTheme::widgetLogo(m_box), 0, Qt::AlignHCenter);
    column->addSpacing(SizeConfig::gapPage);
    m_title = new QLabel(m_box);
    m_title->setObjectName(QStringLiteral("kxCallTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    column->addWidget(m_title);
    column->addSpacing(SizeConfig::gapPage);

    const auto conversation = call->conversation;
    ObjectModelPtr object = Registry::instance().objects().get(conversation->id);
    // With no object known for the conversation, a group object made from its id and title gives
    // the avatar something to draw.
    if (!object) {
        object = ObjectModel::empty(conversation->id);
        object->objectTypeID = QString(ObjectTypes::Group);
        object->name = conversation->getTitle();
    }
    auto *avatar = new ObjectAvatar(object, SizeConfig::iconLarge, false, m_box);
    avatar->setTapSuppressed(true);
    column->addWidget(avatar, 0, Qt::AlignHCenter);
    column->addSpacing(SizeConfig::gapSmall);
    auto *name = new QLabel(m_box);
    name->setObjectName(QStringLiteral("kxCallName"));
    // The title can hold text chosen by other people, so it is shown as typed and never read as
    // markup.
    name->setTextFormat(Qt::PlainText);
    name->setAlignment(Qt::AlignCenter);
    name->setWordWrap(true);
    name->setText(conversation->getTitle());
    column->addWidget(name);
    column->addSpacing(SizeConfig::gapPage);

    auto *row = new QHBoxLayout();
    row->setSpacing(SizeConfig::gapPage);
    row->addStretch(1);
    m_decline = callButton(false, m_box);
    m_decline->setObjectName(QStringLiteral("kxCallDecline"));
    m_accept = callButton(true, m_box);
    m_accept->setObjectName(QStringLiteral("kxCallAccept"));
    row->addWidget(m_decline);
    row->addWidget(m_accept);
    row->addStretch(1);
    column->addLayout(row);
    retranslate();

    // The tone stops first, so it is silent whatever the call does next and even if the call is
    // already gone.
    connect(m_decline, &QPushButton::clicked, this, [this] {
        stopRingtone();
        if (m_call) m_call->decline();
    });
    connect(m_accept, &QPushButton::clicked, this, [this] {
        stopRingtone();
        if (m_call) m_call->accept();
    });
    // The call ends, then goes: whoever shows the dialog hears of it once.
    connect(call, &IncomingCall::ended, this, [this] {
        stopRingtone();
        finishOnce();
    });
    // Covers a call deleted without reporting its end; after a normal end finishOnce ignores this
    // second notice.
    connect(call, &QObject::destroyed, this, [this] { finishOnce(); });

    m_ringtone = Ringtones::instance().make();
    m_ringtone->play(QStringLiteral("assets/media/ring.mp3"), 0.8);
}

// The order matters: Qt would cut the connections by itself only in the QObject destructor, after
// dismiss() has run, and the end would then reach a half-destroyed dialog and emit done. A call
// that has already ended is left alone.
VideoIncomingCall::~VideoIncomingCall()
{
    stopRingtone();
    // Going now: the call's end must not come back to this dialog.
    if (m_call) QObject::disconnect(m_call, nullptr, this, nullptr);
    // Taken away while still ringing (closed with the window): that declines.
    if (m_call && m_call->isOpen()) m_call->dismiss();
}

void VideoIncomingCall::finishOnce()
{
    if (m_finished) return;
    // Set before the signal, so a slot that makes the call end or go away again cannot cause a
    // second done.
    m_finished = true;
    Q_EMIT done();
}

void VideoIncomingCall::stopRingtone()
{
    if (m_ringtone) m_ringtone->stop();
    m_ringtone.reset();
}

void VideoIncomingCall::retranslate()
{
    m_title->setText(KxLocalization::trans(this, QStringLiteral("Incoming call")));
}

void VideoIncomingCall::showEvent(QShowEvent *event)
{
    Screen::showEvent(event);
    // The two minutes count from the dialog on screen.
    if (m_call) m_call->startAnswerLimit();
}

void VideoIncomingCall::keyPressEvent(QKeyEvent *event)
{
    // Escape dismisses rather than declines, and the key goes no further. Without a call it is
    // handled as in any other screen.
    if (event->key() == Qt::Key_Escape && m_call) {
        stopRingtone();
        m_call->dismiss();
        return;
    }
    Screen::keyPressEvent(event);
}

void VideoIncomingCall::resizeEvent(QResizeEvent *event)
{
    Screen::resizeEvent(event);
    // At most three quarters of the window it rings over.
    m_box->setMaximumWidth(std::max({100, m_box->minimumWidth(), window()->width() * 3 / 4}));
}

} // namespace kx
