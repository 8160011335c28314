#pragma once
// The picker of new members of a conversation: the user's contacts who are
// not members yet, in a dialog; its answer is the chosen ids (none when
// dismissed).
#include <QCoroTask>
#include <QStringList>
#include <memory>

class QWidget;

namespace kx {

class ConversationModel;

QCoro::Task<QStringList> pickNewMembers(QWidget *context, std::shared_ptr<ConversationModel> conversation);

} // namespace kx
