#pragma once
// The page on which the owner of a tile board sets what one tile shows (its
// banner) and what a tap on it does (its action). It edits a working copy;
// only the check button stores it, through the board's state holder, and
// leaving with changes asks first. A tile with id 0 is an empty cell that
// the save adds to the board.
#include "models/object_view_option.h"
#include "views/framed_screen.h"

#include <QCoroTask>
#include <QPointer>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

namespace kx {

class DebounceTimer;
class KxSwitch;
class ObjectModel;
class ObjectViewBloc;
class RefreshLoading;
class ResponseAction;
class ResponseActionData;
class Tile;
class TileBannerCards;
class TunnelDropdown;
struct TileEditState;

// The open-channel editor of the action section: the chosen channel with its
// four view switches, or the button that opens the channel picker.
class TileOpenObjectAction : public QWidget {
    Q_OBJECT
public:
    TileOpenObjectAction(std::shared_ptr<ObjectModel> channel, const ObjectViewOption &option,
                         QWidget *parent = nullptr);

    const std::shared_ptr<ObjectModel> &channel() const { return m_channel; }
    const ObjectViewOption &viewOption() const { return m_option; }
    QToolButton *chooseButton() const { return m_choose; }
    QToolButton *removeButton() const { return m_remove; }
    QList<KxSwitch *> switches() const { return m_switches; }

    QCoro::Task<> chooseChannel();
    void setSwitch(int index, bool on);
    void removeChannel();

Q_SIGNALS:
    void changed(const std::shared_ptr<kx::ObjectModel> &channel, const kx::ObjectViewOption &option);
    void removed();

private:
    void rebuild();
    void report();

    std::shared_ptr<ObjectModel> m_channel;
    ObjectViewOption m_option;
    QVBoxLayout *m_column;
    QToolButton *m_choose = nullptr;
    QToolButton *m_remove = nullptr;
    QList<KxSwitch *> m_switches;
};

class ObjectTileEditScreen : public FramedScreen {
    Q_OBJECT
public:
    static constexpr const char *kRouteName = "/object_tile_edit";

    // `tile`: the tile as the board holds it (id 0: an empty cell).
    ObjectTileEditScreen(const Tile &tile, ObjectViewBloc *bloc, QWidget *parent = nullptr);
    ~ObjectTileEditScreen() override;

    const TileEditState &state() const { return *m_state; }
    qint64 tileId() const;
    bool isSaving() const { return m_saving; }

    QToolButton *checkButton() const { return m_check; }
    QComboBox *actionDropdown() const { return m_actions; }
    // The editor of the chosen action, when it has one.
    QWidget *actionEditor() const { return m_actionEditor; }
    QLineEdit *targetField() const { return m_target; }
    QLabel *targetError() const { return m_targetError; }
    TileBannerCards *cards() const { return m_cards; }

    void chooseAction(int index);
    // The check button: validate, upload, store, close.
    QCoro::Task<> save();
    // The back arrow, the back key and Escape: ask before dropping changes.
    QCoro::Task<> leave();

    bool backPressed() override;

Q_SIGNALS:
    void saved();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *buildActionSection();
    void rebuildActionEditor();
    void refresh();
    void flushInputs();
    bool validate();
    void closePage();

    std::unique_ptr<TileEditState> m_state;
    std::unique_ptr<Tile> m_tile;
    QPointer<ObjectViewBloc> m_bloc;
    std::unique_ptr<ResponseActionData> m_responseData;
    DebounceTimer *m_targetDelay;
    bool m_saving = false;
    bool m_closing = false;
    QToolButton *m_check;
    QComboBox *m_actions = nullptr;
    QVBoxLayout *m_actionBox = nullptr;
    QWidget *m_actionEditor = nullptr;
    QString m_editorFor;
    QLineEdit *m_target;
    QLabel *m_targetError;
    TileBannerCards *m_cards = nullptr;
    RefreshLoading *m_overlay = nullptr;
};

} // namespace kx
