#pragma once
// The dialog every pick of images or files starts with: the files the user
// already has on the server (newest first; pictures only, as a grid, in photo
// mode), ticked one (radio) or several (check boxes), confirmed with the
// check mark; "From Device" runs the caller's device pick, which closes the
// dialog with its result. Back or Escape closes it with none.
#include "models/file_model.h"
#include "models/file_pick_info.h"
#include "platform/recent_files_seam.h"

#include "config/size_config.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

class QLabel;
class QListView;
class QPushButton;
class QToolButton;

namespace kx {

class DebounceTimer;
class FileBloc;
class LoadingView;

namespace RecentFilesPlan {
// The picture of a file's row by its name's ending, compared as written
// ("SCAN.PDF" is no PDF); the last matching key wins; else the generic one.
QString iconAsset(const QString &fileName);
// Pictures a row: 6 in a window wider than 640, else 3.
int columns(int width);
// "report.pdf (1.50 KB)"
QString rowText(const FileModel &file);
} // namespace RecentFilesPlan

// The ticked files, in the order ticked; one file per id.
struct RecentFileSelection {
    bool multiple = false;
    QList<FileModel> files;

    bool contains(const QString &fileId) const;
    // A check box: ticked adds the file unless it is there; cleared removes it.
    void check(const FileModel &file, bool ticked);
    // A radio button: the file alone.
    void choose(const FileModel &file);
    // What a click on a file does: the check box or the radio button flips.
    void toggle(const FileModel &file);
};

class RecentFilePickers : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLoadMoreDebounceMs = 2;

    RecentFilePickers(bool multiple, bool photoMode, QWidget *parent = nullptr);
    ~RecentFilePickers() override;
    // A page over the whole window: as tall as the window lets it be.
    QSize sizeHint() const override { return {SizeConfig::dialogMaxWidth, 100000}; }

    // The dialog over `context`'s window (see the seam).
    static QCoro::Task<std::optional<QList<FilePickInfo>>> open(QWidget *context, bool multiple, bool photoMode,
                                                                RecentFilesSeam::DeviceAction fromDevice);

    bool photoMode() const { return m_photoMode; }
    const RecentFileSelection &selection() const { return m_selection; }
    // The files shown, in the list's order.
    const QList<FileModel> &shown() const { return m_shown; }
    FileBloc *bloc() const { return m_bloc.get(); }
    QListView *view() const { return m_view; }
    QToolButton *confirmButton() const { return m_confirm; }
    QPushButton *fromDeviceButton() const { return m_fromDevice; }
    QLabel *heading() const { return m_heading; }
    QLabel *emptyLabel() const { return m_empty; }
    int columnCount() const { return m_columns; }
    // Where the file of `row` is drawn in the view's viewport.
    QRect cellRect(int row) const;

    // Closes with the ticked files, when there are any.
    void confirm();
    // Closes with `result` (the device pick's).
    void finish(const std::optional<QList<FilePickInfo>> &result);

Q_SIGNALS:
    void fromDeviceRequested();
    // Closed with this result (none: back).
    void finished(const std::optional<QList<FilePickInfo>> &result);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void rebuild();
    void placeCells();
    void clicked(int row);

    std::unique_ptr<FileBloc> m_bloc;
    bool m_multiple;
    bool m_photoMode;
    RecentFileSelection m_selection;
    QList<FileModel> m_shown;
    class Rows;
    Rows *m_rows;
    QListView *m_view;
    QToolButton *m_confirm;
    QPushButton *m_fromDevice;
    QLabel *m_heading;
    QLabel *m_empty;
    LoadingView *m_spinner;
    DebounceTimer *m_debounce;
    int m_columns = 3;
    quint64 m_loadingListener = 0;
    bool m_closed = false;
};

// The dialog as the registry's recent-files step.
class DesktopRecentFiles : public RecentFilesSeam {
public:
    QCoro::Task<std::optional<QList<FilePickInfo>>> choose(QWidget *context, bool multiple, bool photoMode,
                                                           DeviceAction fromDevice) override;
};

} // namespace kx
