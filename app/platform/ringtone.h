#pragma once
// A looping ringing tone from a packaged sound. The call screens make one
// each through Ringtones::instance(); tests install FakeRingtones. A tone that
// cannot play stays silent: nothing else depends on it.
#include <QString>
#include <QStringList>
#include <memory>

namespace kx {

class Ringtone {
public:
    virtual ~Ringtone();
    // Loops the asset (a path in the data folder, "assets/media/...") at `volume` (0..1).
    virtual void play(const QString &asset, double volume) = 0;
    // Stops and lets go of the sound; again is harmless.
    virtual void stop() = 0;
};

class Ringtones {
public:
    virtual ~Ringtones();
    virtual std::unique_ptr<Ringtone> make() = 0;

    static Ringtones &instance();
    static void setInstance(std::shared_ptr<Ringtones> service);
    static void reset();
};

// Records "play <asset> <volume>" and "stop <asset>" lines, for tests.
class FakeRingtones : public Ringtones {
public:
    QStringList events;
    std::unique_ptr<Ringtone> make() override;
};

} // namespace kx
