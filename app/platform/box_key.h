#pragma once
// Key of a box entry: an integer or a text. Integer keys sort before text
// keys; texts sort by their UTF-8 bytes (the order SQLite gives).
#include <QHashFunctions>
#include <QString>
#include <functional>
#include <variant>

namespace kx {

class BoxKey {
public:
    BoxKey(qint64 n)
        : m_v(n)
    {}
    BoxKey(int n)
        : m_v(qint64(n))
    {}
    BoxKey(QString s)
        : m_v(std::move(s))
    {}
    BoxKey(const char *s)
        : m_v(QString::fromUtf8(s))
    {}

    bool isInt() const { return m_v.index() == 0; }
    qint64 toInt() const { return isInt() ? std::get<0>(m_v) : 0; }
    // The text of a text key, the decimal form of an integer key.
    QString toString() const { return isInt() ? QString::number(std::get<0>(m_v)) : std::get<1>(m_v); }
    const QString *text() const { return isInt() ? nullptr : &std::get<1>(m_v); }

    bool operator==(const BoxKey &o) const { return m_v == o.m_v; }

private:
    std::variant<qint64, QString> m_v;
};

struct BoxKeyHash {
    size_t operator()(const BoxKey &k) const noexcept
    {
        return k.isInt() ? std::hash<qint64>{}(k.toInt()) : size_t(qHash(*k.text()));
    }
};

} // namespace kx
