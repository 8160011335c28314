#pragma once
// The plain way to read one stored entry, beside which the benches time the
// app's own: SQLite and the JSON parser, no box.
#include "platform/json.h"

#include <QString>
#include <sqlite3.h>

namespace kxbench {

// How many top-level entries the JSON stored under `key` in the box file at
// `path` has; 0 when there is none.
inline size_t rawEntrySize(const QString &path, const QString &key)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(path.toUtf8(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *one = nullptr;
    sqlite3_prepare_v2(db, "SELECT value FROM entries WHERE key = ?", -1, &one, nullptr);
    const QByteArray utf8 = key.toUtf8();
    sqlite3_bind_text(one, 1, utf8.constData(), int(utf8.size()), SQLITE_STATIC);
    size_t parsed = 0;
    if (sqlite3_step(one) == SQLITE_ROW) {
        const auto *text = static_cast<const char *>(sqlite3_column_blob(one, 0));
        const kx::Json doc = kx::Json::parse(text, text + sqlite3_column_bytes(one, 0), nullptr, false);
        parsed = doc.size();
    }
    sqlite3_finalize(one);
    sqlite3_close(db);
    return parsed;
}

} // namespace kxbench
