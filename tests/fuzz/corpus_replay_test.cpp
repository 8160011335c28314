// Every fuzz target over every input of its corpus (seeds and the inputs of
// past findings): what once broke a parser must keep passing.
#include "fuzz_target.h"

#include <QDir>
#include <QFile>
#include <cstdio>
#include <gtest/gtest.h>
#include <ostream>

namespace kx::fuzz {
// Names the target in test listings.
void PrintTo(const Target &target, std::ostream *out) { *out << target.name; }
} // namespace kx::fuzz

namespace {

class CorpusReplay : public ::testing::TestWithParam<kx::fuzz::Target> {};

TEST_P(CorpusReplay, EveryInputPasses)
{
    const kx::fuzz::Target target = GetParam();
    const QDir dir(QStringLiteral(KX_FUZZ_CORPUS_DIR "/") + QLatin1String(target.name));
    const QStringList files = dir.entryList(QDir::Files, QDir::Name);
    ASSERT_FALSE(files.isEmpty()) << "no corpus in " << dir.path().toStdString();
    for (const QString &name : files) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray bytes = file.readAll();
        // A finding aborts the program: the last name printed is the input.
        std::fprintf(stderr, "%s: %s\n", target.name, qPrintable(name));
        target.fn(reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size()));
    }
    if (target.end) target.end();
}

INSTANTIATE_TEST_SUITE_P(Targets, CorpusReplay, ::testing::ValuesIn(kx::fuzz::targets()),
                         [](const ::testing::TestParamInfo<kx::fuzz::Target> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
