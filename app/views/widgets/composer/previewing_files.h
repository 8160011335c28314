#pragma once
// The strip of pending photos or files above the composer: one tile per
// item with its remove button, then the add tile while fewer than 10 are
// pending. It keeps its own copy of the list and reports every change.
#include "blocs/chat/chat_bloc.h"
#include "models/file_pick_info.h"

#include <QCoroTask>
#include <QWidget>
#include <vector>

class QHBoxLayout;
class QScrollArea;
class QToolButton;

namespace kx {

class PreviewingFiles : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTile = 100;
    static constexpr int kMaxItems = 10; // the add tile is gone from here on

    PreviewingFiles(std::vector<FilePickInfo> files, ChatInputType inputType, QWidget *parent = nullptr);

    const std::vector<FilePickInfo> &files() const { return m_files; }
    ChatInputType inputType() const { return m_inputType; }
    // The item tiles, in order, without the add tile.
    QList<QWidget *> tiles() const;
    QToolButton *addTile() const { return m_add; }
    QToolButton *removeButton(int index) const;

    void removeAt(int index);

Q_SIGNALS:
    // After every addition or removal, with the whole list in files().
    void changed();

private:
    void rebuild();
    QWidget *buildItem(int index);
    QCoro::Task<> pickMore();

    std::vector<FilePickInfo> m_files;
    ChatInputType m_inputType;
    QScrollArea *m_scroll;
    QWidget *m_row;
    QHBoxLayout *m_layout;
    QToolButton *m_add = nullptr;
    bool m_picking = false;
};

} // namespace kx
