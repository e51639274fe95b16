/*
 * Builds and runs modal message dialogs from a TMsgDlgConfig. The short routines fill a config and
 * pass it to ExecuteMessageDlg, which hands the text to a redirecting service or sees to it that
 * the dialog runs on the UI thread. ExecuteOnThisThread then looks for a remembered answer, lets
 * CreateMessageForm lay out the form, shows it and stores the answer. The config is passed by
 * reference and brings the states of its extra check boxes back. Remembered answers live in the
 * autosave document; caption widths and the check box factory are shared by the dialogs of the
 * process.
 */
#include "ui/forms/QUORDialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMetaObject>
#include <QStyle>
#include <QThread>
#include <algorithm>
#include <array>
#include <mutex>

#include "foundation/PerformanceTracker.h"
#include "foundation/QuorDependencyContainer.h"
#include "foundation/SystemHooks.h"
#include "foundation/text/LanguageTr.h"
#include "foundation/winlog.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "storage/settings/AutosaveXml.h"
#include "ui/forms/winbasics.h"
#include "ui/forms/winlabel.h"

// While this is on, a dialog with a DontShowAgainID answers with its default button without being
// shown, unless Ctrl is held. A remembered answer is looked at first.
bool ServiceModeSwitch = false;

namespace {

constexpr int kTextGroup = 5;
// Answers are stored as an element of this name holding one child per DontShowAgainID, with the
// two attributes below. Changing one of these names loses the answers users have already given.
const QString kDontShowRoot = QStringLiteral("DontShowMessageDlg");
const QString kDontShowAttr = QStringLiteral("DontShowAgain");
const QString kResultAttr = QStringLiteral("ModalResult");

// The name becomes the button's object name. The caption is the German source text with its & for
// the access key, translated under the id. A result of mrNone gives the dialog no answer.
struct TButtonRow {
    const char* name;
    const char* caption;
    int id;
    TModalResult result;
};
// Indexed by TMsgDlgBtn.
const TButtonRow kButtonRows[] = {
    {"Yes", "&Ja", 38448, mrYes},
    {"No", "&Nein", 38449, mrNo},
    {"OK", "&OK", 38450, mrOk},
    {"Cancel", "&Abbrechen", 38451, mrCancel},
    {"Abort", "&Abbrechen", 38452, mrAbort},
    {"Retry", "&Wiederholen", 38453, mrRetry},
    {"Ignore", "&Ignorieren", 38454, mrIgnore},
    {"All", "A&lle", 38455, mrAll},
    {"NoToAll", "Alle Nein", 38456, mrNoToAll},
    {"YesToAll", "Alle Ja", 38457, mrYesToAll},
    {"Help", "&Hilfe", 38458, mrNone},
    {"", "", 0, mrNone},
};
// Has to match the number of rows above, because the loops turn 0 to 11 into TMsgDlgBtn and index
// both the table and the width cache with it.
constexpr int kButtonKinds = 12;

// The measured default caption widths + 8, for the life of the process.
std::array<int, kButtonKinds> gCaptionWidths{};
std::mutex gFactoryLock;
TMessageCheckBoxFactory gCheckBoxFactory;

// When has comes back false, the returned pixmap is only a filler and must not be used.
QStyle::StandardPixmap IconOf(TMsgDlgType type, bool& has) {
    has = true;
    switch (type) {
        case mtWarning:
            return QStyle::SP_MessageBoxWarning;
        case mtError:
            return QStyle::SP_MessageBoxCritical;
        case mtInformation:
            return QStyle::SP_MessageBoxInformation;
        case mtConfirmation:
            return QStyle::SP_MessageBoxQuestion;
        default:
            has = false;
            return QStyle::SP_MessageBoxWarning;
    }
}

// DT_CALCRECT only computes the rectangle and draws nothing, so an empty start rectangle is
// enough.
int MeasureOneLine(TCanvas& canvas, const QString& text) {
    QRect r(0, 0, 0, 0);
    canvas.DrawText(text, r, DT_CALCRECT | DT_SINGLELINE);
    return r.width();
}

// The results the dialog's own buttons give; only these are remembered.
bool IsButtonResult(TMsgDlgButtons buttons, int result) {
    // The Help row carries mrNone, so without this line a dialog with a Help button would accept
    // mrNone as an answer.
    if (result == mrNone) return false;
    for (int b = 0; b < kButtonKinds; ++b)
        if (buttons.Contains(TMsgDlgBtn(b)) && kButtonRows[b].result == result) return true;
    return false;
}

// Only looks and creates nothing: null means that no answer was ever stored under this id.
TQuorXMLNode* StoredAnswer(const QString& id) {
    TQuorXMLNode* root = GetAutosaveXml()->DocumentNode();
    TQuorXMLNode* group = root ? root->GetElementByTagName(kDontShowRoot) : nullptr;
    return group ? group->GetElementByTagName(id) : nullptr;
}

void StoreAnswer(const QString& id, bool dontShow, int result) {
    try {
        TQuorXMLNode* root = GetAutosaveXml()->DocumentNode();
        TQuorXMLNode* node =
            root->GetElementByTagNameorCreate(kDontShowRoot)->GetElementByTagNameorCreate(id);
        // Written when the box is not ticked as well. A user who brings the dialog back with Ctrl
        // and leaves the box clear thereby cancels the earlier choice.
        node->SetBoolAttribute(kDontShowAttr, dontShow);
        node->SetIntAttribute(kResultAttr, result);
    } catch (const std::exception& e) {
        // The answer is lost, the dialog's result stands.
        SendLogLine(QStringLiteral("MessageDlg: Antwort für \"%1\" nicht gespeichert: %2")
                        .arg(id, ExceptionMessage(e)),
                    1);
    }
}

class TMsgDlgButton : public TButton {
public:
    using TButton::TButton;
    bool Default = false;
    bool Cancel = false;
};

int ExecuteOnThisThread(TMsgDlgConfig& config);

}  // namespace

