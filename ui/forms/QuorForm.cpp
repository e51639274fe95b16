#include "ui/forms/QuorForm.h"

#include <algorithm>
#include <cmath>

#include "foundation/Basics.h"
#include "platform/vcl/Screen.h"
#include "platform/vcl/StdCtrls.h"
#include "storage/settings/AutosaveXml.h"
#include "storage/xml/quorxmlneu.h"

TQuorSizedForm::TQuorSizedForm(TComponent* owner) : TQuorBaseForm(owner) {
    SetKeyPreview(true);
    SetPosition(poMainFormCenter);
}

bool TQuorSizedForm::ActiveControlClaims(uint32_t message) {
    TControl* c = ControlOf(ActiveControl());
    return c && c->Perform(message) > 0;
}

void TQuorSizedForm::FocusInNextField() {
    SelectNext(true);
    if (!fButtonClickDirekt) return;
    if (auto* button = dynamic_cast<TButton*>(ActiveControl())) button->Click();
}

void TQuorSizedForm::KeyPress(int& key) {
    // The keys of a modal child reach its parent's window first: they belong to the child.
    if (TQuorSizedForm* child = ModalChild()) {
        child->KeyPress(key);
        return;
    }
    if (key == VK_RETURN) {
        if (!fEnterInNextField) return;
        if (ActiveControlClaims(QM_WANTSENTER)) return;
        key = 0;
        if (ModalResult() == mrNone) FocusInNextField();
    } else if (key == VK_ESCAPE && fESCAbort && isVisible()) {
        key = 0;
        if (ActiveControlClaims(QM_WANTSESCAPE)) return;
        SetModalResult(mrAbort);
        Close();
    }
}

// ---- Remembered geometry -------------------------------------------------------------------

namespace {

// A stored DPI outside this range is damage, not a screen: read it as 96.
int SaneDpi(int dpi) { return dpi >= 48 && dpi <= 480 ? dpi : 96; }

int RoundEven(double value) { return static_cast<int>(std::nearbyint(value)); }

TForm* TopParentForm(TForm* form) {
    TForm* top = form;
    for (QWidget* w = form->parentWidget(); w; w = w->parentWidget())
        if (auto* f = dynamic_cast<TForm*>(w)) top = f;
    return top;
}

int WindowStateOf(const QWidget* w) {
    if (w->isMaximized()) return 2;
    if (w->isMinimized()) return 1;
    return 0;
}

}  // namespace

TQuorXMLNode* TQuorSizedForm::GetAutosaveParentNode(TQuorXMLNode* root, bool create) {
    TForm* top = TopParentForm(this);
    if (!root || !top) return nullptr;
    return create ? root->GetElementByTagNameorCreate(top->Name())
                  : root->GetElementByTagName(top->Name());
}

TQuorXMLNode* TQuorSizedForm::GetAutosaveNode(TQuorXMLNode* root, bool create,
                                              TQuorXMLNode* parentNode) {
    if (!parentNode) parentNode = GetAutosaveParentNode(root, create);
    if (!parentNode) return nullptr;
    return create ? parentNode->GetElementByTagNameorCreate(GetAutosaveName())
                  : parentNode->GetElementByTagName(GetAutosaveName());
}

