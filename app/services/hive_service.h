#pragma once
// Bootstrap of the local store: chooses its folder (one per client version,
// the folders of other versions deleted), registers the record adapters once,
// and opens, empties and closes the per-user boxes through the cache
// services the registry holds (Registry::storedCache).
#include <QCoroTask>
#include <QString>
#include <optional>
#include <vector>

namespace kx {

// A cache service as the store sees it: its boxes opened for the signed-in
// user, and emptied.
class StoredCache {
public:
    virtual ~StoredCache();
    virtual QCoro::Task<> init() = 0;
    virtual QCoro::Task<> clear() = 0;
};

class HiveService {
public:
    // Where the store goes. Empty / unset fields take the usual values: the
    // user's documents folder, Config::clientVersion and whether
    // Config::environment is LOCAL, as they are when registerHive runs.
    struct Settings {
        QString documentsFolder;
        QString clientVersion;
        std::optional<bool> local;
    };
    static void configure(Settings settings);

    // The cache services, in the order initService opens them.
    enum class Cache { Application, Image, Message, Conversation, Reaction, Object };

    // Prepares the folder, initialises the store there and registers the
    // adapters; once per process, later calls return at once. (The name
    // `register` is taken by the language.)
    static QCoro::Task<> registerHive();
    // After every sign-in, sign-up and account switch: registers if needed,
    // then opens the cache services in order (while the program's first page
    // is still coming, the image and reaction caches open after it). A
    // failure is printed and the per-user caches are emptied; it is not
    // passed on.
    static QCoro::Task<> initService();
    // Empties the object, reaction, conversation and message caches, in this
    // order; failures are ignored.
    static QCoro::Task<> clear();
    // Closes every open box.
    static QCoro::Task<> close();
    // The end of the session: the channel stops taking frames, the frames it
    // took reach the stores, then every box closes with everything written.
    static QCoro::Task<> closeAtExit();

    static bool isRegistered();
    // "kavendrix" inside the documents folder.
    static QString homeFolder();
    // The folder the store was initialised with (empty before registerHive).
    static QString storeFolder();

    // Forgets the registration and the settings; closes the store (tests).
    static void reset();

private:
    // Registers if needed and opens `caches` in order; on a failure it
    // prints it, empties the per-user caches and gives false.
    static QCoro::Task<bool> initCaches(std::vector<Cache> caches);
    static QCoro::Task<> initAfterFirstFrame(QString uid);
};

} // namespace kx