TMsgDlgConfigCheckBoxConfig* TMsgDlgConfig::AddCheckBox(const QString& caption) {
    // The config owns the entry through a unique_ptr, so the returned pointer stays good when more
    // boxes are added. After the dialog its Checked tells what the user chose.
    Checkboxes.push_back(std::make_unique<TMsgDlgConfigCheckBoxConfig>(caption));
    return Checkboxes.back().get();
}

std::unique_ptr<TMsgDlgConfig> TMsgDlgConfig::CreateConfirmation(const QString& msg) {
    auto config = std::make_unique<TMsgDlgConfig>();
    config->DlgType = mtConfirmation;
    config->Buttons = {mbYes, mbNo};
    config->Msg = msg;
    return config;
}

// A custom dialog has no title of its own and gets an empty text. CreateMessageForm does not ask
// for that case and uses the application's name.
void GetMsgDlgTitle(TMsgDlgType dlgType, QString& text) {
    switch (dlgType) {
        case mtWarning:
            text = TranslateText(QStringLiteral("Warnung"), kTextGroup, 38444);
            break;
        case mtError:
            text = TranslateText(QStringLiteral("Fehler"), kTextGroup, 38445);
            break;
        case mtInformation:
            text = TranslateText(QStringLiteral("Information"), kTextGroup, 38446);
            break;
        case mtConfirmation:
            text = TranslateText(QStringLiteral("Bestätigung"), kTextGroup, 38447);
            break;
        case mtCustom:
            text.clear();
            break;
    }
}

void GetMsgDlgButtonCaption(TMsgDlgBtn button, QString& text) {
    // The text stays as the caller passed it in, so a caller should start from an empty string.
    if (button == mbClose) return;
    const TButtonRow& row = kButtonRows[button];
    text = TranslateText(QString::fromUtf8(row.caption), kTextGroup, row.id);
}

TModalResult MsgDlgButtonResult(TMsgDlgBtn button) { return kButtonRows[button].result; }

bool IsCtrlKeyDown() { return IsKeyDown(VK_CONTROL); }

// An empty factory brings back the plain TCheckBox. The new one applies to check boxes added after
// this call.
void SetMessageCheckBoxClass(TMessageCheckBoxFactory factory) {
    std::lock_guard<std::mutex> guard(gFactoryLock);
    gCheckBoxFactory = std::move(factory);
}

// ---- The form ------------------------------------------------------------------------------

TQuorMessageForm::TQuorMessageForm(TComponent* owner) : TQuorBaseForm(owner) {
    SetPosition(poMainFormCenter);
}

TQuorMessageForm::~TQuorMessageForm() {
    // Covers a form destroyed without a hide event, so that each pause still gets its resume.
    if (fTrackersPaused) TPerformanceTracker::ResumeAllTrackers();
}

