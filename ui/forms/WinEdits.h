#pragma once
// WinEdits: the input controls of the framework's dialogs. An edit carries its title label on
// its left and its unit label on its right, greys itself when it cannot be changed, keeps its
// text within the UTF-8 bytes a record field holds, and exchanges its value with a record
// field in both directions through the UpdateVar family. Check boxes exchange Booleans and
// single bits of flag words, with a grey different-values state for editing several records
// at once. Buttons take a hot key from their caption.

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <cstdint>
#include <memory>
#include <type_traits>

#include "platform/rtl/ShortString.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
#include "ui/forms/winbasics.h"
#include "ui/forms/winobj.h"

enum TDialogState { dsNone, dsEdit, dsInsert, dsCopy, dsCheck, dsHasDeleted };

// What a dialog form tells its controls about the record it edits.
class TDialogStateSource {
public:
    virtual ~TDialogStateSource() = default;
    virtual TDialogState DialogState() const = 0;
    // The control edits a primary key of the record.
    virtual bool IsPrimaryControl(const QWidget*) const { return false; }
};

// Primary keys are read back from the controls only while inserting or copying a record.
bool CanUpdatePrimaries(tUpdateDir dir, TDialogState state);
// The state of the dialog form the control stands on; dsNone without one.
TDialogState DialogStateOf(QWidget* control);
// The dialog form the control stands on names it as a primary-key control.
bool IsDialogPrimary(QWidget* control);

class TQuorBaseEdit : public TVclWidget<QLineEdit> {
public:
    explicit TQuorBaseEdit(TComponent* owner);

    QString Text() const { return text(); }
    void SetText(const QString& value) { setText(value); }
    // The limit in UTF-8 bytes (characters when utf8 is off); 0 = none.
    int MaxLength() const { return fMaxLength; }
    void SetMaxLength(int value);
    bool utf8() const { return fUtf8; }
    void Setutf8(bool value) { fUtf8 = value; }
    bool IsSmall() const { return fIsSmall; }
    void SetSmall();
    double TagD() const { return fTagD; }
    void SetTagD(double v) { fTagD = v; }

    TNotifyEvent OnChange;

protected:
    // Reports leaving the edit to the action log.
    virtual void LogExit();
    void DoExit() override;
    // Cuts the text to the limit at the last whole character, wherever it came from (typed,
    // pasted, an input method or code), then reports the change.
    virtual void Change();

private:
    bool fIsSmall = false;
    bool fInChange = false;
    bool fUtf8 = true;
    int fMaxLength = 0;
    double fTagD = 0;
};

class TQuorWinEdit : public TQuorBaseEdit {
public:
    explicit TQuorWinEdit(TComponent* owner);

    QString Title() const { return fTitle; }
    virtual void SetTitle(const QString& value);
    QString Extension() const { return fExtension; }
    virtual void SetExtension(const QString& value);
    int TitleDist() const { return fTitleDist; }
    virtual void SetTitleDist(int value);
    bool AutoTitleDist() const { return fAutoTitleDist; }
    virtual void SetAutoTitleDist(bool value);
    TLabel* TitleLabel() const { return fTitleLabel; }
    TLabel* ExtensionLabel() const { return fExtensionLabel; }
    // Lays out both labels beside the edit (after moves, resizes, parent or text changes).
    void LayoutLabels();

    TColor ActiveColor() const { return fActiveColor; }
    void SetActiveColor(TColor v);
    TColor InactiveColor() const { return fInactiveColor; }
    void SetInactiveColor(TColor v);
    bool ShowReadonlyGray() const { return fShowReadonlyGray; }
    void SetShowReadonlyGray(bool v);
    void SetReadOnly(bool v);
    void SetEditEnabled(bool v);
    void UpdateColors();

