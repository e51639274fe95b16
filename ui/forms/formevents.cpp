/*
 * Passes the wheel, key and move events of forms on to listeners that have registered for one form
 * or for all. A listener enters the single master's list in its constructor and leaves it in its
 * destructor. The list holds plain pointers and does not own the listeners. The Do methods walk it
 * in order of registration and call those that are interested and have a handler set.
 */
#include "ui/forms/formevents.h"

#include <algorithm>
#include <memory>

namespace {
int gInstances = 0;
std::unique_ptr<TQuorFormEventsMaster>& Master() {
    static std::unique_ptr<TQuorFormEventsMaster> master;
    return master;
}
}  // namespace

TQuorFormEvents::TQuorFormEvents(QWidget* form) : fForm(form) {
    TQuorFormEventsMaster::Instance().Register(this);
}

TQuorFormEvents::~TQuorFormEvents() {
    // Asks Master() and not Instance(), so that a listener outliving the master does not create a
    // new one just to leave its list.
    if (Master()) Master()->Unregister(this);
}

TQuorFormEventsMaster::TQuorFormEventsMaster() {
    // Throws before the count goes up; as the destructor does not run for a failed constructor,
    // the count stays right.
    if (gInstances > 0)
        throw Exception(QStringLiteral("Only one instance of TQuorFormEventsMaster allowed"));
    ++gInstances;
}

TQuorFormEventsMaster::~TQuorFormEventsMaster() { --gInstances; }

TQuorFormEventsMaster& TQuorFormEventsMaster::Instance() {
    // Throws if a master made elsewhere exists, since the constructor counts that one too.
    if (!Master()) Master() = std::make_unique<TQuorFormEventsMaster>();
    return *Master();
}

void TQuorFormEventsMaster::Register(TQuorFormEvents* client) { fClients.push_back(client); }

void TQuorFormEventsMaster::Unregister(TQuorFormEvents* client) {
    auto it = std::find(fClients.begin(), fClients.end(), client);
    if (it != fClients.end()) fClients.erase(it);
}

bool TQuorFormEventsMaster::Interested(const TQuorFormEvents* client, QWidget* form) const {
    return client->AllForms() || client->Form() == form;
}

bool TQuorFormEventsMaster::InsideOf(const TQuorFormEvents* client, QWidget* form) const {
    // A form embedded into another (parented into its client area) moves with it.
    for (QWidget* w = client->Form(); w; w = w->parentWidget())
        if (w != client->Form() && w == form) return true;
    return false;
}

// The list is read by index at each step: a client removed meanwhile shifts the ones behind.
void TQuorFormEventsMaster::DoMouseWheel(QWidget* form, TShiftState shift, int wheelDelta,
                                         QPoint mousePos, bool& handled) {
    for (size_t i = 0; i < fClients.size(); ++i) {
        TQuorFormEvents* c = fClients[i];
        // The loop does not look at handled: a client that sets it does not stop the later ones,
        // which see the value and decide for themselves.
        if (Interested(c, form) && c->OnMouseWheel)
            c->OnMouseWheel(c, shift, wheelDelta, mousePos, handled);
    }
}

void TQuorFormEventsMaster::DoKeyDown(QWidget* form, int& key, TShiftState shift) {
    for (size_t i = 0; i < fClients.size(); ++i) {
        TQuorFormEvents* c = fClients[i];
        if (Interested(c, form) && c->OnKeyDown) c->OnKeyDown(c, key, shift);
    }
}

void TQuorFormEventsMaster::DoKeyPress(QWidget* form, int& key) {
    for (size_t i = 0; i < fClients.size(); ++i) {
        TQuorFormEvents* c = fClients[i];
        if (Interested(c, form) && c->OnKeyPress) c->OnKeyPress(c, key);
    }
}

void TQuorFormEventsMaster::DoMove(QWidget* form) {
    for (size_t i = 0; i < fClients.size(); ++i) {
        TQuorFormEvents* c = fClients[i];
        // Only moves reach listeners of embedded forms: if form B sits on a panel in A, moving A
        // also calls B's listeners, while a key in A does not.
        if ((Interested(c, form) || InsideOf(c, form)) && c->OnMove) c->OnMove(c);
    }
}
