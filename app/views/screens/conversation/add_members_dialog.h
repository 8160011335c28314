#pragma once
// Pickers of the user's contacts in a dialog; the answer is the chosen ids
// (none when dismissed).
#include <QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>

class QWidget;

namespace kx {

class ConversationModel;

// Contacts but those in `leftOut` (lower-case ids), several at once.
QCoro::Task<QStringList> pickContacts(QWidget *context, QString title, QSet<QString> leftOut);
// The contacts who are not members of `conversation` yet.
QCoro::Task<QStringList> pickNewMembers(QWidget *context, std::shared_ptr<ConversationModel> conversation);

} // namespace kx
