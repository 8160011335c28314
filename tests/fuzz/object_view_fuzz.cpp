// Objects and their views from anyone, as the object view screen shows them.
// The input is the server's full view of an object (its "Object", owner,
// parent, "SubObjects", "ObjectView" layout and "AccessRole"), with the view
// type asked for as "ViewTypeID". What the reader takes is stored as the
// server's answer would be, and the screen is made, laid out and painted on
// it: a tile board, a list, a form or a calendar, whatever it holds.
// Requests to the server fail at once (nothing listens).
#include "fuzz_app.h"
#include "fuzz_target.h"

#include "models/object_view_info.h"
#include "services/object_service.h"
#include "views/screens/objects/object_view_screen.h"

namespace {

using kx::Json;
using QCoro::waitFor;

// The store with the object cache open.
struct ViewStore {
    kx::fuzz::SignedInStore store;
    ViewStore() { waitFor(kx::Registry::instance().objects().init()); }
};
using KeptViewStore = kx::fuzz::Kept<ViewStore>;

void fuzzObjectView(const std::uint8_t *data, std::size_t size)
{
    const std::optional<Json> read = kx::fuzz::readInput(data, size);
    if (!read || !read->is_object()) return;
    const Json &input = *read;
    kx::ObjectViewInfo info;
    try {
        const Json *object = kx::json::find(input, "Object");
        const QString id = object && object->is_object() ? kx::json::readString(*object, "ObjectID") : QString();
        info = kx::ObjectViewInfo::fromJson(id, QString(), input);
    } catch (const kx::KxException &) {
        return; // refused by the reader: the screen shows the server's failure
    }
    const Json *asked = kx::json::find(input, "ViewTypeID");
    const QString viewType = asked && asked->is_string() ? kx::qs(asked->get_ref<const std::string &>()) : QString();
    info.viewTypeID = viewType.isEmpty() ? info.object->viewTypeID.value_or(QString()) : viewType;
    KeptViewStore::get();

    kx::ObjectService &objects = kx::Registry::instance().objects();
    waitFor(objects.save(info.object));
    for (const auto &o : {info.ownerObject, info.parentObject})
        if (o) waitFor(objects.save(o));
    for (const auto &o : info.subObjects) waitFor(objects.save(o));
    waitFor(objects.saveObjectViewInfo(std::make_shared<kx::ObjectViewInfo>(info)));

    {
        kx::ObjectViewScreen screen(objects.get(info.object->objectID),
                                    info.viewTypeID.isEmpty() ? std::nullopt : std::optional<QString>(info.viewTypeID));
        // Narrow, middling and wide windows.
        screen.resize(360 + int(size % 3) * 460, 640);
        screen.show();
        kx::fuzz::turn(10);
        (void)screen.grab();
    }
    kx::fuzz::turn(5);
}

} // namespace

KX_FUZZ_TARGET_ENDING(object_view, fuzzObjectView, KeptViewStore::end)
