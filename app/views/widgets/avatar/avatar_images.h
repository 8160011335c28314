#pragma once
// Decoded avatar pictures shared by every avatar on screen: one download
// (through the shared file cache) and one decode per address, the decoded
// images kept within a memory budget. An address changes with the picture's
// version, so a kept image never goes stale.
#include <QCache>
#include <QCoroTask>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>

namespace kx {

class AvatarImages : public QObject {
    Q_OBJECT
public:
    // Larger pictures are scaled down to this side when decoded.
    static constexpr int kMaxSide = 256;
    static constexpr qsizetype kBudgetBytes = 64LL * 1024 * 1024;

    static AvatarImages &instance();
    static void reset();

    // The picture of `address`; a null image while it loads (ready follows)
    // or after it failed (the failure is kept for this address).
    QImage image(const QString &address);
    bool hasFailed(const QString &address) const { return m_failed.contains(address); }

Q_SIGNALS:
    void ready(const QString &address);
    void failed(const QString &address);

private:
    QCoro::Task<> load(QString address);

    QCache<QString, QImage> m_images{int(kBudgetBytes / 1024)}; // cost in KiB
    QSet<QString> m_loading;
    QSet<QString> m_failed;
};

} // namespace kx
