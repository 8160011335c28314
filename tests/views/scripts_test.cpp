// Names in every script the demo's people use are drawn with real glyphs:
// the installed fonts cover them and the app's text falls back to them.
#include "test_server.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFont>
#include <QGlyphRun>
#include <QTextLayout>

#include <nlohmann/json.hpp>

namespace {

// Glyph runs of `text` in `font` with fallback, as a label lays it out;
// the characters that got no glyph (index 0) counted.
int missingGlyphs(const QString &text, const QFont &font)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    int missing = 0;
    for (const QGlyphRun &run : layout.glyphRuns())
        for (quint32 glyph : run.glyphIndexes()) missing += glyph == 0;
    return missing;
}

TEST(Scripts, EveryDemoNameHasItsGlyphs)
{
    QFile users(QDir(kx::testserver::TestServer::demoDataDir()).filePath(QStringLiteral("users.json")));
    ASSERT_TRUE(users.open(QIODevice::ReadOnly));
    const auto list = nlohmann::ordered_json::parse(users.readAll().toStdString());
    int names = 0;
    for (const auto &user : list) {
        const QString name = QString::fromStdString(user.value("Name", std::string()));
        SCOPED_TRACE(name.toStdString());
        for (const QFont &font : {QFont(), QFont(QFont().family(), 16, QFont::Bold)})
            EXPECT_EQ(missingGlyphs(name, font), 0);
        ++names;
    }
    EXPECT_GT(names, 5);
}

} // namespace