    bool NeedEdit() const { return fNeedEdit; }
    void SetNeedEdit(bool v) { fNeedEdit = v; }
    bool NoValueExit() const { return fNoValueExit; }
    void SetNoValueExit(bool v) { fNoValueExit = v; }
    bool NotValidMessage() const { return fNotValidMessage; }
    void SetNotValidMessage(bool v) { fNotValidMessage = v; }
    const QString& NotValidText() const { return fNotValidText; }
    // A disabled edit is valid; otherwise IntGetValid decides, and a refusal is shown.
    bool Valid();
    virtual bool FocusCanInNextField();

    TQuorCustomFormWrapper* Wrapper() const { return fWrapper; }
    void SetWrapper(TQuorCustomFormWrapper* value);
    bool IsPrimary();
    // The exchange gate: a primary key is not read back outside insert and copy.
    bool CanExchange(tUpdateDir dir);

    void ApplyKey(QChar key);
    void ApplyStr(const QString& s);

    // The value exchange (ud_get: control -> variable, ud_set: variable -> control, ud_clear:
    // both emptied). A refused gate changes nothing.
    void UpdateVar(QString& v, tUpdateDir dir);
    virtual QString UpdateString(const QString& value, tUpdateDir dir);
    // Bytes of a stored UTF-8 text; ud_get cuts at the last whole character within maxBytes
    // (<= 0: no limit).
    void UpdateVarUTF8(QByteArray& v, tUpdateDir dir, int maxBytes = 0, bool dosFlag = true);
    template <int N>
    void UpdateVarUTF8SS(ShortString<N>& v, tUpdateDir dir, bool dosFlag = true) {
        QByteArray bytes = v.Bytes();
        UpdateVarUTF8(bytes, dir, N, dosFlag);
        if (dir != ud_set && CanExchange(dir)) v.Assign(bytes);
    }
    template <int N>
    void UpdateVarUTF8SSWin(ShortString<N>& v, tUpdateDir dir) {
        UpdateVarUTF8SS(v, dir, false);
    }
    // Stored master-data text: UTF-8 bytes read back, DOS or UTF-8 bytes shown.
    void UpdateVarDos(QByteArray& v, tUpdateDir dir) { UpdateVarUTF8(v, dir); }
    void UpdateVarDosStr(QByteArray& v, tUpdateDir dir) { UpdateVarUTF8(v, dir); }
    // A short field cuts the UTF-8 bytes at the last whole character that fits.
    template <int N>
    void UpdateVarDosSS(ShortString<N>& v, tUpdateDir dir) {
        UpdateVarUTF8SS(v, dir);
    }
    // A short field in the system code page (Windows-1252).
    template <int N>
    void UpdateVarSS(ShortString<N>& v, tUpdateDir dir) {
        QByteArray bytes = v.Bytes();
        UpdateVarAnsiBytes(bytes, dir, N);
        if (dir != ud_set && CanExchange(dir)) v.Assign(bytes);
    }
    template <int N>
    void UpdateVar(ShortString<N>& v, tUpdateDir dir) {
        UpdateVarSS(v, dir);
    }
    void UpdateVarAnsiBytes(QByteArray& v, tUpdateDir dir, int maxBytes);
    // Key fields hold DOS bytes: the limit counts characters from now on.
    template <int N>
    void UpdateVarKey(ShortString<N>& v, tUpdateDir dir) {
        QByteArray bytes = v.Bytes();
        UpdateVarKeyBytes(bytes, dir, N);
        if (dir != ud_set && CanExchange(dir)) v.Assign(bytes);
    }
    void UpdateVarKeyBytes(QByteArray& v, tUpdateDir dir, int maxBytes);

    // The width the edit takes with its unit label (the answer to QM_CONTENTWIDTH).
    int OccupiedWidth() const;

