#pragma once
// formevents: one dispatcher that every framework form reports its wheel turns, keys and moves
// to, and listeners for one form or for all forms.

#include <QPoint>
#include <functional>
#include <vector>

#include "platform/vcl/Forms.h"

using TMouseWheelEvent = std::function<void(TObject* sender, TShiftState shift, int wheelDelta,
                                            QPoint mousePos, bool& handled)>;

// A listener; registers itself at the end of the master's list while it lives. The sender of
// its events is the listener itself.
class TQuorFormEvents : public TObject {
public:
    explicit TQuorFormEvents(QWidget* form);
    ~TQuorFormEvents() override;
    TQuorFormEvents(const TQuorFormEvents&) = delete;
    TQuorFormEvents& operator=(const TQuorFormEvents&) = delete;

    QWidget* Form() const { return fForm; }
    void SetForm(QWidget* form) { fForm = form; }
    bool AllForms() const { return fAllForms; }
    void SetAllForms(bool value) { fAllForms = value; }

    TMouseWheelEvent OnMouseWheel;
    TNotifyEvent OnMove;
    TKeyNotifyEvent OnKeyDown;
    TKeyPressEvent OnKeyPress;

private:
    bool fAllForms = false;
    QWidget* fForm;
};

class TQuorFormEventsMaster : public TObject {
public:
    // A second master while one exists raises "Only one instance of TQuorFormEventsMaster
    // allowed".
    TQuorFormEventsMaster();
    ~TQuorFormEventsMaster() override;
    TQuorFormEventsMaster(const TQuorFormEventsMaster&) = delete;
    TQuorFormEventsMaster& operator=(const TQuorFormEventsMaster&) = delete;

    // The process-wide master, made on first use.
    static TQuorFormEventsMaster& Instance();

    void Register(TQuorFormEvents* client);
    void Unregister(TQuorFormEvents* client);

    // Each interested client in list order; handled and key pass from one to the next.
    void DoMouseWheel(QWidget* form, TShiftState shift, int wheelDelta, QPoint mousePos,
                      bool& handled);
    void DoKeyDown(QWidget* form, int& key, TShiftState shift);
    void DoKeyPress(QWidget* form, int& key);
    // Also clients whose form lies inside the moved form.
    void DoMove(QWidget* form);

private:
    bool Interested(const TQuorFormEvents* client, QWidget* form) const;
    bool InsideOf(const TQuorFormEvents* client, QWidget* form) const;
    std::vector<TQuorFormEvents*> fClients;
};
