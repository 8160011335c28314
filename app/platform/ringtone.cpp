/*
 * Holds the process-wide ringtone service and picks it on first use. The maker resolved from the
 * viewers module fills the shared slot; if the slot stays empty, a recording fake takes it. A
 * service put in by setInstance() is used as it is, and after reset() the next instance() call
 * picks again.
 */
#include "platform/ringtone.h"

#include "platform/app_modules.h"

namespace kx {
namespace {

std::shared_ptr<Ringtones> &currentRingtones()
{
    static std::shared_ptr<Ringtones> s;
    return s;
}

class FakeRingtone : public Ringtone {
public:
    // Keeps a reference to the list of the FakeRingtones that made it, so that object must outlive
    // the tone.
    explicit FakeRingtone(QStringList &events)
        : m_events(events)
    {}
    void play(const QString &asset, double volume) override
    {
        m_asset = asset;
        m_events << QStringLiteral("play %1 %2").arg(asset).arg(volume);
    }
    void stop() override
    {
        // An empty asset means nothing is playing, so a repeated stop records no line.
        if (m_asset.isEmpty()) return;
        m_events << QStringLiteral("stop ") + m_asset;
        m_asset.clear();
    }

private:
    QStringList &m_events;
    QString m_asset;
};

} // namespace

Ringtone::~Ringtone() = default;
Ringtones::~Ringtones() = default;

Ringtones &Ringtones::instance()
{
    auto &s = currentRingtones();
    if (!s) {
        // The player lives in the viewers module; without it calls ring silently.
        using Make = void (*)(std::shared_ptr<Ringtones> *);
        if (auto make = reinterpret_cast<Make>(AppModules::resolve("viewers.so", "kx_viewers_ringtones"))) make(&s);
        if (!s) s = std::make_shared<FakeRingtones>();
    }
    return *s;
}

void Ringtones::setInstance(std::shared_ptr<Ringtones> service) { currentRingtones() = std::move(service); }
void Ringtones::reset() { currentRingtones().reset(); }

std::unique_ptr<Ringtone> FakeRingtones::make() { return std::make_unique<FakeRingtone>(events); }

} // namespace kx