void TQuorMessageForm::showEvent(QShowEvent* e) {
    TQuorBaseForm::showEvent(e);
    // The flag pairs pause and resume: a second show event without a hide in between must not
    // pause again, as hideEvent resumes only once.
    if (!fTrackersPaused) {
        TPerformanceTracker::PauseAllTrackers();
        fTrackersPaused = true;
    }
    // Right to left the form reads from the right and everything in it is mirrored, once.
    if (IsProgramLanguageRightToLeft() && BiDiMode() != bdRightToLeft) {
        FlipChildren(true);
        SetBiDiMode(bdRightToLeft);
    }
    // Focus on the default button makes Enter work at once. The pointer stays null when no button
    // matched the default.
    if (fDefault) fDefault->setFocus(Qt::ActiveWindowFocusReason);
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) raise();
    if (params_IsHostOLEApplication) ForceForegroundWindow(this);
}

void TQuorMessageForm::hideEvent(QHideEvent* e) {
    TQuorBaseForm::hideEvent(e);
    if (fTrackersPaused) {
        TPerformanceTracker::ResumeAllTrackers();
        fTrackersPaused = false;
    }
}

QString TQuorMessageForm::DialogText() const {
    const QString sep = QStringLiteral("---------------------------");
    const QString crlf = QStringLiteral("\r\n");
    QString buttons;
    // Goes through the components the form owns, in order of creation, so the buttons come before
    // the check boxes. A Yes/No question in German gives the line "Ja   Nein   " after the & signs
    // are taken out.
    for (int i = 0; i < ComponentCount(); ++i) {
        TComponent* c = Components(i);
        if (auto* b = dynamic_cast<TButton*>(c))
            buttons += b->Caption() + QStringLiteral("   ");
        else if (auto* box = dynamic_cast<TCheckBox*>(c))
            buttons += box->Caption() + QStringLiteral("   ");
    }
    buttons.remove(QLatin1Char('&'));
    const QString msg = fMessage ? fMessage->Caption() : QString();
    return sep + crlf + Caption() + crlf + sep + crlf + msg + crlf + sep + crlf + buttons + crlf +
           sep + crlf;
}

void TQuorMessageForm::ArrangeButtons() {
    std::vector<TButton*> buttons;
    for (QObject* o : children())
        if (auto* b = dynamic_cast<TButton*>(o)) buttons.push_back(b);
    if (buttons.empty()) return;
    // children() gives the order of creation or stacking; sorting by the left edge keeps the order
    // the user sees.
    std::stable_sort(buttons.begin(), buttons.end(),
                     [](TButton* a, TButton* b) { return a->Left() < b->Left(); });
    // Each button keeps its own width, with 4 pixels between neighbours. Two buttons of 80 in a
    // client of 300 need 164, so they start at 150 - 82 = 68 and at 152.
    int total = 4 * (int(buttons.size()) - 1);
    for (TButton* b : buttons) total += b->Width();
    int left = ClientWidth() / 2 - total / 2;
    for (TButton* b : buttons) {
        b->SetBounds(left, ClientHeight() - b->Height() - 25, b->Width(), b->Height());
        left += b->Width() + 4;
    }
}

void TQuorMessageForm::KeyDown(int& key, TShiftState shift) {
    TQuorBaseForm::KeyDown(key, shift);
    // The base class sees the key first and sets it to 0 when it has used it up. The branches
    // below do the same, apart from Ctrl+C.
    if (key == 0) return;
    if (shift == TShiftState{TShiftStateFlag::ssCtrl} && key == 'C') {
        QApplication::beep();
        QApplication::clipboard()->setText(DialogText());
    } else if (shift == TShiftState{TShiftStateFlag::ssAlt} && key == VK_F1 + 8 && AltF9) {
        // VK_F1 + 8 is F9. The result belongs to no button, so it is never remembered as an
        // answer.
        SetModalResult(mrAltF9);
        key = 0;
    } else if (key == VK_ESCAPE) {
        // Escape gives mrAbort even when the dialog has no Abort button, so callers must be ready
        // for it. It is then not stored either, since IsButtonResult turns it down.
        SetModalResult(mrAbort);
        key = 0;
    }
}

