#pragma once
// Small helpers shared by the tests.
#include "platform/json.h"

#include <QCoroTask>
#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QString>
#include <QToolButton>
#include <exception>
#include <optional>
#include <type_traits>

namespace kxtest {

// Reads tests/fixtures/<name> as JSON.
inline kx::Json fixture(const QString &name)
{
    QFile f(QStringLiteral(KX_FIXTURES_DIR "/") + name);
    if (!f.open(QIODevice::ReadOnly)) throw kx::KxException("missing fixture " + name);
    return kx::json::parse(f.readAll());
}

// Runs a task to its end on a nested event loop and gives its result or
// rethrows its exception (QCoro::waitFor alone never returns when the task throws).
template <typename T>
T await(QCoro::Task<T> task)
{
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        QCoro::waitFor([&]() -> QCoro::Task<> {
            try {
                co_await task;
            } catch (...) {
                error = std::current_exception();
            }
        }());
        if (error) std::rethrow_exception(error);
    } else {
        std::optional<T> result;
        QCoro::waitFor([&]() -> QCoro::Task<> {
            try {
                result = co_await task;
            } catch (...) {
                error = std::current_exception();
            }
        }());
        if (error) std::rethrow_exception(error);
        return std::move(*result);
    }
}

inline QString outputPath(const QString &name) { return QStringLiteral(KX_TEST_OUTPUT_DIR "/") + name; }

// `unit` repeated to exactly `size` characters.
inline QString repeated(const QString &unit, qsizetype size)
{
    QString out;
    out.reserve(size + unit.size());
    while (out.size() < size) out += unit;
    out.truncate(size);
    return out;
}

// A PNG file of one colour.
inline QByteArray pngOf(const QColor &colour, QSize size = QSize(8, 8))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The colour of a button's glyph: its most opaque pixel, made opaque.
inline QColor iconInk(const QToolButton *button)
{
    const QImage image = button->icon().pixmap(button->iconSize()).toImage();
    QColor ink(0, 0, 0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (const QColor c = image.pixelColor(x, y); c.alpha() > ink.alpha()) ink = c;
    ink.setAlpha(255);
    return ink;
}

} // namespace kxtest
