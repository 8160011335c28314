#pragma once
// What other applications share with the app: texts and sets of files (by
// local path), as they arrive and as the app was started with. Phones have
// such a service; this desktop has none: nothing arrives and the reads of
// the initial share fail. A scripted fake drives the share paths in tests.
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace kx {

class ShareReceiver : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~ShareReceiver() override;

    // The files the app was started with. Throws where shares are not received.
    virtual QCoro::Task<QStringList> getInitialMedia() = 0;
    // The text the app was started with, or none. Throws where shares are not received.
    virtual QCoro::Task<std::optional<QString>> getInitialText() = 0;

Q_SIGNALS:
    // A share that arrived while the app runs.
    void mediaShared(const QStringList &paths);
    void textShared(const QString &text);
};

// No share reception on the desktop.
class DesktopShareReceiver final : public ShareReceiver {
public:
    using ShareReceiver::ShareReceiver;
    QCoro::Task<QStringList> getInitialMedia() override;
    QCoro::Task<std::optional<QString>> getInitialText() override;
};

// Scripted initial share; counts the reads. shareMedia() and shareText()
// stand for the live streams.
class FakeShareReceiver final : public ShareReceiver {
public:
    using ShareReceiver::ShareReceiver;
    QStringList initialMedia;
    std::optional<QString> initialText;
    int mediaReads = 0;
    int textReads = 0;

    QCoro::Task<QStringList> getInitialMedia() override;
    QCoro::Task<std::optional<QString>> getInitialText() override;
    void shareMedia(const QStringList &paths) { Q_EMIT mediaShared(paths); }
    void shareText(const QString &text) { Q_EMIT textShared(text); }
};

} // namespace kx