    // Up to five controls (indexes 1 to 5) that follow the edit's Enabled and Visible;
    // a linked control that is freed leaves its place.
    TControl* ConnLabel(int index) const;
    void SetConnLabel(int index, TControl* control);
    TControl* ConnLabel1() const { return ConnLabel(1); }
    void SetConnLabel1(TControl* c) { SetConnLabel(1, c); }
    TControl* ConnLabel2() const { return ConnLabel(2); }
    void SetConnLabel2(TControl* c) { SetConnLabel(2, c); }
    TControl* ConnLabel3() const { return ConnLabel(3); }
    void SetConnLabel3(TControl* c) { SetConnLabel(3, c); }
    TControl* ConnLabel4() const { return ConnLabel(4); }
    void SetConnLabel4(TControl* c) { SetConnLabel(4, c); }
    TControl* ConnLabel5() const { return ConnLabel(5); }
    void SetConnLabel5(TControl* c) { SetConnLabel(5, c); }

    // The text stands at the right edge.
    bool RightAlign() const { return fRightAlign; }
    void SetRightAlign(bool value);
    // Stored; Enabled is applied again.
    bool ViewEnabled() const { return fViewEnabled; }
    void SetViewEnabled(bool value);

    // Under the Office 2016 colour styles the edit takes their flat one-pixel border in
    // place of its own (on at creation); off, it keeps its own border.
    bool CanAdoptBorderStyle() const { return fCanAdoptBorderStyle; }
    void SetCanAdoptBorderStyle(bool value);
    // The edit wears the colour style's flat border.
    bool FlatBorder() const { return fFlatBorder; }
    // The colour style's border, then the program's style hook for the edit and its labels
    // (after creation, loading, enabling and whenever a label is made).
    void ApplyStyle();

    // A short string of stored master-data text: ud_get answers the text as UTF-8 (at most
    // 255 bytes); ud_set shows the stored text and ud_clear empties the edit, both answering
    // the value unchanged. A refused gate answers the value.
    virtual QByteArray UpdateUTF8String(const QByteArray& value, tUpdateDir dir);

protected:
    void WndProc(TMessage& message) override;
    bool event(QEvent* e) override;
    void Notification(TComponent* component, TOperation operation) override;
    void Change() override;
    void LogExit() override;
    virtual bool IntGetValid();
    void moveEvent(QMoveEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void Loaded() override;

private:
    TLabel* MakeLabel();
    QString fTitle, fExtension;
    TLabel* fTitleLabel = nullptr;
    TLabel* fExtensionLabel = nullptr;
    int fTitleDist;
    bool fAutoTitleDist = false;
    TColor fActiveColor = clWindow;
    TColor fInactiveColor = clBtnFace;
    bool fShowReadonlyGray = true;
    bool fNeedEdit = false;
    bool fNoValueExit = true;
    bool fNotValidMessage = true;
    QString fNotValidText;
    TQuorCustomFormWrapper* fWrapper = nullptr;
    TControl* fConnLabels[5] = {};
    bool fExplicitlyEnabled = true;
    bool fRightAlign = false;
    bool fViewEnabled = false;
    bool fCanAdoptBorderStyle = true;
    bool fFlatBorder = false;
};

// Small: no frame, 15 pixels high.
class TQuorEdit : public TQuorWinEdit {
public:
    explicit TQuorEdit(TComponent* owner) : TQuorWinEdit(owner) { SetSmall(); }
};

// The memo takes the Enter key itself: a sized form leaves the focus in it.
class TQuorCustomWinMemo : public TVclWidget<QPlainTextEdit> {
public:
    explicit TQuorCustomWinMemo(TComponent* owner) : TVclWidget<QPlainTextEdit>(owner) {}

protected:
    void WndProc(TMessage& message) override;
};
using TQuorWinMemo = TQuorCustomWinMemo;

enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };

// A control that can stand for several records at once in a dialog editing them together.
class IMultiSelectComponent {
public:
    virtual ~IMultiSelectComponent() = default;
    // The state as decimal text (the check state's ordinal for a check box).
    virtual QString GetStateText() const = 0;
    // On: the control shows that the records differ.
    virtual void SetDifferentValuesMode(bool value) = 0;
    virtual QWidget* GetParentControl() const = 0;
    virtual void SetParentControl(QWidget* parent) = 0;
};

