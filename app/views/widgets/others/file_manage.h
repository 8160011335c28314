#pragma once
// The download-and-view screen for a server file not yet in the cache,
// shown as a dialog: the download's percentage, then an image drawn
// centred, or any other file handed to the system through the launcher
// gate and the dialog closed. Back closes the dialog and nothing else.
//
// What it shows is FileManagePlan's decision; this widget draws it.
#include "views/screen.h"
#include "views/widgets/others/file_manage_plan.h"

#include <QCoroTask>
#include <QImage>
#include <QWidget>

class QLabel;
class QToolButton;
class QStackedLayout;

namespace kx {

class FileManage : public Screen {
    Q_OBJECT
public:
    FileManage(QString address, QString title, qint64 createdSeconds, int index, int count, QWidget *parent = nullptr);

    const FileManagePlan &plan() const { return m_plan; }
    const QImage &image() const { return m_image; }

    // A tap on a server file: a video (with its id) plays, a cached copy
    // opens through the gate, anything else downloads in this viewer. Shows
    // nothing once `context` is gone.
    static QCoro::Task<> openCachedFile(QWidget *context, QString url, QString fileName, QString title,
                                        qint64 createdDate, int index, QString fileId, int count);

Q_SIGNALS:
    // The plan moved on (progress, file, error).
    void changed();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void applyTheme() override;

private:
    void render();
    void close();

    FileManagePlan m_plan;
    QImage m_image;
    QLabel *m_title;
    QToolButton *m_back;
    QStackedLayout *m_pages;
    QWidget *m_progress;
    QWidget *m_imageView;
    QLabel *m_errorText;
    bool m_handedOver = false;
};

} // namespace kx
