#pragma once
// The editable attachment list of a files or photos message: an add row,
// then one row per entry that is not deleted. It edits its holder's own
// list: new picks are appended (a name picked before is not picked twice),
// a server entry is hidden when deleted, a new pick removed.
#include <QCoroTask>
#include <QList>
#include <QWidget>
#include <memory>

class QLabel;
class QVBoxLayout;

namespace kx {

class FileData;
using FileDataList = QList<FileData>;

class FormFiles : public QWidget {
    Q_OBJECT
public:
    enum class Source { File, Photo };

    // `files` is the holder's list, edited in place (a new one when null).
    explicit FormFiles(std::shared_ptr<FileDataList> files = {}, QWidget *parent = nullptr);
    ~FormFiles() override;

    // Made anew with another list.
    void setFiles(std::shared_ptr<FileDataList> files);
    const std::shared_ptr<FileDataList> &files() const { return m_files; }
    QWidget *addRow() const { return m_add; }
    // The shown rows, in list order (entries not deleted).
    const QList<QWidget *> &rows() const { return m_rows; }
    // The names shown, in order.
    QStringList shownNames() const;
    // The trash-can button of shown row `index`.
    QWidget *trashButton(int index) const;

    // The add row's two choices; the sheet closes once the picker finished.
    QCoro::Task<> addFrom(Source source);
    void removeAt(int listIndex);

Q_SIGNALS:
    void changed(); // the list changed (files() is that list)

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> openSheet();
    void rebuild();
    QWidget *makeRow(int listIndex);
    QWidget *makeThumbnail(const FileData &file, int side);
    int thumbSide() const;

    std::shared_ptr<FileDataList> m_files;
    QWidget *m_add;
    QVBoxLayout *m_rowsBox;
    QList<QWidget *> m_rows;
    QList<QWidget *> m_trash;
    int m_builtSide = 0;
};

} // namespace kx
