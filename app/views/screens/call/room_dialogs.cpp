/*
 * Builds the content of an alert from a title, a text and buttons, shows it with showDialog() and
 * gives back the pressed button's value. Each show function picks its texts and hands the finished
 * content to alert(), while a click closes the dialog with the value bound to that button.
 * dataText() is a separate step that callers take first, because the data dialog shows its text as
 * passed.
 */
#include "views/screens/call/room_dialogs.h"

#include "config/size_config.h"
#include "helpers/utils.h"
#include "platform/dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStringDecoder>
#include <QVBoxLayout>
#include <vector>

namespace kx::RoomDialogs {
namespace {

// What a dialog shows of a data message at most.
constexpr int kMaxDataChars = 4000;

struct Button {
    QString text;
    bool result;
};

// The content is made without a parent; the caller has to pass it on to a dialog.
QWidget *alertContent(const QString &title, const QString &text, const std::vector<Button> &buttons)
{
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("kxRoomAlert"));
    auto *v = new QVBoxLayout(content);
    v->setContentsMargins(SizeConfig::gapWide, SizeConfig::gapPage, SizeConfig::gapWide, SizeConfig::gapSmall);
    v->setSpacing(SizeConfig::gapLarge);
    auto *heading = new QLabel(title, content);
    heading->setObjectName(QStringLiteral("kxRoomAlertTitle"));
    heading->setTextFormat(Qt::PlainText);
    v->addWidget(heading);
    auto *body = new QLabel(content);
    body->setObjectName(QStringLiteral("kxRoomAlertText"));
    // Set before the text, so that markup in a received message shows as characters.
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    body->setText(text);
    v->addWidget(body);
    auto *row = new QHBoxLayout();
    row->addStretch(1);
    for (const auto &b : buttons) {
        auto *button = new QPushButton(b.text, content);
        button->setFlat(true);
        // Copied for the click handler, since the button list is gone by the time a button is
        // pressed.
        const bool result = b.result;
        QObject::connect(button, &QPushButton::clicked, content, [content, result] { closeDialog(content, result); });
        row->addWidget(button);
    }
    v->addLayout(row);
    return content;
}

QCoro::Task<std::optional<bool>> alert(QWidget *context, QWidget *content)
{
    const QVariant answer = co_await showDialog(context, content);
    co_return optionalBool(answer);
}

} // namespace

QCoro::Task<std::optional<bool>> showDisconnectDialog(QWidget *context)
{
    return alert(context, alertContent(QStringLiteral("Disconnect"), QStringLiteral("Are you sure to disconnect?"),
                                       {{QStringLiteral("Cancel"), false}, {QStringLiteral("Disconnect"), true}}));
}

QCoro::Task<std::optional<bool>> showDataReceivedDialog(QWidget *context, QString text)
{
    return alert(context, alertContent(QStringLiteral("Received data"), text, {{QStringLiteral("OK"), true}}));
}

QCoro::Task<std::optional<bool>> showRecordingStatusChangedDialog(QWidget *context, bool active)
{
    return alert(context, alertContent(QStringLiteral("Room recording reminder"),
                                       active ? QStringLiteral("Room recording is active.")
                                              : QStringLiteral("Room recording is stoped."),
                                       {{QStringLiteral("OK"), true}}));
}

QString dataText(const QByteArray &payload)
{
    // Stateless, so that a multi-byte character cut off at the payload's end counts as an error
    // instead of being kept for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(payload);
    if (decoder.hasError()) {
        Utils::logDebug(QStringLiteral("Failed to decode: the payload is not UTF-8"));
        return QStringLiteral("Failed to decode");
    }
    // A text of 4000 UTF-16 units stays whole; one of 4001 becomes its first 4000 and an ellipsis.
    if (text.size() > kMaxDataChars) text = text.left(kMaxDataChars) + QChar(0x2026);
    return text;
}

} // namespace kx::RoomDialogs
