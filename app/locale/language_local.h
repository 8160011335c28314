#pragma once
// English and native names of languages by ISO 639-1 code.
#include <QHash>
#include <QString>

namespace kx {

class LanguageLocal {
public:
    struct Names {
        QString name;
        QString nativeName;
    };

    LanguageLocal();

    // The code itself when the table has no row for it.
    QString getLanguageName(const QString &code) const;
    QString getLanguageNativeName(const QString &code) const;
    int size() const { return int(m_names.size()); }

private:
    QHash<QString, Names> m_names;
};

} // namespace kx
