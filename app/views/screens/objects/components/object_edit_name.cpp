/*
 * Lets the user rename an object through one text field and stores the answer the server gives.
 * The constructor works on the cached copy of the object when there is one, and fills the field
 * from startName(). handleOnSave() then checks the text, locks the form through setSaving(),
 * awaits the API call, writes the returned object to the object service and emits saved(). The
 * editor can be destroyed during either wait, so the coroutine checks a QPointer before it touches
 * members again.
 */
#include "views/screens/objects/components/object_edit_name.h"

#include "config/app_theme.h"
#include "config/size_config.h"
#include "helpers/alert_helper.h"
#include "helpers/data_helper.h"
#include "locale/kx_localization.h"
#include "models/conversation_model.h"
#include "models/object_model.h"
#include "providers/api/api_result.h"
#include "providers/api/object_api.h"
#include "registry.h"
#include "services/conversation_service.h"
#include "services/object_service.h"
#include "views/widgets/others/refresh_loading.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace kx {

ObjectEditName::ObjectEditName(std::shared_ptr<ObjectModel> object, QWidget *parent)
    : Screen(parent)
    , m_given(std::move(object))
{
    setObjectName(QStringLiteral("kxObjectEditName"));
    // A null object skips the lookup and ends with an empty model, so m_editing can be
    // dereferenced below.
    m_editing = m_given ? Registry::instance().objects().get(m_given->objectID) : nullptr;
    if (!m_editing) m_editing = m_given ? m_given : ObjectModel::empty();
    auto *form = new QWidget;
    form->setObjectName(QStringLiteral("kxObjectEditNameForm"));
    auto *v = new QVBoxLayout(form);
    v->setContentsMargins(SizeConfig::gapLarge, SizeConfig::gapLarge, SizeConfig::gapLarge, SizeConfig::gapLarge);
    v->addWidget(new QLabel(KxLocalization::trans(this, QStringLiteral("Name")), form));
    m_field = new QLineEdit(startName(*m_editing), form);
    m_field->setObjectName(QStringLiteral("kxObjectEditNameField"));
    // Setting the limit also cuts text already in the field: a starting name of 250 characters is
    // shown as its first 200.
    m_field->setMaxLength(kMaxLength);
    v->addWidget(m_field);
    m_error = errorLine(m_field, QStringLiteral("kxObjectEditNameError"),
                        KxLocalization::trans(this, QStringLiteral("Name can not be empty")), form);
    v->addWidget(m_error);
    v->addStretch(1);
    m_refresh = new RefreshLoading(form, false, Qt::AlignCenter, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_refresh);
}

QLabel *ObjectEditName::errorLine(QLineEdit *field, const QString &objectName, const QString &text, QWidget *parent)
{
    auto *error = new QLabel(text, parent);
    error->setObjectName(objectName);
    error->setTextFormat(Qt::PlainText);
    QPalette errorPalette = error->palette();
    errorPalette.setColor(QPalette::WindowText, AppTheme::errorColor);
    error->setPalette(errorPalette);
    error->hide();
    // The label is the connection's context object, so the link ends when either the field or the
    // label is destroyed.
    QObject::connect(field, &QLineEdit::textChanged, error, &QWidget::hide);
    return error;
}

QString ObjectEditName::startName(const ObjectModel &object)
{
    if (object.objectTypeID == ObjectTypes::Group) {
        // A group's title is looked up by its conversation id, not its objectID, and an absent or
        // empty id skips the lookup.
        const QString id = object.contentConversationID.value_or(QString());
        ConversationModelPtr conversation = id.isEmpty() ? nullptr : Registry::instance().conversations().getById(id);
        return conversation ? conversation->getTitle() : QString();
    }
    return DataHelper::getDisplayName(object.objectID, object.objectTypeID, object.name);
}

void ObjectEditName::setSaving(bool saving)
{
    m_saving = saving;
    m_refresh->setLoading(saving);
    m_field->setEnabled(!saving);
}

QCoro::Task<> ObjectEditName::handleOnSave()
{
    // A second call during a running request returns here, so one click too many sends nothing.
    if (m_saving) co_return;
    QPointer<ObjectEditName> self(this);
    const QString name = m_field->text().trimmed();
    if (name.isEmpty()) {
        m_error->show();
        co_return;
    }
    setSaving(true);
    APIResult result = co_await ObjectAPI::instance().setNickName(m_editing->objectID, name);
    if (!self) co_return;
    setSaving(false);
    // The pointer refers into result, which lives in the coroutine frame and so stays valid over
    // the next wait. A successful reply without an "Object" entry is treated as a failure.
    const Json *answer =
        result.success && result.data.is_object() && result.data.contains("Object") ? &result.data["Object"] : nullptr;
    if (!answer || !answer->is_object()) {
        AlertHelper::showError(result.getError());
        co_return;
    }
    co_await Registry::instance().objects().save(ObjectModel::fromJson(*answer), true);
    if (!self) co_return;
    // The object passed in may be a different instance from the cached one, so its holders get the
    // new name here.
    if (m_given) m_given->name = name;
    Q_EMIT saved();
}

} // namespace kx
