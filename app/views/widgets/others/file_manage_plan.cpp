/*
 * Holds the viewer's state without any widget. It starts in Progress; onProgress() moves the
 * percentage, onFile() leads to Image or HandOver, and onError() leads to Error from any state.
 * The viewer reads content() after these calls.
 */
#include "views/widgets/others/file_manage_plan.h"

#include "helpers/file_helper.h"

#include <QDateTime>
#include <QRegularExpression>

namespace kx {

FileManagePlan::FileManagePlan(QString title, qint64 createdSeconds, int index, int count)
    : m_title(std::move(title))
    , m_created(createdSeconds)
    , m_index(index)
    , m_count(count)
{}

QString FileManagePlan::titleText() const
{
    return m_title + QLatin1Char('\n') + QString::number(m_index + 1) + QLatin1Char('/') + QString::number(m_count);
}

QString FileManagePlan::dateText(const QLocale &locale) const
{
    const QDateTime when = QDateTime::fromSecsSinceEpoch(m_created).toLocalTime();
    QString pattern = locale.dateFormat(QLocale::LongFormat);
    // The day of the week is not part of the line.
    static const QRegularExpression weekday(QStringLiteral("d{4}[,\\s]*"));
    // Turns "dddd, MMMM d, yyyy" into "MMMM d, yyyy"; a lone d stays, as the expression needs
    // four.
    pattern.remove(weekday);
    return locale.toString(when.date(), pattern.trimmed()) + QLatin1Char(' ')
           + locale.toString(when.time(), QLocale::ShortFormat);
}

void FileManagePlan::onProgress(qint64 received, qint64 total)
{
    if (m_content != Content::Progress) return;
    // 50 of 200 gives 25. With no total known, received is divided by itself and gives 100; with
    // nothing received either, the result is 0.
    const qint64 whole = total > 0 ? total : received;
    m_percent = whole > 0 ? int(received * 100 / whole) : 0;
}

void FileManagePlan::onFile(const QString &path)
{
    m_path = path;
    m_content = FileHelper::isImage(path) ? Content::Image : Content::HandOver;
}

void FileManagePlan::onError(const QString &message)
{
    m_error = message;
    m_content = Content::Error;
}

FileManagePlan::OpenAction FileManagePlan::openAction(const QString &fileName, const QString &fileId, bool cached)
{
    // A video without an id cannot take this way and is treated like any other file.
    if (FileHelper::isVideo(fileName) && !fileId.isEmpty()) return OpenAction::PlayVideo;
    return cached ? OpenAction::OpenCached : OpenAction::ShowViewer;
}

} // namespace kx