void TQuorMessageForm::KeyPress(int& key) {
    TQuorBaseForm::KeyPress(key);
    // The digits 1 and 0 answer Yes and No, but only where the dialog offers that button.
    if (key == '1' && Buttons.Contains(mbYes)) {
        SetModalResult(mrYes);
        key = 0;
    } else if (key == '0' && Buttons.Contains(mbNo)) {
        SetModalResult(mrNo);
        key = 0;
    } else if (key == VK_RETURN && fDefault) {
        // Enter on a control that is no button: the default button.
        key = 0;
        fDefault->Click();
    }
}

std::unique_ptr<TQuorMessageForm> CreateMessageForm(TMsgDlgConfig& config) {
    auto form = std::make_unique<TQuorMessageForm>(Application);
    TQuorMessageForm* f = form.get();
    f->AltF9 = config.AF9;
    f->Buttons = config.Buttons;
    f->SetBorderStyle(bsDialog);
    f->SetKeyPreview(true);

    TCanvas canvas;
    canvas.Font = f->Font();
    static const QString kLetters =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // Sizes are reckoned in dialog units, a quarter of the average letter width and an eighth of
    // the letter height, so the layout grows with the font. With cx 8 and cy 16 both margins are
    // 16, both spacings 20, and a button is at least 100 wide, 28 high and 8 from the next.
    const int cx = canvas.TextWidth(kLetters) / 52;
    const int cy = canvas.TextHeight(kLetters);
    const int horzMargin = MulDiv(8, cx, 4);
    const int vertMargin = MulDiv(8, cy, 8);
    const int horzSpacing = MulDiv(10, cx, 4);
    const int vertSpacing = MulDiv(10, cy, 8);
    int buttonWidth = MulDiv(50, cx, 4);
    for (int b = 0; b < kButtonKinds; ++b) {
        const auto kind = TMsgDlgBtn(b);
        if (!config.Buttons.Contains(kind)) continue;
        // A measured width is at least 8, so 0 can only mean that this kind has not been measured
        // yet.
        if (gCaptionWidths[b] == 0) {
            QString caption;
            GetMsgDlgButtonCaption(kind, caption);
            gCaptionWidths[b] = MeasureOneLine(canvas, caption) + 8;
        }
        int callbackWidth = 0;
        // The callback runs twice per button: here with an empty caption, to learn the width, and
        // later with the translated one. It should give the same text both times; if it leaves the
        // caption alone, the default width counts.
        if (config.OnGetBtnCaption) {
            QString caption;
            config.OnGetBtnCaption(kind, caption);
            if (!caption.isEmpty()) callbackWidth = MeasureOneLine(canvas, caption) + 8;
        }
        // The buttons share one width. Starting from 100, a callback caption of 110 gives 110 even
        // if the default caption would need 130, since the callback's text replaces it; without a
        // callback caption the result is 130.
        if (callbackWidth > buttonWidth)
            buttonWidth = callbackWidth;
        else if (gCaptionWidths[b] > buttonWidth)
            buttonWidth = gCaptionWidths[b];
    }
    const int buttonHeight = MulDiv(14, cy, 8);
    const int buttonSpacing = MulDiv(4, cx, 4);

    // A CR alone breaks the line too (the error report composes its lines so).
    QString shownMsg = config.Msg;
    // CR LF is replaced first; the other way round each pair would turn into two line breaks.
    shownMsg.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // The text wraps at half the screen width or 450 pixels, whichever is less. DrawText then sets
    // the rectangle to the size the wrapped text needs.
    QRect textRect(0, 0, std::min(Screen->Width() / 2, 450), 0);
    canvas.DrawText(shownMsg, textRect, DT_EXPANDTABS | DT_CALCRECT | DT_WORDBREAK);
    bool hasIcon = false;
    const QStyle::StandardPixmap icon = IconOf(config.DlgType, hasIcon);
    // QRect::right() and bottom() are the last pixel inside, hence the + 1.
    int iconTextWidth = textRect.right() + 1;
    int iconTextHeight = textRect.bottom() + 1;
    if (textRect.isEmpty()) iconTextWidth = iconTextHeight = 0;
    if (hasIcon) {
        iconTextWidth += ScaleDpi(32) + horzSpacing;
        iconTextHeight = std::max(iconTextHeight, ScaleDpi(32));
    }
    int count = 0;
    for (int b = 0; b < kButtonKinds; ++b)
        if (config.Buttons.Contains(TMsgDlgBtn(b))) ++count;
    const int groupWidth = count == 0 ? 0 : buttonWidth * count + buttonSpacing * (count - 1);
    // Say the text is 300 by 40 with an icon of 32, and two buttons need 208. Then the upper part
    // is 300 + 32 + 20 = 352 wide, the client 352 + 32 = 384 wide and 40 + 28 + 20 + 32 = 120
    // high.
    const int clientWidth = std::max(iconTextWidth, groupWidth) + 2 * horzMargin;
    const int clientHeight = iconTextHeight + buttonHeight + vertSpacing + 2 * vertMargin;
    f->SetClientWidth(clientWidth);
    f->SetClientHeight(clientHeight);
    f->move(Screen->Width() / 2 - f->width() / 2, Screen->Height() / 2 - f->height() / 2);

    if (!config.Head.isEmpty())
        f->SetCaption(config.Head);
    else if (config.DlgType == mtCustom)
        f->SetCaption(QApplication::applicationDisplayName());
    else {
        QString title;
        GetMsgDlgTitle(config.DlgType, title);
        f->SetCaption(title);
    }

    if (hasIcon) {
        auto* image = new TImage(f);
        image->setObjectName(QStringLiteral("Image"));
        image->SetParent(f);
        image->SetBounds(horzMargin, vertMargin, ScaleDpi(32), ScaleDpi(32));
        image->SetPicture(QApplication::style()->standardIcon(icon).pixmap(ScaleDpi(32)));
    }
    auto* label = new TQuorWinLabel(f);
    f->fMessage = label;
    label->setObjectName(QStringLiteral("Message"));
    label->SetAutoSize(false);
    label->SetFont(f->Font());
    label->SetParent(f);
    label->SetWordWrap(true);
    label->SetCaption(shownMsg);
    // Taking the text's width off leaves the icon and its spacing, or nothing without an icon. In
    // the example above the label starts at 352 - 300 + 16 = 68; read from the right it starts at
    // 384 - 68 - 300 = 16.
    int labelLeft = iconTextWidth - textRect.width() + horzMargin;
    if (f->layoutDirection() == Qt::RightToLeft)
        labelLeft = clientWidth - labelLeft - textRect.width();
    label->SetBounds(labelLeft, vertMargin, textRect.width(), textRect.height());

    // The choice is written back into the caller's config. If the dialog has no Retry button
    // either, no button becomes the default, which is why showEvent and KeyPress test fDefault.
    if (!config.Buttons.Contains(config.DefaultButton)) {
        if (config.Buttons.Contains(mbOK))
            config.DefaultButton = mbOK;
        else if (config.Buttons.Contains(mbYes))
            config.DefaultButton = mbYes;
        else
            config.DefaultButton = mbRetry;
    }
    // The button that stands for cancelling is the first present of Abort, Cancel and No;
    // otherwise it is OK.
    TMsgDlgBtn cancel = mbOK;
    if (config.Buttons.Contains(mbAbort))
        cancel = mbAbort;
    else if (config.Buttons.Contains(mbCancel))
        cancel = mbCancel;
    else if (config.Buttons.Contains(mbNo))
        cancel = mbNo;

    // Centres the row of buttons: (384 - 208) / 2 = 88 for the first, and 88 + 108 = 196 for the
    // second.
    int x = (clientWidth - groupWidth) / 2;
    for (int b = 0; b < kButtonKinds; ++b) {
        const auto kind = TMsgDlgBtn(b);
        if (!config.Buttons.Contains(kind)) continue;
        auto* button = new TMsgDlgButton(f);
        button->setObjectName(QString::fromLatin1(kButtonRows[b].name));
        button->SetParent(f);
        SubstituteComponentFont(button);
        QString caption;
        GetMsgDlgButtonCaption(kind, caption);
        if (config.OnGetBtnCaption) config.OnGetBtnCaption(kind, caption);
        button->SetCaption(caption);
        button->SetModalResult(kButtonRows[b].result);
        if (kind == config.DefaultButton) {
            button->Default = true;
            // Enter's button is drawn as the default one.
            button->setDefault(true);
            f->fDefault = button;
        }
        if (kind == cancel) {
            button->Cancel = true;
            f->fCancel = button;
        }
        button->SetBounds(x, iconTextHeight + vertMargin + vertSpacing, buttonWidth, buttonHeight);
        x += buttonWidth + buttonSpacing;
        if (kind == mbHelp) {
            // The form owns the button, so the captured pointer outlives it. The help values are
            // read at the click, because ExecuteOnThisThread sets them only after the form is
            // built.
            button->OnClick = [f](TObject*) {
                if (MessageDlgHelpHook) MessageDlgHelpHook(f->HelpContext, f->HelpFile);
            };
        }
    }
    f->SetClientHeight(clientHeight);
    return form;
}

