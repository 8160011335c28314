/*
 * Builds one known board on a local server, loads it into `bloc`, and hands tests the means to
 * open the editor on it and work it like a user. The editor route receives `bloc` itself, so the
 * test, the editor and the loaded board share one object, while `endpoints()` reaches what the
 * server holds. Inputs go in as mouse and key events, `settle()` moves time past the address
 * delay, and `check()` or `back()` ends the visit. The order in SetUp matters: server data first,
 * then the load, then the page below the editor.
 */
#pragma once
// The tile editor in the app's window against the stand-in server: a board
// of mine on the server, its state holder loaded as a board screen loads it,
// a plain page below the editor so that it can close, and the inputs a
// person gives (typing, the colour and icon dialogs, a picked photo).
#include "../objects/home_pages_fixture.h"

#include "blocs/object/object_view_bloc.h"
#include "endpoint_handlers.h"
#include "helpers/debounce_timer.h"
#include "models/tile_board/tile_banner.h"
#include "models/tile_board/tile_view.h"
#include "platform/file_dialogs.h"
#include "views/screens/objects/components/tile_banner_cards.h"
#include "views/screens/objects/object_tile_edit.h"
#include "views/screens/objects/tile_edit_plan.h"
#include "views/widgets/avatar/icon_picker.h"

#include <QAction>
#include <QColorDialog>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QToolButton>

namespace kxtest {

// The id by which save requests are recognised when a test counts them.
inline const char *const kTileSetViewGuid = "C2AE057E-6DAE-4DB1-9FE0-72492BCB6A99";

// The board has tiles 1, 2, 5, 6 and 7. Tests rely on the gap in the ids and on the free cell at
// top 1, left 3, so a change to the board text shifts expected counts and ids in other files.
class TileEditFixture : public HomePagesFixture {
protected:
    // One key for two places: the server files the board under it and `initState` asks for it, so
    // both have to use this function.
    static QString tileType() { return QString::fromLatin1(kx::ObjectViewBloc::kTileViewType); }

    void SetUp() override
    {
        // Comes first because the lines below need the server and the navigator that it prepares.
        HomePagesFixture::SetUp();
        // Sends uploads to the local server; the address is known only once that server runs.
        kx::Config::uploadFileUrl =
            QStringLiteral("https://") + server->hostAndPort() + QStringLiteral("/CloudServer/file/");
        dialogs = std::make_shared<kx::FakeFileDialogs>();
        // The same object stays reachable through `dialogs`, where a test queues the files to be
        // picked.
        kx::FileDialogs::setInstance(dialogs);
        // Tile 1: a colour banner opening an address; tile 2: no banner;
        // tile 3: a live web banner on a tunnel.
        board = kx::json::parse(QByteArray(R"({"ViewID": "b3000000-0000-4000-8000-000000000001",
            "Width": 4, "Height": 2, "RootItemIds": [],
            "Tiles": [
              {"Id": 1, "Top": 0, "Left": 0, "Width": 1, "Height": 1, "ItemIds": ["x"],
               "Banner": {"Type": "3", "BackgroundColor": "4283215696", "ActionType": "1",
                          "TargetUrl": "https://garden.example/"}},
              {"Id": 2, "Top": 0, "Left": 1, "Width": 1, "Height": 1},
              {"Id": 5, "Top": 1, "Left": 0, "Width": 2, "Height": 1,
               "Banner": {"Type": "6", "TunnelUrl": "https://allotment.kavendrix.example/",
                          "TunnelID": "t-1", "ImageFileDynamicId": "dyn-5"}},
              {"Id": 6, "Top": 1, "Left": 2, "Width": 1, "Height": 1,
               "Banner": {"Type": "0", "ImageFileID": "f-6", "ImageFileDynamicId": "dyn-6"}},
              {"Id": 7, "Top": 0, "Left": 2, "Width": 1, "Height": 1,
               "Banner": {"Type": "3", "ActionType": "3", "ImageFileDynamicId": "dyn-7",
                          "Actions": [{"ObjectID": "c9000000-0000-4000-8000-000000000001", "Name": "Garden news",
                                       "ObjectTypeID": "6f016f95-2bd1-4311-bfc4-c09b7ef61f7e"}]}}]})"));
        // The order counts, as tests choose by index: 0 is the allotment board with an object id,
        // 1 is the weather station, which has none.
        endpoints().webResources = kx::json::parse(QByteArray(R"([
            {"Url": "https://allotment.kavendrix.example/", "Title": "Allotment board",
             "ResourceObject": {"ObjectID": "d1000000-0000-4000-8000-000000000101"}},
            {"Url": "https://weather.kavendrix.example/", "Title": "Weather station"}])"));
        // Has to be in place before `initState`, which fetches it from the server.
        endpoints().views[kGarden][tileType().toStdString()] = board;
        bloc = std::make_unique<kx::ObjectViewBloc>();
        await(bloc->initState(kGarden, tileType()));
        kx::spawn(navigator->push(new QWidget, kx::RouteSettings{QStringLiteral("/below"), {}}));
        QCoreApplication::processEvents();
    }

    void TearDown() override
    {
        // The window goes before `bloc`, because an editor still open holds a plain pointer to it.
        closeRoutedWindow(window, navigator, false);
        bloc.reset();
        kx::FileDialogs::reset();
        ObjectFixture::TearDown();
    }

public:
    // Public, like the helpers below, because case tables call them through a reference to the
    // test's base class, and C++ does not grant a derived class protected access that way.
    template <typename Pred>
    static bool until(Pred pred)
    {
        return waitFor(pred);
    }

