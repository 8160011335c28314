#pragma once
// What the targets that draw screens share: a signed-in user's store in a
// temporary folder, the app's look, and a server that cannot be reached
// (every request fails at once). Made on a target's first input and kept:
// a target holds it by a plain pointer, since a libFuzzer run ends in exit(),
// when nothing of the window system may be touched any more, and lets it go
// in its end (after the replay).
#include "platform/nodiscard_task.h"

#include "config/app_theme.h"
#include "config/config.h"
#include "helpers/file_cache_manager.h"
#include "models/auth_info.h"
#include "models/data.h"
#include "models/object_model.h"
#include "platform/box_store.h"
#include "platform/json_input.h"
#include "registry.h"
#include "services/store_adapters.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace kx::fuzz {

inline const QString kSignedIn = QStringLiteral("a1000000-0000-4000-8000-000000000001");

// The input as JSON; none when it is larger than 64 KiB or not JSON.
inline std::optional<Json> readInput(const std::uint8_t *data, std::size_t size)
{
    if (size > 64 * 1024) return std::nullopt;
    try {
        return jsoninput::parseText(QByteArrayView(data, qsizetype(size)));
    } catch (const KxException &) {
        return std::nullopt;
    }
}

inline void turn(int times)
{
    for (int i = 0; i < times; ++i) QCoreApplication::processEvents();
}

struct SignedInStore {
    QTemporaryDir dir;

    SignedInStore()
    {
        const QString nowhere = QStringLiteral("https://127.0.0.1:9/");
        Config::restUrl = nowhere;
        Config::wsUrl = QStringLiteral("wss://127.0.0.1:9/");
        Config::osmTemplateUrl = nowhere + QStringLiteral("tiles/{z}/{x}/{y}.png");
        FileCacheManager::reset();
        FileCacheManager::setFolders(dir.filePath(QStringLiteral("cache")), dir.filePath(QStringLiteral("index")));
        Registry::wire();
        Data::authInfo()->uid = kSignedIn;
        Data::setUser(ObjectModel::empty(kSignedIn));
        BoxStore::reset();
        BoxStore &store = BoxStore::instance();
        store.init(dir.path());
        registerStoreAdapters(store);
        AppTheme::apply(AppTheme::getThemeData(QString()));
    }

    ~SignedInStore()
    {
        turn(20);
        Registry::reset();
        BoxStore::reset();
        FileCacheManager::reset();
        Data::setUser(nullptr);
    }
};

// What a target keeps between inputs: made on its first use, held by a
// plain pointer (see above), let go by end().
template <typename T>
struct Kept {
    static T &get()
    {
        if (!ptr()) ptr() = new T;
        return *ptr();
    }
    static void end()
    {
        delete ptr();
        ptr() = nullptr;
    }

private:
    static T *&ptr()
    {
        static T *p = nullptr;
        return p;
    }
};

} // namespace kx::fuzz
