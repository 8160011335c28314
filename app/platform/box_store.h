#pragma once
// The store: a folder of boxes, one SQLite file per box, and the registry of
// record adapters. Box names are case-insensitive (kept lower-cased); a name
// only ever becomes a file name, escaped so that it stays inside the folder.
#include "platform/box.h"

#include <QCoroTask>
#include <map>
#include <memory>
#include <typeindex>
#include <unordered_map>

namespace kx {

class BoxStore {
public:
    static BoxStore &instance();
    // Closes every box and forgets the folder and the adapters (tests).
    static void reset();

    // Sets the folder of the box files, creating it when missing.
    void init(const QString &folder);
    bool isInitialized() const { return !m_folder.isEmpty(); }
    const QString &folder() const { return m_folder; }

    // Throws KxException when the type number or the record type already has one.
    void registerAdapter(std::shared_ptr<BoxAdapterBase> adapter);
    bool isAdapterRegistered(int typeId) const { return m_byType.count(typeId) > 0; }
    template <typename T>
    std::shared_ptr<const BoxAdapter<T>> adapterFor() const
    {
        auto it = m_byRecord.find(std::type_index(typeid(T)));
        if (it == m_byRecord.end()) return nullptr;
        return std::static_pointer_cast<const BoxAdapter<T>>(it->second);
    }

    // When a box's file is opened: at once, or on the box's first use (a
    // box the first screen does not read costs nothing before it shows).
    enum class Opening { now, onFirstUse };

    // Opens the box, or gives the open box of that name. Throws KxException
    // before init(), without an adapter for T, when the box is open with
    // another record type, or when the file cannot be opened; a damaged file
    // is set aside and the box starts empty. Opened on first use, the file's
    // failures come from that use instead.
    template <typename T>
    QCoro::Task<std::shared_ptr<Box<T>>> openBox(QString name, Opening opening = Opening::now)
    {
        name = name.toLower();
        if (auto open = openedBox(name)) {
            auto typed = std::dynamic_pointer_cast<Box<T>>(open);
            if (!typed) throw KxException(QStringLiteral("box %1 is open with another record type").arg(name));
            co_return typed;
        }
        auto adapter = adapterFor<T>();
        if (!adapter) throw KxException(QStringLiteral("no adapter for the records of box %1").arg(name));
        auto box = std::make_shared<Box<T>>(name, openFile(name, opening), std::move(adapter));
        m_boxes[name] = box;
        co_return box;
    }

    // The open box of that name, or nullptr.
    std::shared_ptr<BoxBase> openedBox(const QString &name) const;
    bool isBoxOpen(const QString &name) const { return openedBox(name) != nullptr; }
    // Closes every open box.
    QCoro::Task<> close();
    // Commits the writes queued in every box now, resuming their writers
    // (which may queue more: call again); false when none were queued.
    bool commitPending();
    // Opens the files of the boxes opened for their first use and not used
    // yet; one that cannot be opened is logged and stays closed.
    void openPending();

    // The file that holds a box.
    QString boxPath(const QString &name) const;

private:
    BoxStore();
    std::unique_ptr<BoxFile> openFile(const QString &name, Opening opening);

    QString m_folder;
    std::map<int, std::shared_ptr<BoxAdapterBase>> m_byType;
    std::unordered_map<std::type_index, std::shared_ptr<BoxAdapterBase>> m_byRecord;
    std::map<QString, std::shared_ptr<BoxBase>> m_boxes;
};

} // namespace kx
