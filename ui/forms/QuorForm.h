#pragma once
// QuorForm: the sized form every dialog and window of the framework derives from, with the
// framework's keys: Enter moves to the next field, Esc aborts.

#include <QPointer>
#include <functional>
#include <vector>

#include "ui/forms/winbase.h"

class TQuorXMLNode;

class TQuorSizedForm : public TQuorBaseForm {
public:
    explicit TQuorSizedForm(TComponent* owner);

    // Enter moves the focus to the next field (True at creation).
    bool EnterInNextField() const { return fEnterInNextField; }
    void SetEnterInNextField(bool value) { fEnterInNextField = value; }
    // Moving onto a button with Enter clicks it (False at creation).
    bool ButtonClickDirekt() const { return fButtonClickDirekt; }
    void SetButtonClickDirekt(bool value) { fButtonClickDirekt = value; }
    // Esc gives mrAbort and closes the form (True at creation).
    bool ESCAbort() const { return fESCAbort; }
    void SetESCAbort(bool value) { fESCAbort = value; }

    // Moves to the next field; with ButtonClickDirekt a button reached so is clicked.
    void FocusInNextField();

    // Remembered geometry: <topform>/<form> under the autosave document's root element.
    // Stored geometry of a lower VERSION than this is ignored (0 at creation).
    int AutoSaveVersion() const { return fAutoSaveVersion; }
    void SetAutoSaveVersion(int value) { fAutoSaveVersion = value; }
    // Stored geometry and the user leave the width / height as they are.
    bool FixedFormWidth() const { return fFixedWidth; }
    void SetFixedFormWidth(bool value) { fFixedWidth = value; }
    bool FixedFormHeight() const { return fFixedHeight; }
    void SetFixedFormHeight(bool value) { fFixedHeight = value; }
    // Geometry was applied from the autosave document.
    bool GotPosFromXML() const { return fGotPosFromXML; }

    virtual QString GetAutosaveName() const { return Name(); }
    // The element of the topmost parent form under root (none without a parent form).
    virtual TQuorXMLNode* GetAutosaveParentNode(TQuorXMLNode* root, bool create);
    // The form's element inside parentNode (or the parent node found from root).
    virtual TQuorXMLNode* GetAutosaveNode(TQuorXMLNode* root, bool create,
                                          TQuorXMLNode* parentNode = nullptr);
    // Applies stored geometry, kept inside the work areas; never raises. False: nothing
    // stored, a lower VERSION or an unreadable element.
    virtual bool LoadGeometry(TQuorXMLNode* root, bool readWidth, bool readHeight,
                              bool handleWindowState);
    // Stores the geometry; a failure (e.g. a name that is no XML name) is logged and
    // nothing is written.
    virtual void SaveGeometry(TQuorXMLNode* root);
    // The same on the program-wide autosave document.
    bool AutoLoad(bool readWidth, bool readHeight, bool handleWindowState);
    void AutoSave();

    // Shows child embedded in this form's client area and waits for its modal result; the
    // child's caption, menu and key preview serve this form meanwhile. Children stack: a
    // visible one is hidden and comes back when the newer one ends. Everything changed here
    // is restored on every way out. Unless dontHide, the child is closed afterwards.
    virtual int ShowModalChild(TQuorSizedForm* child, bool dontHide = false);
    // Shows this form in a loop of its own that leaves every other window usable; the
    // caption is put back afterwards and the form hidden. An exception inside gives 0.
    int ShowButNotModal();
    TQuorSizedForm* ModalChild() const {
        return fChildforms.empty() ? nullptr : fChildforms.back();
    }
    TQuorSizedForm* ModalParent() const { return fModalParent; }
    const std::vector<QPointer<TQuorSizedForm>>& ChildForms() const { return fChildforms; }
    // Fired when a modal child is about to be shown.
    std::function<void(TObject* sender)> OnModalChild;

protected:
    void KeyPress(int& key) override;
    // Called on a form just before it becomes a modal child, and after its loop.
    virtual void BeforeShowAsModalChild() {}
    virtual void AfterShowAsModalChild() {}

private:
    bool ActiveControlClaims(uint32_t message);

    bool fEnterInNextField = true;
    bool fButtonClickDirekt = false;
    bool fESCAbort = true;
    int fAutoSaveVersion = 0;
    bool fFixedWidth = false;
    bool fFixedHeight = false;
    bool fGotPosFromXML = false;
    std::vector<QPointer<TQuorSizedForm>> fChildforms;
    QPointer<TQuorSizedForm> fModalParent;
};

// A sized form with room for a main menu.
class TQuorForm : public TQuorSizedForm {
public:
    explicit TQuorForm(TComponent* owner) : TQuorSizedForm(owner) {}
};
