// The launcher gate: what may reach another program, on real files.
#include "platform/launcher.h"
#include "registry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kx;

namespace {

class LauncherGate : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        fake = std::make_shared<FakeLauncher>();
        Registry::instance().setLauncher(fake.get());
    }
    void TearDown() override { Registry::instance().setLauncher(nullptr); }

    QString file(const QString &name, QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("data");
        f.close();
        QFile::setPermissions(path, permissions);
        return path;
    }

    QTemporaryDir dir;
    std::shared_ptr<FakeLauncher> fake;
};

} // namespace

TEST_F(LauncherGate, OnlyWebAddressesReachTheBrowser)
{
    struct Case {
        const char *url;
        bool passes;
    } cases[] = {
        {"https://example.org/page", true},
        {"HTTP://example.org/", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://example.org/x", false},
        {"kavendrix://open/1", false},
        {"https://user:secret@example.org/", false},
        {"https:///no-host", false},
        {"", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        fake->launched.clear();
        EXPECT_EQ(Registry::instance().launcher().openUrl(QUrl(QString::fromLatin1(c.url))), c.passes);
        EXPECT_EQ(fake->launched.size(), c.passes ? 1 : 0);
    }
}

TEST_F(LauncherGate, OnlyPlainLocalFilesReachTheirProgram)
{
    struct Case {
        const char *name;
        QString path;
        bool passes;
    } cases[] = {
        {"a document", file("report.pdf"), true},
        {"an image in upper case", file("photo.JPG"), true},
        {"a desktop launcher", file("x.desktop"), false},
        {"a launcher with trailing dots", file("x.desktop.."), false},
        {"a shell script", file("setup.sh"), false},
        {"a Windows program", file("tool.Exe"), false},
        {"a batch file", file("run.bat"), false},
        {"anything executable", file("notes.txt", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner), false},
        {"a folder", dir.path(), false},
        {"a missing file", dir.filePath("gone.pdf"), false},
        {"nothing", QString(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fake->launched.clear();
        EXPECT_EQ(Registry::instance().launcher().openLocalFile(c.path), c.passes);
        ASSERT_EQ(fake->launched.size(), c.passes ? 1 : 0);
        if (c.passes) {
            EXPECT_EQ(fake->launched.first(), QUrl::fromLocalFile(c.path));
        }
    }

    // What the bytes are counts, whatever the name claims.
    for (const QByteArray &program : {QByteArray("#!/bin/sh\nrm -rf ~\n"), QByteArray("[Desktop Entry]\nExec=x\n"),
                                      QByteArray("\x7f"
                                                 "ELF\x02\x01\x01",
                                                 7)
                                          + QByteArray(9, '\0') + QByteArray("\x02\x00", 2) + QByteArray(64, '\0')}) {
        const QString disguised = dir.filePath("paper.pdf");
        QFile f(disguised);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(program);
        f.close();
        fake->launched.clear();
        EXPECT_FALSE(Registry::instance().launcher().openLocalFile(disguised)) << program.left(12).toStdString();
        EXPECT_TRUE(fake->launched.isEmpty());
    }

    // A link is refused even when it points at a plain document.
    const QString target = file("plain.pdf");
    const QString link = dir.filePath("link.pdf");
    ASSERT_TRUE(QFile::link(target, link));
    EXPECT_FALSE(Registry::instance().launcher().openLocalFile(link));
}

TEST_F(LauncherGate, ShowInFolderOpensTheFolderOnly)
{
    const QString script = file("setup.sh");
    EXPECT_TRUE(Registry::instance().launcher().showInFolder(script));
    EXPECT_EQ(fake->launched, QList<QUrl>{QUrl::fromLocalFile(dir.path())});
    fake->launched.clear();
    EXPECT_FALSE(Registry::instance().launcher().showInFolder(dir.filePath("gone.sh")));
    EXPECT_FALSE(Registry::instance().launcher().showInFolder(QString()));
    EXPECT_TRUE(fake->launched.isEmpty());
}
