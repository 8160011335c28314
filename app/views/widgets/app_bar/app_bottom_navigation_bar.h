#pragma once
// The bottom bar of the narrow-window layout: the home pages ("/home",
// "/bookmark", "/links", "/moments", "/search" and, while logging is on,
// "/logs"), the current one marked.
#include <QWidget>
#include <functional>

namespace kx {

class AppBottomNavigationBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 64;
    using TapHandler = std::function<void(int index, const QString &route)>;

    // `currentIndex` >= 0 marks that entry (bold label, tinted pill); a
    // negative one marks none and takes the current route's entry as current.
    // Without `onTap` a tap navigates to the entry's route.
    explicit AppBottomNavigationBar(int currentIndex, TapHandler onTap = {}, QWidget *parent = nullptr);

    static QStringList routes();
    // The entry the bar treats as current for `givenIndex` on `currentRoute`,
    // within 0 .. count - 1.
    static int currentEntry(int givenIndex, const QString &currentRoute, int count);

    int currentEntry() const { return m_current; }
    bool highlighted() const { return m_givenIndex >= 0; }
    int givenIndex() const { return m_givenIndex; }
    QList<QWidget *> entries() const { return m_entries; }
    // Marks another entry (a page switched in place).
    void setCurrentIndex(int index);
    // Draws the entries again in the theme now in force.
    void rebuild();

private:
    QWidget *makeEntry(int index, const QString &route);

    int m_givenIndex;
    int m_current = 0;
    TapHandler m_onTap;
    QList<QWidget *> m_entries;
};

} // namespace kx
