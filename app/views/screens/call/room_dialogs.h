#pragma once
// The room's alert dialogs: a title, a text and text buttons. Texts are shown
// as they are (plain text: the data dialog shows what another participant sent).
#include <QCoroTask>
#include <QString>
#include <optional>

class QWidget;

namespace kx::RoomDialogs {

// "Disconnect" / "Are you sure to disconnect?": true (Disconnect), false
// (Cancel), none (dismissed).
QCoro::Task<std::optional<bool>> showDisconnectDialog(QWidget *context);
// "Received data" with the text and "OK".
QCoro::Task<std::optional<bool>> showDataReceivedDialog(QWidget *context, QString text);
// "Room recording reminder" with whether recording is active, and "OK".
QCoro::Task<std::optional<bool>> showRecordingStatusChangedDialog(QWidget *context, bool active);

// A data message's payload as shown: UTF-8, else "Failed to decode"; very
// long texts are cut.
QString dataText(const QByteArray &payload);

} // namespace kx::RoomDialogs
