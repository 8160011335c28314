/*
 * Fills the message and bucket template lists and makes new message templates. Both lists share
 * one constructor and differ in their screen value and in the bucket flag, which decides what an
 * owner may do with a row. Rows come from bloc(): showState() draws what it holds, while filter()
 * and refresh() ask it for other content through calls that mostly wait on one debounce timer.
 * Creating a template uploads the picture, creates a conversation on the server, adds it to the
 * stored list, announces the change and opens its chat, in that order.
 */
#include "views/screens/templates/template_lists.h"

#include "blocs/object_list/object_list_bloc.h"
#include "config/size_config.h"
#include "helpers/alert_helper.h"
#include "helpers/debounce_timer.h"
#include "locale/kx_localization.h"
#include "models/auth_info.h"
#include "models/data.h"
#include "models/object_model.h"
#include "providers/ws/change_bus.h"
#include "registry.h"
#include "services/object_service.h"
#include "spawn.h"
#include "views/widgets/list_view/list_view_object.h"
#include "views/widgets/others/refresh_loading.h"

#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace kx {

namespace {

ObjectListTileOptions templateTileOptions()
{
    ObjectListTileOptions options;
    options.showTime = true;
    options.showAvatarOwner = false;
    options.avatarSize = 24;
    options.showDistance = true;
    options.showSearchDistance = false;
    options.showAddContact = false;
    options.showReactionInfo = true;
    options.showUnread = false;
    options.showLastSeen = false;
    return options;
}

} // namespace

ItemFeatureFlag templateFeatureFlag(const ObjectModel &object, bool bucket)
{
    ItemFeatureFlag flag{};
    // The test for an empty owner matters: an object without an owner must not match a user whose
    // objectID is empty too. With nobody signed in this is false, which leaves share, tag and
    // copy.
    const bool owner =
        Data::user() && !object.objectOwnerID.isEmpty() && object.objectOwnerID == Data::user()->objectID;
    flag.canShare = true;
    flag.canTag = true;
    flag.canCopy = true;
    flag.canDelete = owner;
    flag.canEdit = bucket && owner;
    flag.canLock = bucket && owner;
    flag.canVisible = bucket && owner;
    return flag;
}

// --- the lists ----------------------------------------------------------------------

TemplateList::TemplateList(SCREEN screen, bool bucket, QWidget *parent)
    : ObjectListPage(screen, templateTileOptions(), false, parent)
    , m_debounce(new DebounceTimer(1, this))
{
    // The flag is captured by value because the callback outlives this constructor. For an owner's
    // row it gives delete on the message list, and delete, edit, lock and visibility on the bucket
    // list.
    list()->setFeatureFlag([bucket](const ObjectModel &object) { return templateFeatureFlag(object, bucket); });
    setRefreshable();
    connect(listLoading(), &RefreshLoading::refreshRequested, this, &TemplateList::refresh);
    showState();
    // The cached list is shown at once and completed from the server.
    const auto &auth = Data::authInfo();
    if (auth && auth->isAuthToken()) spawn(this, bloc()->initState(false));
}

TemplateList::~TemplateList() { m_debounce->dispose(); }

void TemplateList::filter(const std::optional<QStringList> &tags, const std::optional<QString> &text)
{
    if (text) {
        const QString value = *text;
        QPointer<TemplateList> self(this);
        // The text is copied because the caller's reference may be gone when the timer fires; the
        // QPointer turns a call that comes after the list's end into nothing.
        m_debounce->run([self, value] {
            if (self) self->bloc()->onFilterText(value);
        });
    } else if (tags) {
        bloc()->onFilterTags(*tags);
    }
}

void TemplateList::refresh()
{
    QPointer<TemplateList> self(this);
    // Waits on the same timer as the text filter, whereas tags bypass it.
    m_debounce->run([self] {
        if (self) spawn(self, self->bloc()->reload(true));
    });
}

void TemplateList::showState()
{
    showRows(bloc()->shownObjects(), KxLocalization::trans(this, QStringLiteral("No data")));
}

MessageTemplates::MessageTemplates(QWidget *parent)
    : TemplateList(SCREEN::TEMPLATE_LIST, false, parent)
{
    setObjectName(QStringLiteral("kxMessageTemplates"));
}

BucketTemplates::BucketTemplates(QWidget *parent)
    : TemplateList(SCREEN::BUCKET_TEMPLATE_LIST, true, parent)
{
    setObjectName(QStringLiteral("kxBucketTemplates"));
}

// --- CreateTemplateScreen ----------------------------------------------------------------

CreateTemplateScreen::CreateTemplateScreen(QWidget *parent)
    : CreateNamedConversation("Create template", "Template name", "Please enter Template Name", parent)
{
    setObjectName(QStringLiteral("kxCreateTemplate"));
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(SizeConfig::gapLarge, SizeConfig::gapSmall, SizeConfig::gapLarge, SizeConfig::gapSmall);
    column->addWidget(form());
    column->addStretch(1);
    setBody(body);
}

QCoro::Task<> CreateTemplateScreen::create()
{
    QPointer<CreateTemplateScreen> self(this);
    // A second tap while a creation is running ends here, so one form does not make two templates.
    if (isLoading() || !validate()) co_return;
    setLoading(true);
    const QString me = Data::user() ? Data::user()->objectID : QString();
    // A picture that cannot be uploaded leaves the template without one.
    const std::optional<QString> uploaded = co_await uploadAvatar(me);
    if (!self) co_return;
    // A failed upload has no value and becomes an empty string, so the server call gets a file id
    // that is present but empty.
    const std::optional<QString> fileId = uploaded.value_or(QString());
    const QString name = nameField()->text();
    const QStringList members{me};
    const std::optional<QString> icon = iconText();
    const QString type = ObjectTypes::ChatTemplate;
    auto created = co_await Registry::instance().objects().serverCreateConversation(name, members, fileId, icon, type);
    // The page can be closed during a wait, so every co_await here is followed by this test before
    // a member is touched.
    if (!self) co_return;
    setLoading(false);
    if (created.failed()) AlertHelper::showError(*created.error);
    const ObjectModelPtr made = created.value;
    if (!made) {
        AlertHelper::showError(KxLocalization::trans(this, QStringLiteral("Create Template fail")));
        co_return;
    }
    // The stored list is what pickers read first: it gains the template now.
    const ObjectModelList added{made};
    // Stored first and announced after, so that a listener rereading the list on the notice finds
    // the new template there.
    co_await Registry::instance().objects().addObjectInObjectList(added, ObjectService::kTemplateList);
    if (!self) co_return;
    Registry::instance().bus().notifyListChanged(ObjectService::kTemplateList);
    openChat(made->objectID);
}

} // namespace kx