// A check box of the class library, so message forms can use it too.
class TQuorWinCheckbox : public TCheckBox, public IMultiSelectComponent {
public:
    explicit TQuorWinCheckbox(TComponent* owner);

    TCheckBoxState State() const;
    void SetState(TCheckBoxState s);
    bool Checked() const { return State() == cbChecked; }
    void SetChecked(bool v) { SetState(v ? cbChecked : cbUnchecked); }
    QString Caption() const { return text(); }
    void SetCaption(const QString& c) { setText(c); }

    // Editing several records: the box starts grey, and while it stays grey ud_get leaves the
    // variables untouched.
    bool DifferentValuesMode() const { return fDifferentValuesMode; }
    void SetDifferentValuesMode(bool v) override;
    QString GetStateText() const override { return QString::number(int(State())); }
    QWidget* GetParentControl() const override { return parentWidget(); }
    void SetParentControl(QWidget* parent) override { SetParent(parent); }

    TQuorCustomFormWrapper* Wrapper() const { return fWrapper; }
    void SetWrapper(TQuorCustomFormWrapper* value);

    bool UpdateVar(bool& v, tUpdateDir dir);
    bool UpdateVar(bool& v, bool invers, tUpdateDir dir);
    // One bit mask of a flag word (Byte, unsigned 16 and 32 bits, signed 16 bits).
    bool UpdateVar(uint8_t& v, uint8_t bit, tUpdateDir dir) { return UpdateBits(v, bit, dir); }
    bool UpdateVar(uint16_t& v, uint16_t bit, tUpdateDir dir) { return UpdateBits(v, bit, dir); }
    bool UpdateVar(uint32_t& v, uint16_t bit, tUpdateDir dir) { return UpdateBits(v, bit, dir); }
    bool UpdateVar(int16_t& v, uint16_t bit, tUpdateDir dir) { return UpdateBits(v, bit, dir); }
    virtual bool UpdateBoolean(bool aValue, tUpdateDir dir);
    virtual bool UpdateBooleanInverse(bool aValue, tUpdateDir dir);
    virtual uint32_t UpdateBitValue(uint32_t aValue, uint32_t aBit, tUpdateDir dir);

    TNotifyEvent OnClick;

protected:
    void Notification(TComponent* component, TOperation operation) override;
    // Only the glyph and the caption take clicks, not the empty rest of the control.
    bool hitButton(const QPoint& pos) const override;

private:
    // The grey box of the different-values mode keeps the variable on ud_get.
    bool KeepsDifferentValues(tUpdateDir dir) const {
        return dir == ud_get && fDifferentValuesMode && State() == cbGrayed;
    }
    template <class T>
    bool UpdateBits(T& v, uint32_t bit, tUpdateDir dir) {
        using U = std::make_unsigned_t<T>;
        const U b = U(bit);
        U u = U(v);
        switch (dir) {
            case ud_get:
                if (KeepsDifferentValues(dir)) return true;
                if (Checked())
                    u = U(u | b);
                else if ((u & b) == b)
                    u = U(u - b);
                v = T(u);
                return true;
            case ud_set:
                SetChecked((u & b) == b);
                return true;
            case ud_clear:
                SetChecked(false);
                v = 0;
                return true;
        }
        return false;
    }
    bool fDifferentValuesMode = false;
    TQuorCustomFormWrapper* fWrapper = nullptr;
};

enum TPopupLocation { pulBottom, pulTop, pulLeft, pulRight };

