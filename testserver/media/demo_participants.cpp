/*
 * Keeps one client media room per demo contact and call, by lower-case room name and then
 * lower-case user id. join() signs a token with the server's own key pair and connects over its
 * URL like any client. When the server reports that someone left, onLeft() takes the room down if
 * nobody but demo contacts remains.
 */
#include "platform/nodiscard_task.h" // first: it marks every task as not to be dropped

#include "media/demo_participants.h"

#include "media/media_server.h"
#include "media_token.h"
#include "platform/media/gst_media_room.h"
#include "spawn.h"

#include <QDateTime>

namespace kx::testserver {

using namespace kx::media;

DemoParticipants::DemoParticipants(MediaServer &media, QByteArray apiKey, QByteArray secret, QObject *parent)
    : QObject(parent)
    , m_media(media)
    , m_apiKey(std::move(apiKey))
    , m_secret(std::move(secret))
{
    connect(&media, &MediaServer::left, this, &DemoParticipants::onLeft);
}

DemoParticipants::~DemoParticipants()
{
    for (auto &room : m_rooms)
        for (auto &participant : room)
            if (participant) participant->disconnect();
}

void DemoParticipants::join(const QString &userId, const QString &name, const QString &room)
{
    const QString id = userId.toLower();
    const QString key = room.toLower();
    // value() reads without inserting, so asking leaves no empty entry for inRoom() to count. A
    // QPointer whose media room was deleted is null and lets a new join through.
    if (m_rooms.value(key).value(id)) return;
    MediaGrant grant;
    grant.identity = id;
    grant.name = name;
    grant.room = key;
    grant.notBefore = QDateTime::currentSecsSinceEpoch();
    grant.expires = grant.notBefore + kMediaTokenTtlSeconds;
    RoomOptions options;
    options.testSources = true;
    options.playAudio = false; // a server has no one to play to
    options.cameraWidth = 640;
    options.cameraHeight = 480;
    auto *participant = new GstMediaRoom(options, this);
    m_rooms[key][id] = participant;
    ConnectOptions connectOptions;
    connectOptions.camera = true;
    spawn(participant, participant->connect(m_media.url(), mintMediaToken(m_apiKey, m_secret, grant), connectOptions));
}

int DemoParticipants::inRoom(const QString &room) const { return int(m_rooms.value(room.toLower()).size()); }

void DemoParticipants::onLeft(const QString &room, const QString &identity)
{
    const QString key = room.toLower();
    auto it = m_rooms.find(key);
    // A demo contact's own leaving ends here and does not bring the others down.
    if (it == m_rooms.end() || it->contains(identity.toLower())) return;
    // Only demo contacts are left: they hang up too.
    for (const QString &someone : m_media.participants(key))
        if (someone.compare(identity, Qt::CaseInsensitive) != 0 && !it->contains(someone.toLower())) return;
    // The entry is taken out of the map before the disconnects: when the server reports those as
    // well, onLeft() finds no room and returns.
    const auto participants = std::move(*it);
    m_rooms.erase(it);
    for (const auto &participant : participants) {
        if (!participant) continue;
        participant->disconnect();
        participant->deleteLater();
    }
}

} // namespace kx::testserver
