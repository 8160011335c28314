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
        , m_hash(std::hash<qint64>{}(n))
    {}
    BoxKey(int n)
        : BoxKey(qint64(n))
    {}
    BoxKey(QString s)
        : m_v(std::move(s))
        , m_hash(size_t(qHash(std::get<1>(m_v))))
    {}
    BoxKey(const char *s)
        : BoxKey(QString::fromUtf8(s))
    {}
    BoxKey(const BoxKey &) = default;
    BoxKey &operator=(const BoxKey &) = default;
    // A text key moved from is left the empty text, with that text's hash.
    BoxKey(BoxKey &&o) noexcept
        : m_v(std::move(o.m_v))
        , m_hash(o.m_hash)
    {
        o.movedFrom();
    }
    BoxKey &operator=(BoxKey &&o) noexcept
    {
        if (this != &o) {
            m_v = std::move(o.m_v);
            m_hash = o.m_hash;
            o.movedFrom();
        }
        return *this;
    }

    bool isInt() const { return m_v.index() == 0; }
    qint64 toInt() const { return isInt() ? std::get<0>(m_v) : 0; }
    // The text of a text key, the decimal form of an integer key.
    QString toString() const { return isInt() ? QString::number(std::get<0>(m_v)) : std::get<1>(m_v); }
    const QString *text() const { return isInt() ? nullptr : &std::get<1>(m_v); }

    // Held with the key: a box's table walks its buckets by hash, and a
    // differing hash settles most mismatches without reading the text.
    size_t hash() const { return m_hash; }

    bool operator==(const BoxKey &o) const { return m_hash == o.m_hash && m_v == o.m_v; }

private:
    void movedFrom() noexcept
    {
        if (isInt()) return;
        std::get<1>(m_v) = QString();
        m_hash = size_t(qHash(QString()));
    }

    std::variant<qint64, QString> m_v;
    size_t m_hash;
};

struct BoxKeyHash {
    size_t operator()(const BoxKey &k) const noexcept { return k.hash(); }
};

} // namespace kx