// While no hook is set, a click on Help does nothing.
std::function<void(int helpContext, const QString& helpFile)> MessageDlgHelpHook;

TCheckBox* AddMessageCheckBox(TQuorMessageForm* form, const QString& caption, bool checked) {
    TMessageCheckBoxFactory factory;
    {
        std::lock_guard<std::mutex> guard(gFactoryLock);
        // Copied under the lock and called outside it, so a factory that itself calls
        // SetMessageCheckBoxClass does not block on the mutex.
        factory = gCheckBoxFactory;
    }
    TCheckBox* box = factory ? factory(form) : new TCheckBox(form);
    box->SetParent(form);
    // The form's font, as every control of the form has it.
    box->SetFont(form->Font());
    box->SetCaption(caption);
    TCanvas canvas;
    canvas.Font = box->Font();
    // The & marks of the access key are not drawn, so they are removed before measuring.
    const QSize extent = canvas.TextExtent(StripPrefix(caption));
    // Each box makes the form taller by its own text height and goes to the new bottom. With a
    // client of 120 and a text height of 16 the first box is at 136 - 16 - 8 = 112, the second at
    // 128, right below it.
    form->SetClientHeight(form->ClientHeight() + extent.height());
    const int top = form->ClientHeight() - extent.height() - ScaleDpi(8);
    // The box's mark stands left of its text: the whole box must fit, not the text alone.
    const int needed = ScaleDpi(4) + extent.width() + ScaleDpi(30) + ScaleDpi(4);
    if (form->ClientWidth() < needed) form->SetClientWidth(needed);
    box->SetBounds(ScaleDpi(4), top, extent.width() + ScaleDpi(30), extent.height());
    box->SetChecked(checked);
    form->fCheckBoxes.push_back(box);
    return box;
}

