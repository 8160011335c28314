// The first screen of the program, made plainly, for startup_bench: the
// signed-in user's conversation store opened with SQLite, the 40 newest
// conversations' names and last-message texts in a plain QListView, beside a
// plain QListWidget holding the side menu's entry texts, in a window of the
// host's size. It marks its steps and its first frame the way the host does
// ("mark <step> <µs>", "first frame <µs>" on standard error, with
// KAVENDRIX_FRAME_MARK naming the widget whose first paint counts).
//
// Usage: plain_home <conversations box file>
#include "first_frame_mark.h"
#include "startup_mark.h"

#include <QApplication>
#include <QCborMap>
#include <QCborValue>
#include <QHBoxLayout>
#include <QListView>
#include <QListWidget>
#include <QStringListModel>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <sqlite3.h>
#include <vector>

namespace {

constexpr int kShown = 40;

struct Row {
    qint64 updatedAt = 0;
    QString text;
};

// The store keeps a conversation as one CBOR map: its title, its time and
// its last message.
std::vector<Row> newestConversations(const QString &path)
{
    std::vector<Row> rows;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(path));
        sqlite3_close(db);
        return rows;
    }
    kx::startupMark("store open");
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT value FROM entries", -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            const QByteArray bytes(static_cast<const char *>(sqlite3_column_blob(st, 0)), sqlite3_column_bytes(st, 0));
            const QCborMap map = QCborValue::fromCbor(bytes).toMap();
            const QString title = map.value(QLatin1String("Title")).toString();
            const QString last =
                map.value(QLatin1String("LastMessage")).toMap().value(QLatin1String("Body")).toString();
            rows.push_back({map.value(QLatin1String("UpdatedAt")).toInteger(),
                            last.isEmpty() ? title : title + QLatin1Char('\n') + last});
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    const auto shown = rows.begin() + std::min<qsizetype>(kShown, qsizetype(rows.size()));
    std::partial_sort(rows.begin(), shown, rows.end(),
                      [](const Row &a, const Row &b) { return a.updatedAt > b.updatedAt; });
    rows.erase(shown, rows.end());
    kx::startupMark("rows read");
    return rows;
}

} // namespace

int main(int argc, char **argv)
{
    kx::startupMark("main");
    QApplication app(argc, argv);
    kx::startupMark("application");
    if (argc < 2) {
        std::fprintf(stderr, "usage: plain_home <conversations box file>\n");
        return 2;
    }
    QStringList texts;
    for (const Row &row : newestConversations(QString::fromLocal8Bit(argv[1]))) texts << row.text;

    QWidget window;
    window.setWindowTitle(QStringLiteral("plain home"));
    window.move(10, 10);
    window.resize(1280, 720);
    auto *home = new QWidget(&window);
    home->setObjectName(QStringLiteral("kxHomeScreen"));
    auto *windowLayout = new QHBoxLayout(&window);
    windowLayout->setContentsMargins(0, 0, 0, 0);
    windowLayout->addWidget(home);
    auto *layout = new QHBoxLayout(home);
    layout->setContentsMargins(0, 0, 0, 0);
    // The side menu's entries as home shows them.
    auto *menu = new QListWidget(home);
    menu->addItems({QStringLiteral("Me"), QStringLiteral("ID:"), QStringLiteral("Account"), QStringLiteral("Profile"),
                    QStringLiteral("Feeds"), QStringLiteral("Search"), QStringLiteral("Notifications"),
                    QStringLiteral("QrCode"), QStringLiteral("Messages"), QStringLiteral("Links"),
                    QStringLiteral("Favorites"), QStringLiteral("Messages"), QStringLiteral("Create chat"),
                    QStringLiteral("Create group"), QStringLiteral("V1.0.0+1")});
    menu->setFixedWidth(304);
    layout->addWidget(menu);
    auto *list = new QListView(home);
    list->setModel(new QStringListModel(texts, list));
    layout->addWidget(list, 1);
    kx::startupMark("home built");

    const QByteArray mark = qgetenv("KAVENDRIX_FRAME_MARK");
    new kx::host::FirstFrameMark(&window, mark.isEmpty() ? QString() : QString::fromLocal8Bit(mark));
    window.show();
    kx::startupMark("shown");
    return app.exec();
}
