#pragma once
// Small helpers shared by the tests.
#include "platform/json.h"

#include <QCoroTask>
#include <QFile>
#include <QString>

namespace kxtest {

// Reads tests/fixtures/<name> as JSON.
inline kx::Json fixture(const QString &name)
{
    QFile f(QStringLiteral(KX_FIXTURES_DIR "/") + name);
    if (!f.open(QIODevice::ReadOnly)) throw kx::KxException("missing fixture " + name);
    return kx::json::parse(f.readAll());
}

inline QString outputPath(const QString &name) { return QStringLiteral(KX_TEST_OUTPUT_DIR "/") + name; }

} // namespace kxtest