// ---- The routines --------------------------------------------------------------------------

namespace {

// Returns without showing anything when a remembered answer or the service mode settles the
// question. The check boxes in the config then keep the values the caller gave them.
int ExecuteOnThisThread(TMsgDlgConfig& config) {
    const bool hasKey = !config.DontShowAgainID.isEmpty();
    if (hasKey) {
        // Holding Ctrl brings a dialog back that was set not to show again.
        const bool ctrl = IsCtrlKeyDown();
        TQuorXMLNode* stored = StoredAnswer(config.DontShowAgainID);
        if (stored && stored->GetBoolAttributeDef(kDontShowAttr, false) && !ctrl) {
            const int result =
                stored->GetIntAttributeDef(kResultAttr, MsgDlgButtonResult(config.DefaultButton));
            // An answer no button of this dialog gives is not taken: the dialog shows.
            if (IsButtonResult(config.Buttons, result)) return result;
        } else if (!ctrl && ServiceModeSwitch) {
            return MsgDlgButtonResult(config.DefaultButton);
        }
    }
    std::unique_ptr<TQuorMessageForm> form = CreateMessageForm(config);
    form->HelpContext = config.HelpCtx;
    form->HelpFile = config.HelpFileName;
    // A negative coordinate counts as not given. With X 100 and Y -1 the form moves to x 100 and
    // keeps the y from CreateMessageForm. Without poDesigned, showing the form would centre it
    // again.
    if (config.X >= 0 || config.Y >= 0) {
        form->SetPosition(poDesigned);
        form->move(config.X >= 0 ? config.X : form->x(), config.Y >= 0 ? config.Y : form->y());
    }
    TCheckBox* dontShow = nullptr;
    if (hasKey)
        dontShow = AddMessageCheckBox(
            form.get(),
            TranslateText(QStringLiteral("Zukünftig nicht mehr anzeigen"), kTextGroup, 46054),
            config.DontShowAgainDefault);
    std::vector<TCheckBox*> extra;
    for (const auto& c : config.Checkboxes)
        extra.push_back(AddMessageCheckBox(form.get(), c->Caption, c->Checked));
    const int result = form->ShowModal();
    // Escape without an Abort button, or Alt+F9, ends the dialog but is not an answer to repeat
    // next time, so nothing is stored.
    if (hasKey && IsButtonResult(config.Buttons, result))
        StoreAnswer(config.DontShowAgainID, dontShow->Checked(), result);
    // extra was filled in the order of config.Checkboxes, so the same index names the same box.
    // This has to happen while the form, and with it the boxes, still exists.
    for (size_t i = 0; i < extra.size(); ++i) config.Checkboxes[i]->Checked = extra[i]->Checked();
    return result;
}

}  // namespace

