#pragma once
// Creates an organisation account from a name and a tag line for the
// create-account form. One per form.
#include "platform/behavior_subject.h"

#include <QCoroTask>
#include <QString>
#include <memory>

namespace kx {

struct BusinessCreateViewState {
    bool loading = false;
    QString name;
    bool operator==(const BusinessCreateViewState &) const = default;
};

class BusinessCreateBloc {
public:
    static constexpr const char *kCreated = "Create organization success";

    BusinessCreateBloc();
    ~BusinessCreateBloc();
    BusinessCreateBloc(const BusinessCreateBloc &) = delete;
    BusinessCreateBloc &operator=(const BusinessCreateBloc &) = delete;

    BehaviorSubject<BusinessCreateViewState> &viewState() { return m_state->subject; }
    const BusinessCreateViewState &current() const { return m_state->current; }
    void dispose();
    void close() { dispose(); }

    // True once the server made the organisation (stored in the object
    // cache); false on a refusal, shown as an error: the form and what was
    // typed into it stay for another try.
    QCoro::Task<bool> create(QString name, QString tagLine);

private:
    struct State {
        BusinessCreateViewState current;
        BehaviorSubject<BusinessCreateViewState> subject{BusinessCreateViewState{}};
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace kx
