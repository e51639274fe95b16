#pragma once
// SRProtectedControlManager: controls and whole forms whose content must not leave the program
// (the action log writes "PROTECTED" for them; screen captures mask their rectangles).

#include <QPointer>
#include <QRect>
#include <QWidget>
#include <vector>

#include "platform/vcl/Controls.h"

class TForm;

class TSRProtectedControlManager : public TObject {
public:
    // Nil entries and ones already listed are ignored.
    void RegisterControl(TControl* aControl);
    void RegisterControls(const std::vector<TControl*>& aControls);
    void RegisterForm(TForm* aForm);
    void UnregisterControl(TControl* aControl);
    void UnregisterControls(const std::vector<TControl*>& aControls);
    void UnregisterForm(TForm* aForm);

    // The control is listed, or the form owning it (through the owner chain) is.
    bool IsProtectedControl(const TComponent* aControl) const;
    // The rectangles to mask, in the form's client coordinates: the client rectangle of a
    // listed form, else the bounds of each listed control on it in registration order.
    // EArgumentNilException "Argument null: aForm" for none.
    std::vector<QRect> GetProtectedRects(TForm* aForm) const;

private:
    // Entries are watched: a freed control drops out instead of leaving a stale address.
    std::vector<QPointer<QWidget>> FProtectedFields;
    std::vector<QPointer<QWidget>> FProtectedForms;
};

// The program-wide registry, alive from module start to its end.
TSRProtectedControlManager& ProtectedControlManager();

// The form that owns the component through its owner chain, or none.
TForm* OwningFormOf(const TComponent* aComponent);