int ExecuteMessageDlg(TMsgDlgConfig& config) {
    const uint64_t threadId = uint64_t(reinterpret_cast<uintptr_t>(QThread::currentThreadId()));
    if (auto service = TQuorDIContainer::GetInstance()->Resolve<IQuorThreadDialogHandling>()) {
        // Redirected dialogs are not shown and no remembered answer is looked up. Callers get
        // mrNone and must be able to take it as no answer.
        if (service->IsRedirectingAllDialogs() || service->IsThreadRedirected(threadId)) {
            service->HandThreadMessage(threadId, config.Msg);
            return mrNone;
        }
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        // Forms live on the UI thread: it shows the dialog while this thread waits.
        int result = mrNone;
        std::exception_ptr error;
        // The lambda may use this thread's locals by reference because the call blocks until it
        // has run. It would hang if the UI thread were itself waiting for this thread.
        QMetaObject::invokeMethod(
            app,
            [&] {
                try {
                    result = ExecuteOnThisThread(config);
                } catch (...) {
                    // An exception must not pass through Qt's event loop, so it is carried over
                    // and thrown again on the calling thread.
                    error = std::current_exception();
                }
            },
            Qt::BlockingQueuedConnection);
        if (error) std::rethrow_exception(error);
        return result;
    }
    return ExecuteOnThisThread(config);
}

// Takes each setting as its own argument and works on a local config, so a default button chosen
// by CreateMessageForm does not reach the caller. Extra check boxes need ExecuteMessageDlg
// directly.
int MessageDlgFull(const QString& head, const QString& msg, TMsgDlgType dlgType,
                   TMsgDlgButtons buttons, int helpCtx, int x, int y, const QString& helpFileName,
                   TMsgDlgBtn defaultButton, bool af9, const QString& dontShowAgainID,
                   bool dontShowAgainDefault, const TGetBtnCaptionProc& onGetBtnCaption) {
    TMsgDlgConfig config;
    config.Head = head;
    config.Msg = msg;
    config.DlgType = dlgType;
    config.Buttons = buttons;
    config.HelpCtx = helpCtx;
    config.X = x;
    config.Y = y;
    config.HelpFileName = helpFileName;
    config.DefaultButton = defaultButton;
    config.AF9 = af9;
    config.DontShowAgainID = dontShowAgainID;
    config.DontShowAgainDefault = dontShowAgainDefault;
    config.OnGetBtnCaption = onGetBtnCaption;
    return ExecuteMessageDlg(config);
}

int MessageDlgEx(const QString& msg, TMsgDlgType dlgType, TMsgDlgButtons buttons, int helpCtx,
                 TMsgDlgBtn defaultButton, const QString& dontShowAgainID,
                 bool dontShowAgainDefault, const TGetBtnCaptionProc& onGetBtnCaption) {
    // The two -1 stand for no fixed position, so the form stays centred.
    return MessageDlgFull(QString(), msg, dlgType, buttons, helpCtx, -1, -1, QString(),
                          defaultButton, false, dontShowAgainID, dontShowAgainDefault,
                          onGetBtnCaption);
}

int MessageDlgHead(const QString& head, const QString& msg, TMsgDlgType dlgType,
                   TMsgDlgButtons buttons, int helpCtx, TMsgDlgBtn defaultButton,
                   const QString& dontShowAgainID, bool dontShowAgainDefault) {
    return MessageDlgFull(head, msg, dlgType, buttons, helpCtx, -1, -1, QString(), defaultButton,
                          false, dontShowAgainID, dontShowAgainDefault, nullptr);
}

void DialogsStart() {
    SetShowMessageDlgHook([](const QString& text, int dlgType, const QString& key, bool def) {
        // The type arrives as a plain number; one outside the range of TMsgDlgType is shown as a
        // warning rather than cast to an unknown value. The dialog has only an OK button, and
        // Escape still gives mrAbort.
        const auto type =
            (dlgType >= mtWarning && dlgType <= mtCustom) ? TMsgDlgType(dlgType) : mtWarning;
        return MessageDlgEx(text, type, {mbOK}, 0, mbOK, key, def);
    });
}
