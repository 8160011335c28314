#pragma once
// "Templates": up to three tabs (message, form and bucket templates) chosen
// by the account's switches when the screen starts, a filter over the tab
// shown and a create action for the kind of that tab.
#include "views/framed_screen.h"

#include <QList>
#include <QStringList>
#include <optional>

class QStackedWidget;
class QTabBar;

namespace kx {

class FilterField;
class FormTemplates;
class TemplateList;
class UserSetting;

enum class TemplateKind { Messages, Forms, Buckets };

// The tabs and what follows from the tab shown; no widgets.
struct TemplatesPlan {
    QList<TemplateKind> tabs;
    int index = 0;

    // The tabs the switches allow, in order; an index past the last tab
    // takes the last.
    static TemplatesPlan fromSettings(const UserSetting *settings, int initialIndex);
    std::optional<TemplateKind> current() const;
    // The screen's report: the bucket list on the bucket tab, else the form list.
    SCREEN screen() const;
    static QString label(TemplateKind kind);
};

class TemplatesScreen : public FramedScreen {
    Q_OBJECT
public:
    static constexpr const char *kCreateRoute = "create_template";
    explicit TemplatesScreen(int initialIndex, QWidget *parent = nullptr);
    ~TemplatesScreen() override;

    const TemplatesPlan &plan() const { return m_plan; }
    QTabBar *tabs() const { return m_tabs; }
    FilterField *filterField() const { return m_filter; }
    TemplateList *messages() const { return m_messages; }
    TemplateList *buckets() const { return m_buckets; }
    FormTemplates *forms() const { return m_forms; }
    // Opens the create screen of the tab shown.
    void create();

    void navigationItemTapped(const QString &route) override;

private:
    void filterByText(const QString &text);
    void filterByTags(const QStringList &tags);
    void tabChanged(int index);
    void updateFrame();

    TemplatesPlan m_plan;
    FilterField *m_filter;
    QTabBar *m_tabs;
    QStackedWidget *m_pages;
    TemplateList *m_messages = nullptr;
    TemplateList *m_buckets = nullptr;
    FormTemplates *m_forms = nullptr;
    std::optional<QString> m_filterText;
    std::optional<QStringList> m_filterTags;
};

} // namespace kx
