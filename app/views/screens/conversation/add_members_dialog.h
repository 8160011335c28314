#pragma once
// New members of a chat, chosen in the share destination chooser; the answer
// is the chosen ids (none when the user went back).
#include "blocs/object/share_destination_data.h"

#include <QCoroTask>
#include <QStringList>
#include <memory>

class QWidget;

namespace kx {

class ConversationModel;

// The chooser as `opener` configures it, its current members left out.
QCoro::Task<QStringList> pickNewMembers(QWidget *context, std::shared_ptr<ConversationModel> conversation,
                                        ShareOpener opener);

} // namespace kx
