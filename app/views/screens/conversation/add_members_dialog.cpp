/*
 * Lets the user choose whom to add to a conversation, handing its present joiners to the chooser,
 * and returns the chosen ids; a missing conversation or a chooser that yields nothing gives an
 * empty list.
 */
#include "views/screens/conversation/add_members_dialog.h"

#include "models/conversation_model.h"
#include "models/object_model.h"
#include "platform/view_sheets.h"
#include "registry.h"

namespace kx {

QCoro::Task<QStringList> pickNewMembers(QWidget *context, std::shared_ptr<ConversationModel> conversation,
                                        ShareOpener opener)
{
    if (!conversation) co_return QStringList();
    QList<ObjectModelPtr> members;
    for (const Joiner &j : conversation->joiners) members << ObjectModel::empty(j.joinerID.toLower());
    auto chosen = co_await Registry::instance().sheets().chooseDestinations(
        context, shareChooserOptions(opener, nullptr, members));
    QStringList ids;
    // Ids differing only in case count as one, and the first spelling is kept.
    if (chosen)
        for (const auto &o : chosen->selectedObjects())
            if (o && !ids.contains(o->objectID, Qt::CaseInsensitive)) ids << o->objectID;
    co_return ids;
}

} // namespace kx