class TQuorWinBitBtn : public TButton {
public:
    explicit TQuorWinBitBtn(TComponent* owner);
    // "~" before a character makes it the hot key; both leave the caption.
    void SetCaptionWithHotkey(const QString& caption);
    QString Hotkey() const { return fHotkey; }
    // The character behind the first "&", else none.
    QChar ShortCut() const;
    void ShowPopup(TPopupMenu* pm, TPopupLocation location);
    // Where ShowPopup puts the menu, in screen coordinates.
    QPoint PopupPoint(TPopupLocation location) const;
    int Tag2() const { return fTag2; }
    void SetTag2(int v) { fTag2 = v; }
    // A button without caption and glyph shows a picture of the list, centred: the disabled
    // index while disabled (when 0 or more), else the index, greyed while disabled.
    TImageList* Images() const { return fImages; }
    void SetImages(TImageList* list);
    int ImageIndex() const { return fImageIndex; }
    void SetImageIndex(int index);
    int ImageIndexDisabled() const { return fImageIndexDisabled; }
    void SetImageIndexDisabled(int index);

protected:
    void paintEvent(QPaintEvent* e) override;
    void Notification(TComponent* component, TOperation operation) override;
    // Draws the list's picture after the button has drawn itself.
    virtual void DrawImageIndex(TCanvas& canvas);

private:
    QString fHotkey;
    int fTag2 = -1;
    TImageList* fImages = nullptr;
    int fImageIndex = -1;
    int fImageIndexDisabled = -1;
};

// Where a popup menu beside the button opens, in screen coordinates.
QPoint PopupPointOf(const QWidget* button, TPopupLocation location);

// Splits "~X" out of a caption: answers the hot key and the caption without both characters.
QString TakeCaptionHotkey(QString& caption);

// A flat tool button with a glyph (or an image of a list) that can show a popup menu.
class TQuorWinSpeedButton : public TVclWidget<QToolButton> {
public:
    explicit TQuorWinSpeedButton(TComponent* owner);
    QString Caption() const { return text(); }
    void SetCaption(const QString& c) { setText(c); }
    bool Flat() const { return fFlat; }
    void SetFlat(bool v);
    const QPixmap& Glyph() const { return fGlyph; }
    void SetGlyph(const QPixmap& glyph);
    // Where the glyph stands inside the button.
    QPoint Origin() const { return fOrigin; }
    void SetOrigin(QPoint p) {
        fOrigin = p;
        update();
    }
    void ShowPopup(TPopupMenu* pm, TPopupLocation location);
    QPoint PopupPoint(TPopupLocation location) const;
    void Click() override { click(); }

    // Pictures of image lists, drawn at Origin over the button: while disabled the disabled
    // list's picture, else the list's at the disabled index (when 0 or more), else the list's
    // greyed; while down the selected list's (the list's without one); else the list's. The
    // lists are watched, and setting one does not repaint.
    TImageList* ImageList() const { return fImageList; }
    void SetImageList(TImageList* list) { Watch(fImageList, list); }
    TImageList* ImageListDisabled() const { return fImageListDisabled; }
    void SetImageListDisabled(TImageList* list) { Watch(fImageListDisabled, list); }
    TImageList* ImageListSelected() const { return fImageListSelected; }
    void SetImageListSelected(TImageList* list) { Watch(fImageListSelected, list); }
    int ImageIndex() const { return fImageIndex; }
    void SetImageIndex(int index);
    int ImageIndexDisabled() const { return fImageIndexDisabled; }
    void SetImageIndexDisabled(int index);
    int Margin() const { return fMargin; }
    void SetMargin(int value);

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void Notification(TComponent* component, TOperation operation) override;
    // After a resize and a margin change; nothing here.
    virtual void UpdateLayout() {}

private:
    // The glyph over the button's face, or the plain tool button.
    void PaintGlyph(QPaintEvent* e);
    void Watch(TImageList*& slot, TImageList* list);
    bool fFlat = true;
    QPixmap fGlyph;
    QPoint fOrigin{-1, -1};
    TImageList* fImageList = nullptr;
    TImageList* fImageListDisabled = nullptr;
    TImageList* fImageListSelected = nullptr;
    int fImageIndex = -1;
    int fImageIndexDisabled = -1;
    int fMargin = 4;
};

// The module start: message forms take the framework's check box.
void WinEditsStart();
