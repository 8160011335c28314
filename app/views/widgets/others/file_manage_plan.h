#pragma once
// What the file viewer shows and does, apart from its widget: the two-line
// title, the date line, the download's percentage, and what comes once the
// file is there (an image stays on screen, any other file is handed to the
// system and the viewer closes). Also what a tap on a server file starts.
#include <QLocale>
#include <QString>
#include <optional>

namespace kx {

class FileManagePlan {
public:
    enum class Content { Progress, Image, Error, HandOver };

    FileManagePlan(QString title, qint64 createdSeconds, int index, int count);

    // The title, a line break, then "index + 1/count".
    QString titleText() const;
    // The creation time in local time: the locale's long date without the
    // weekday, then its short time ("December 14, 2026 11:50 PM").
    QString dateText(const QLocale &locale = QLocale()) const;

    void onProgress(qint64 received, qint64 total);
    void onFile(const QString &path);
    void onError(const QString &message);

    Content content() const { return m_content; }
    // Whole percent of received over total (received standing for an
    // unknown total); 0 before the first report.
    int percent() const { return m_percent; }
    const QString &errorText() const { return m_error; }
    const QString &filePath() const { return m_path; }

    // Which way a tap on a server file goes.
    enum class OpenAction { PlayVideo, OpenCached, ShowViewer };
    static OpenAction openAction(const QString &fileName, const QString &fileId, bool cached);

private:
    QString m_title;
    qint64 m_created;
    int m_index;
    int m_count;
    Content m_content = Content::Progress;
    int m_percent = 0;
    QString m_error;
    QString m_path;
};

} // namespace kx
