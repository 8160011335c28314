/*
 * Sends the request for a new organisation and reports its course through the view state's loading
 * flag. A created account goes into the object cache before success is reported; otherwise loading
 * is switched off again for another try.
 */
#include "blocs/account/business_create_bloc.h"

#include "helpers/alert_helper.h"
#include "models/object_model.h"
#include "providers/api/api_result.h"
#include "providers/api/general_api.h"
#include "registry.h"
#include "services/object_service.h"

namespace kx {

BusinessCreateBloc::BusinessCreateBloc() = default;

BusinessCreateBloc::~BusinessCreateBloc() { dispose(); }

void BusinessCreateBloc::dispose() { m_state->subject.close(); }

QCoro::Task<bool> BusinessCreateBloc::create(QString name, QString tagLine)
{
    // The coroutine's own reference keeps the state alive if the form and this holder are
    // destroyed during a co_await.
    const std::shared_ptr<State> state = m_state;
    state->current.loading = true;
    state->subject.add(state->current);
    APIResult result = co_await GeneralAPI::instance().createBusinessRequest(name, tagLine);
    // Success alone is not enough: the answer must also carry an "Object" map.
    const Json *object = result.success ? json::find(result.data, "Object") : nullptr;
    if (object && object->is_object()) {
        const ObjectModelPtr created = ObjectModel::fromJson(*object);
        co_await Registry::instance().objects().save(created);
        AlertHelper::showSuccess(QString::fromLatin1(kCreated));
        co_return true;
    }
    // A refusal, or an answer without the new account, is no creation.
    AlertHelper::showError(result.success ? QStringLiteral("Unknown error") : result.getError());
    state->current.loading = false;
    state->subject.add(state->current);
    co_return false;
}

} // namespace kx