bool TQuorSizedForm::LoadGeometry(TQuorXMLNode* root, bool readWidth, bool readHeight,
                                  bool handleWindowState) {
    try {
        TQuorXMLNode* parent = GetAutosaveParentNode(root, false);
        if (!parent) return false;
        if (parent->GetIntAttributeDef("VERSION", 0) < fAutoSaveVersion) return false;
        TQuorXMLNode* node = GetAutosaveNode(root, false, parent);
        if (!node) return false;

        const int dpi = SaneDpi(node->GetIntAttributeDef("DPI", 96));
        const int w = ScaleDpi(MulDiv(RoundEven(node->GetDoubAttributeDef("WIDTH", 0)), 96, dpi));
        const int h = ScaleDpi(MulDiv(RoundEven(node->GetDoubAttributeDef("HEIGHT", 0)), 96, dpi));
        const int state = node->GetIntAttributeDef("WINDOWSTATE", WindowStateOf(this));
        int l = Left(), t = Top(), width = Width(), height = Height();
        if (node->HasAttribute("LEFT")) l = RoundEven(node->GetDoubAttribute("LEFT"));
        if (node->HasAttribute("TOP")) t = RoundEven(node->GetDoubAttribute("TOP"));
        if (BorderStyle() == bsSizeable) {
            if (readWidth && w != 0 && !fFixedWidth) width = w;
            if (readHeight && h != 0 && !fFixedHeight) height = h;
        }
        // A damaged size never makes the form smaller than it may be.
        width = std::max({width, Constraints().MinWidth, minimumWidth(), 1});
        height = std::max({height, Constraints().MinHeight, minimumHeight(), 1});

        TMonitor monitor;
        if (handleWindowState && state == 2) {
            if (Screen->MonitorFromRect(QRect(l, t, width, height), monitor, mdNearest))
                SetBounds(monitor.WorkareaRect.x(), monitor.WorkareaRect.y(),
                          monitor.WorkareaRect.width(), monitor.WorkareaRect.height());
            setWindowState(Qt::WindowMaximized);
        } else {
            FitBoundsToMonitor(l, t, width, height);
            // The title bar must stay reachable: never above or left of the work area.
            if (Screen->MonitorFromRect(QRect(l, t, width, height), monitor, mdNearest)) {
                const QRect wa = monitor.WorkareaRect;
                if (BorderStyle() == bsSizeable) {
                    width = std::min(width, wa.width());
                    height = std::min(height, wa.height());
                }
                t = std::max(t, wa.top());
                if (l + width <= wa.left() || l >= wa.left() + wa.width()) l = wa.left();
            }
            if (l != Left() || t != Top() || width != Width() || height != Height())
                SetBounds(l, t, width, height);
        }
        fGotPosFromXML = true;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void TQuorSizedForm::SaveGeometry(TQuorXMLNode* root) {
    try {
        TQuorXMLNode* parent = GetAutosaveParentNode(root, true);
        if (!parent) return;
        TQuorXMLNode* node = GetAutosaveNode(root, true, parent);
        if (!node) return;
        parent->SetIntAttribute("VERSION", fAutoSaveVersion);
        node->SetIntAttribute("DPI", Screen->PixelsPerInch());
        node->SetIntAttribute("WIDTH", Width());
        node->SetIntAttribute("HEIGHT", Height());
        node->SetIntAttribute("LEFT", Left());
        node->SetIntAttribute("TOP", Top());
        node->SetBoolAttribute("RELATIVE", false);
        node->SetIntAttribute("WINDOWSTATE", WindowStateOf(this));
    } catch (const std::exception&) {
        // The XML layer has logged a name it refused; the form goes on unsaved.
    }
}

bool TQuorSizedForm::AutoLoad(bool readWidth, bool readHeight, bool handleWindowState) {
    TAutosaveXml* xml = GetAutosaveXml();
    return xml && LoadGeometry(xml->DocumentNode(), readWidth, readHeight, handleWindowState);
}

void TQuorSizedForm::AutoSave() {
    if (TAutosaveXml* xml = GetAutosaveXml()) SaveGeometry(xml->DocumentNode());
}

// ---- Modal showing -------------------------------------------------------------------------

namespace {

// Runs events until the form has a modal result or is gone or hidden.
void RunUntilAnswered(const QPointer<TForm>& form) {
    while (form && form->isVisible() && form->ModalResult() == mrNone &&
           !QCoreApplication::closingDown())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
}

}  // namespace

int TQuorSizedForm::ShowModalChild(TQuorSizedForm* child, bool dontHide) {
    if (!child || child == this) return mrNone;
    if (OnModalChild) OnModalChild(this);
    QPointer<TQuorSizedForm> hidden;
    if (TQuorSizedForm* current = ModalChild(); current && current->isVisible()) {
        hidden = current;
        current->hide();
    }
    QPointer<TQuorSizedForm> guarded(child);
    fChildforms.push_back(guarded);

    // Undone on every way out, also when an exception leaves the loop.
    struct Restore {
        TQuorSizedForm* self;
        QPointer<TQuorSizedForm> child, hidden;
        QString caption;
        bool keyPreview;
        TMainMenu* menu;
        TCursor cursor;
        bool dontHide;
        ~Restore() {
            auto& list = self->fChildforms;
            list.erase(
                std::remove_if(list.begin(), list.end(),
                               [&](const QPointer<TQuorSizedForm>& f) { return !f || f == child; }),
                list.end());
            self->SetMenu(menu);
            self->SetCaption(caption);
            self->SetKeyPreview(keyPreview);
            Screen->SetCursor(cursor);
            if (child) {
                child->AfterShowAsModalChild();
                child->fModalParent = nullptr;
                if (!dontHide) {
                    child->hide();
                    child->setParent(nullptr, child->windowFlags() | Qt::Window);
                }
            }
            if (hidden) hidden->show();
            self->activateWindow();
            if (TQuorSizedForm* top = self->ModalChild())
                top->setFocus();
            else
                self->setFocus();
        }
    } restore{this, guarded, hidden, Caption(), KeyPreview(), Menu(), Screen->Cursor(), dontHide};

    child->fModalParent = this;
    child->SetBorderStyle(bsNone);
    child->setParent(this, Qt::Widget);
    const QRect client = ClientRect();
    child->SetBounds(client.x(), client.y(), client.width(), client.height());
    child->BeforeShowAsModalChild();
    SetCaption(child->Caption());
    SetKeyPreview(child->KeyPreview());
    if (child->Menu()) SetMenu(child->Menu());
    Screen->SetCursor(crDefault);
    SetModalResult(mrNone);
    child->SetModalResult(mrNone);
    child->show();
    child->raise();
    child->setFocus();
    RunUntilAnswered(QPointer<TForm>(child));
    return guarded ? guarded->ModalResult() : mrCancel;
}

int TQuorSizedForm::ShowButNotModal() {
    const QString caption = Caption();
    const TCursor cursor = Screen->Cursor();
    QPointer<TForm> self(this);
    int result = 0;
    try {
        SetModalResult(mrNone);
        Show();
        activateWindow();
        setFocus();
        RunUntilAnswered(self);
        result = self ? ModalResult() : mrCancel;
    } catch (const std::exception&) {
        result = 0;
    }
    if (self) {
        SetCaption(caption);
        hide();
    }
    Screen->SetCursor(cursor);
    return result;
}