    // A reference to the live server state: a test can change what the next request gets, or read
    // what a save left.
    kx::testserver::EndpointState &endpoints() { return kx::testserver::endpointState(*server); }
    // Returns a copy, so a board read before a save does not change with it.
    Json serverBoard() { return endpoints().views[kGarden][tileType().toStdString()]; }
    // The result points into `view`, so the caller must keep that board in a variable; passing
    // `serverBoard()` directly would leave the pointer dangling.
    static const Json *tileOf(const Json &view, qint64 id)
    {
        const auto tiles = view.find("Tiles");
        if (tiles == view.end() || !tiles->is_array()) return nullptr;
        // A tile without an id counts as -1 and so does not match the ids used here.
        for (const Json &t : *tiles)
            if (t.value("Id", qint64(-1)) == id) return &t;
        return nullptr;
    }

    // Id 0 stands for an empty cell, and then `top` and `left` say where the new tile goes.
    // Returns null when the page on top is not an editor, so callers assert on it first.
    kx::ObjectTileEditScreen *openEditor(qint64 id, int top = 0, int left = 0)
    {
        QVariantMap args{{QStringLiteral("ObjectViewBloc"), QVariant::fromValue<QObject *>(bloc.get())},
                         {QStringLiteral("TileID"), id},
                         {QStringLiteral("Top"), top},
                         {QStringLiteral("Left"), left}};
        kx::spawn(navigator->pushNamed(QStringLiteral("/object_tile_edit"), args));
        QCoreApplication::processEvents();
        return qobject_cast<kx::ObjectTileEditScreen *>(navigator->currentPage());
    }

    bool editorShown() const { return qobject_cast<kx::ObjectTileEditScreen *>(navigator->currentPage()); }

    // The check button, then the save's requests.
    void check(kx::ObjectTileEditScreen *screen)
    {
        QTest::mouseClick(screen->checkButton(), Qt::LeftButton);
        // The order of the two tests matters: once the editor has closed, `screen` may be gone and
        // must not be asked. A save stopped by validation ends the wait too, so a return from here
        // is no proof of a request and callers count saves themselves.
        waitFor([&] { return !editorShown() || !screen->isSaving(); });
        QCoreApplication::processEvents();
    }

    // The back arrow of the frame; true when a dialog asks.
    bool back()
    {
        // Sent as the Escape key to the window. With nothing changed the editor simply closes and
        // the result is false.
        QTest::keyClick(window.get(), Qt::Key_Escape);
        QCoreApplication::processEvents();
        return kx::topDialog(window.get()) != nullptr;
    }

    // Static, so that lambdas without captures can call it by name. Key events are used because
    // `setText` does not emit `textEdited`. Nothing is cleared first: "/north" typed after
    // "cam.example" gives "cam.example/north".
    static void type(QLineEdit *field, const QString &text)
    {
        field->setFocus();
        QTest::keyClicks(field, text);
    }
    static void erase(QLineEdit *field)
    {
        field->setFocus();
        // Selecting everything lets a single Backspace empty the field in one edit.
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
    }
    // The address delay runs out.
    void settle()
    {
        // One millisecond beyond the delay, so the timer is due and not just on its limit.
        advance(kx::TileEditPlan::kAddressDelayMs + 1);
        QCoreApplication::processEvents();
    }

    // Waits for a dialog whose content is of the given type and looks it up again afterwards; null
    // means that none came in time.
    template <typename Content>
    Content *dialogContent()
    {
        waitFor([this] {
            kx::DialogLayer *d = kx::topDialog(window.get());
            return d && qobject_cast<Content *>(d->content());
        });
        kx::DialogLayer *d = kx::topDialog(window.get());
        return d ? qobject_cast<Content *>(d->content()) : nullptr;
    }

    // Answers the colour dialog just opened with `colour`.
    bool answerColour(const QColor &colour)
    {
        // False when no colour dialog opened or when it did not close again.
        auto *panel = dialogContent<kx::ColorPickerPanel>();
        if (!panel) return false;
        panel->chooser()->setCurrentColor(colour);
        panel->confirm();
        return dialogsClosed();
    }

    // Every dialog closed and its answer taken.
    bool dialogsClosed()
    {
        // The dialog vanishes before the code waiting for its answer has necessarily run, hence
        // the two further rounds of events.
        const bool closed = waitFor([this] { return kx::topDialog(window.get()) == nullptr; });
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        return closed;
    }

    static void tap(QWidget *w)
    {
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        QCoreApplication::processEvents();
    }

    // A small PNG on disk that the file dialog answers with.
    void answerPhoto(const QString &name)
    {
        // Call this before the tap that opens the file dialog, since the answer is taken from a
        // queue.
        const QString path = files.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(pngOf(QColor(0x66, 0xBB, 0x6A), QSize(32, 32)));
        // Closing writes out the buffer; the size read on the next line could otherwise be too
        // small.
        f.close();
        dialogs->answers << QList<kx::PlatformFile>{{path, name, QFileInfo(path).size()}};
    }

    // The board as it was at the start, to compare the server's with after the test.
    Json board;
    // Owned here; editors borrow it. Replace it only while no editor is open.
    std::unique_ptr<kx::ObjectViewBloc> bloc;
    std::shared_ptr<kx::FakeFileDialogs> dialogs;
    // Deletes its folder and the pictures in it when the fixture goes.
    QTemporaryDir files;
};

} // namespace kxtest
