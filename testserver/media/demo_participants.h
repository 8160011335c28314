#pragma once
// The demo contacts in calls: a contact who took a call joins its room on the
// stand-in media server with a test picture and tone, through the client's
// own media room, and leaves once nobody else is there.
#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

namespace kx::media {
class MediaRoom;
}

namespace kx::testserver {

class MediaServer;

class DemoParticipants : public QObject {
    Q_OBJECT
public:
    DemoParticipants(MediaServer &media, QByteArray apiKey, QByteArray secret, QObject *parent = nullptr);
    ~DemoParticipants() override;

    // `userId` (named `name`) joins `room`, sending a test picture and tone.
    void join(const QString &userId, const QString &name, const QString &room);
    int inRoom(const QString &room) const;

private:
    void onLeft(const QString &room, const QString &identity);

    MediaServer &m_media;
    QByteArray m_apiKey;
    QByteArray m_secret;
    // room -> user id -> their media room
    QHash<QString, QHash<QString, QPointer<kx::media::MediaRoom>>> m_rooms;
};

} // namespace kx::testserver
