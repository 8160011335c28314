#include "views/screens/conversation/add_members_dialog.h"

#include "config/size_config.h"
#include "helpers/alert_helper.h"
#include "helpers/utils.h"
#include "locale/kx_localization.h"
#include "models/conversation_model.h"
#include "models/data.h"
#include "models/object_model.h"
#include "platform/dialogs.h"
#include "views/widgets/others/contact_list_view.h"

#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

namespace kx {

QCoro::Task<QStringList> pickContacts(QWidget *context, QString title, QSet<QString> leftOut)
{
    auto *notifier = new ContactListViewNotifier;
    auto *content = new QWidget;
    notifier->setParent(content);
    content->setObjectName(QStringLiteral("kxPickContacts"));
    auto *layout = new QVBoxLayout(content);
    auto *list = new ContactListView(nullptr, notifier, true, content);
    QList<ContactPtr> candidates;
    for (const auto &c : Data::contactList())
        if (c && !leftOut.contains(c->objectID.toLower())) candidates << c;
    list->setCandidates(candidates);
    layout->addWidget(list);
    content->setMinimumSize(SizeConfig::dialogMaxWidth, SizeConfig::errorMinHeight);
    auto *done = new QPushButton(KxLocalization::trans(context, QStringLiteral("Done")));
    done->setObjectName(QStringLiteral("kxDialogConfirm"));
    QObject::connect(done, &QPushButton::clicked, content,
                     [content, notifier] { closeDialog(content, notifier->getListContactIDSelected()); });
    AlertHelper::FormOptions options;
    options.submitButton = done;
    const QVariant result = co_await AlertHelper::showDialogForm(context, title, content, options);
    co_return result.toStringList();
}

QCoro::Task<QStringList> pickNewMembers(QWidget *context, std::shared_ptr<ConversationModel> conversation)
{
    if (!conversation) co_return QStringList();
    QSet<QString> members;
    for (const Joiner &j : conversation->joiners) members.insert(j.joinerID.toLower());
    if (const auto &me = Data::user()) members.insert(me->objectID.toLower());
    const QString title = KxLocalization::trans(context, QStringLiteral("Add members"));
    QStringList picked = co_await pickContacts(context, title, members);
    co_return picked;
}

} // namespace kx
