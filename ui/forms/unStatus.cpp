/*
 * Shows the progress of long work in a window and lets the user abort it. TfmStatus holds the
 * controls and the clock of elapsed time; TWinStatus owns one such form and turns a caller's
 * values into bar position, remaining time, transfer rate and taskbar state. Work on the UI thread
 * reports through UpdatePosition or idle, which process events so that the window stays alive,
 * while InvokeMarqueeAction moves the work to the thread pool and waits in an event loop. During
 * either the formerly active form can be disabled, and the ways out enable it again. The Bridge
 * functions at the end offer the same object through a plain handle.
 */
#include "ui/forms/unStatus.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDBusConnection>
#include <QRunnable>
#include <QThreadPool>
#include <chrono>
#include <cmath>
#include <future>

#include "foundation/Basics.h"
#include "foundation/SBasics.h"
#include "foundation/kBasics.h"
#include "foundation/text/LanguageTr.h"
#include "foundation/winlog.h"
#include "platform/vcl/Screen.h"
#include "ui/forms/QUORDialogs.h"
#include "ui/forms/StatusBridge.h"
#include "ui/forms/TaskbarLauncher.h"
#include "ui/forms/WinEdits.h"
#include "ui/forms/fatalerr.h"
#include "ui/forms/quormarqueebar.h"
#include "ui/forms/quorstatusbar.h"
#include "ui/forms/winlabel.h"

std::function<void(const QString& text)> TWinStatus::OnStatusTextChanged;

namespace {

std::shared_ptr<TaskbarProgress>& Taskbar() {
    // A static inside the function exists from the first call on, whatever the order in which
    // other files' globals are set up.
    static std::shared_ptr<TaskbarProgress> taskbar;
    return taskbar;
}

std::function<uint32_t()>& TickSource() {
    static std::function<uint32_t()> source;
    return source;
}

const QString kNoTime = QStringLiteral("-- : --");

// Whole seconds, rounded down, with negative input shown as zero: 3725000 ms is 3725 s and gives
// "01:02:05". Hours do not wrap into days; 360000 s gives "100:00:00".
QString DurationText(int64_t ms) {
    const int64_t s = std::max<int64_t>(0, ms / 1000);
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600, 2, 10, QLatin1Char('0'))
        .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

TQuorWinLabel* MakeLabel(TForm* form, const QString& name, const QString& caption, QRect bounds,
                         bool visible = true) {
    auto* label = new TQuorWinLabel(form);
    label->SetName(name);
    label->SetParent(form);
    label->SetBounds(bounds.x(), bounds.y(), bounds.width(), bounds.height());
    // Single-line labels size to their text, as the designed ones do; the substituted fonts
    // are wider than the designed one.
    label->SetAutoSize(true);
    label->SetCaption(caption);
    label->SetVisible(visible);
    return label;
}

// Runs a callable on the pool as a task whose future carries its result or exception.
std::future<void> StartOnPool(std::function<void()> action) {
    // A packaged_task can only be moved, while a std::function needs a callable it can copy, so
    // the lambda shares the task. Dropping the returned future does not wait for the task, unlike
    // one from std::async; whoever lends references to the action must wait itself.
    auto task = std::make_shared<std::packaged_task<void()>>(std::move(action));
    std::future<void> result = task->get_future();
    QThreadPool::globalInstance()->start([task] { (*task)(); });
    return result;
}

}  // namespace

// Reaches only TWinStatus objects made later, since each takes its pointer in its constructor.
void SetTaskbarProgress(std::shared_ptr<TaskbarProgress> taskbar) {
    Taskbar() = std::move(taskbar);
}

std::shared_ptr<TaskbarProgress> CurrentTaskbarProgress() {
    // Without an installed object a plain TaskbarProgress stands in, so callers get a non-null
    // pointer.
    if (!Taskbar()) Taskbar() = std::make_shared<TaskbarProgress>();
    return Taskbar();
}

void SetStatusTickSource(std::function<uint32_t()> ticks) { TickSource() = std::move(ticks); }

// The count wraps after 2^32 ms, about 49.7 days. Differences must therefore be taken in uint32_t:
// from 4294967290 to 10 is still 16 ms.
uint32_t StatusTickCount() {
    if (TickSource()) return TickSource()();
    using namespace std::chrono;
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// ---- TfmStatus -----------------------------------------------------------------------------

TfmStatus::TfmStatus(TComponent* owner) : TQuorBaseForm(owner) {
    SetName(QStringLiteral("fmStatus"));
    SetTag(6016);
    SetBorderStyle(bsDialog);
    SetClientWidth(382);
    SetClientHeight(149);
    SetBounds(Left(), Top(), 382, 149);
    TFont font = Font();
    font.Name = QStringLiteral("MS Sans Serif");
    font.SetSize(8);
    SetFont(font);
    Label1 = MakeLabel(this, "Label1", "lblText", {8, 8, 369, 33});
    TFont bold = Label1->Font();
    bold.Style.Include(TFontStyle::fsBold);
    Label1->SetFont(bold);
    // MakeLabel switched auto-size on, so the fixed bounds are set again once it is off; this text
    // wraps within them instead.
    Label1->SetAutoSize(false);
    Label1->SetBounds(8, 8, 369, 33);
    Label1->SetWordWrap(true);
    Label2 = MakeLabel(this, "Label2", "lblText2", {8, 40, 369, 13});
    Label2->SetAutoSize(false);
    Label2->SetBounds(8, 40, 369, 13);
    Label2->SetShowHint(true);
    lblTimeNeeded1 =
        MakeLabel(this, "lblTimeNeeded1", "Verbleibende Zeit:", {240, 80, 86, 13}, false);
    lblTimeNeeded = MakeLabel(this, "lblTimeNeeded", "00:00:00", {334, 80, 42, 13}, false);
    lblTransfusedText = MakeLabel(this, "lblTransfusedText", "Übertragen:", {8, 96, 70, 13});
    lblTransferrate = MakeLabel(this, "lblTransferrate", "lblTransferrate", {80, 80, 90, 13});
    lblTransferrateText = MakeLabel(this, "lblTransferrateText", "Transferrate:", {8, 80, 70, 13});
    lblTransfused = MakeLabel(this, "lblTransfused", "lblTransfused", {80, 96, 90, 13});
    lblMaxSizeText = MakeLabel(this, "lblMaxSizeText", "Gesamtgröße:", {8, 112, 70, 13});
    lblMaxSize = MakeLabel(this, "lblMaxSize", "lblMaxSize", {80, 112, 90, 13});
    lblTimeLast1 = MakeLabel(this, "lblTimeLast1", "Bisherige Zeit:", {240, 96, 86, 13});
    lblTimeLast = MakeLabel(this, "lblTimeLast", "00:00:00", {334, 96, 42, 13});
    ProgressBar = new TProgressBar(this);
    ProgressBar->SetName(QStringLiteral("ProgressBar"));
    ProgressBar->SetParent(this);
    ProgressBar->SetBounds(8, 56, 369, 16);
    btnAbort = new TQuorWinBitBtn(this);
    btnAbort->SetName(QStringLiteral("btnAbort"));
    btnAbort->SetParent(this);
    btnAbort->SetBounds(159, 104, 75, 25);
    StatusBar1 = new TQuorStatusBar(this);
    StatusBar1->SetName(QStringLiteral("StatusBar1"));
    StatusBar1->SetParent(this);
    StatusBar1->SetBounds(0, 130, 382, 19);
    StatusBar1->AddPanel(300);
    Timer1 = new TTimer(this);
    // Stays off until showEvent decides whether the elapsed time is to be seen.
    Timer1->SetEnabled(false);
    Timer1->SetInterval(1000);
    Timer1->SetOnTimer([this](TObject*) { TimerTick(); });

    // The texts of the running form.
    SetCaption(TranslateText(QStringLiteral("Fortschritt"), 99, 19502));
    lblTimeNeeded1->SetCaption(TranslateText(QStringLiteral("Verbleibende Zeit:"), 99, 15960));
    lblTimeNeeded->SetCaption(kNoTime);
    lblTransfusedText->SetCaption(TranslateText(QStringLiteral("Übertragen:"), 99, 15959));
    lblTransferrateText->SetCaption(TranslateText(QStringLiteral("Transferrate:"), 99, 19488));
    lblMaxSizeText->SetCaption(TranslateText(QStringLiteral("Gesamtgröße:"), 99, 19489));
    lblTimeLast1->SetCaption(TranslateText(QStringLiteral("Bisherige Zeit:"), 99, 19490));
    lblTimeLast->SetCaption(kNoTime);
    btnAbort->SetCaption(TranslateText(QStringLiteral("Abbrechen"), 5, 8015));
    // The form starts without a close button and refuses to close until aborting is allowed.
    SetAbort(false);
}

TfmStatus::~TfmStatus() { Screen->SetCursor(crDefault); }

// Moves a value to the right only when its caption, in a wide font or a long translation, would
// reach it. A caption at 240 that is 100 wide pushes its value from 334 to 344; a short one leaves
// it alone.
void TfmStatus::KeepLabelsApart() {
    const std::pair<TQuorWinLabel*, TQuorWinLabel*> pairs[] = {
        {lblTimeNeeded1, lblTimeNeeded},
        {lblTimeLast1, lblTimeLast},
        {lblTransferrateText, lblTransferrate},
        {lblTransfusedText, lblTransfused},
        {lblMaxSizeText, lblMaxSize}};
    for (const auto& [caption, value] : pairs)
        value->SetLeft(std::max(value->Left(), caption->Left() + caption->Width() + 4));
}

// Button, title bar and closeEvent follow the same flag, so aborting is offered in every place or
// in none.
void TfmStatus::SetAbort(bool value) {
    btnAbort->SetVisible(value);
    fAbort = value;
    Qt::WindowFlags flags = windowFlags();
    flags.setFlag(Qt::WindowCloseButtonHint, value);
    flags.setFlag(Qt::WindowSystemMenuHint, value);
    // Read before setWindowFlags, because Qt hides a window whose flags change. Showing it again
    // runs showEvent, which restarts the elapsed time.
    const bool shown = isVisible();
    setWindowFlags(flags);
    if (shown) show();
}

void TfmStatus::closeEvent(QCloseEvent* e) {
    // A fatal error may close the window even where aborting is not allowed; otherwise the program
    // could not get rid of it.
    if (!fAbort && !FatalErrorActive) {
        e->ignore();
        return;
    }
    if (OnClosing) OnClosing();
    TQuorBaseForm::closeEvent(e);
}

void TfmStatus::showEvent(QShowEvent* e) {
    TQuorBaseForm::showEvent(e);
    fStartTicks = StatusTickCount();
    // Looks at the label only at this moment, so its visibility has to be settled before the form
    // is shown.
    Timer1->SetEnabled(lblTimeLast->Visible());
}

void TfmStatus::KeyPress(int& key) {
    TQuorBaseForm::KeyPress(key);
    // A key the base class has set to 0 is used up and goes no further.
    if (key && OnStatusKeyPress) OnStatusKeyPress(key);
}

void TfmStatus::TimerTick() {
    // The subtraction is done in uint32_t and widened afterwards, which keeps it right across a
    // wrap of the counter.
    lblTimeLast->SetCaption(DurationText(int64_t(StatusTickCount() - fStartTicks)));
}

// ---- TWinStatus ----------------------------------------------------------------------------

TWinStatus::TWinStatus(const QString& text1, const QString& text2, bool disableParent,
                       TComponent* owner) {
    SetMax(100);
    // Taken before the status form exists, so this is the form the user was working in. One that
    // is already disabled is left out of the disabling, as otherwise the end of this object would
    // enable it against the will of whoever disabled it.
    if (auto* active = dynamic_cast<TForm*>(Screen->ActiveForm())) {
        fActiveForm = active;
        fDisableParent = disableParent && active->Enabled();
    }
    fForm = std::make_unique<TfmStatus>(owner);
    fOldCursor = Screen->Cursor();
    fForm->ProgressBar->SetMin(0);
    fForm->ProgressBar->SetMax(fProgressBarMax);
    fForm->ProgressBar->SetStep(fProgressBarMax / 100);
    const QRect screen = Screen->WorkAreaRect();
    // Centres in the work area: with a width of 1920 from 0 and a form 382 wide, the left edge is
    // 960 - 191 = 769.
    fForm->SetBounds(screen.x() + screen.width() / 2 - fForm->Width() / 2,
                     screen.y() + screen.height() / 2 - fForm->Height() / 2, fForm->Width(),
                     fForm->Height());
    fForm->Label1->SetCaption(text1);
    fForm->Label2->SetCaption(text2);
    fForm->Label2->SetHint(text2);
    if (OnStatusTextChanged) OnStatusTextChanged(text1 + QStringLiteral(" ") + text2);
    fForm->btnAbort->SetEnabled(false);
    // The handlers capture this object; they live in the form, which the destructor frees while
    // the object still exists.
    fForm->btnAbort->OnClick = [this](TObject*) { AbortClick(); };
    fForm->SetKeyPreview(true);
    fForm->OnStatusKeyPress = [this](int& key) {
        if (key == VK_ESCAPE) {
            AbortClick();
            // Marks the key as used.
            key = 0;
        }
    };
    fForm->OnClosing = [this] { FormClosing(); };
    fLast = StatusTickCount();
    fStartTicks = fLast;
    fForm->lblTransferrate->SetCaption(QStringLiteral("-"));
    fForm->lblTransfused->SetCaption(QStringLiteral("-"));
    fForm->lblMaxSize->SetCaption(QStringLiteral("-"));
    SetShowStatusbar(false);
    SetTyp(sta_normal);
    fTaskbar = CurrentTaskbarProgress();
}

// The marquee bar goes first, while the form it sits on still exists. The parent is enabled even
// if the window was never shown, because UpdatePosition can disable it before that.
TWinStatus::~TWinStatus() {
    delete fProgressThread;
    fProgressThread = nullptr;
    if (fForm && fForm->isVisible()) Hide(true);
    fForm.reset();
    DisableParent(false);
    if (fTaskbar) fTaskbar->SetProgressState(TaskbarProgress::NoProgress);
}

// Keeps the range from being empty, as the factor divides by it: with a minimum of 0, SetMax(0)
// gives a range of 1. With 0 to 200, a value of 50 fills a quarter of the bar.
void TWinStatus::SetMax(int value) {
    fStretchMax = value;
    if (value == 0 || value == fStretchMin) fStretchMax = fStretchMin + 1;
    fStretchFactor = double(fProgressBarMax) / double(fStretchMax - fStretchMin);
}

QString TWinStatus::Text1() const { return fForm->Label1->Caption(); }
QString TWinStatus::Text2() const { return fForm->Label2->Caption(); }

void TWinStatus::SetText1(const QString& text) {
    if (text == Text1()) return;
    // The listener gets both lines as they will be, before the label changes.
    if (OnStatusTextChanged) OnStatusTextChanged(text + QStringLiteral(" ") + Text2());
    fForm->Label1->SetCaption(text);
}

void TWinStatus::SetText2(const QString& text) {
    if (text == Text2()) return;
    if (OnStatusTextChanged) OnStatusTextChanged(Text1() + QStringLiteral(" ") + text);
    fForm->Label2->SetCaption(text);
    QCoreApplication::processEvents();
}

QString TWinStatus::TransferRate() const { return fForm->lblTransferrate->Caption(); }
void TWinStatus::SetTransferRate(const QString& t) { fForm->lblTransferrate->SetCaption(t); }
QString TWinStatus::MaxTransferSize() const { return fForm->lblMaxSize->Caption(); }
void TWinStatus::SetMaxTransferSize(const QString& t) { fForm->lblMaxSize->SetCaption(t); }
QString TWinStatus::Transfered() const { return fForm->lblTransfused->Caption(); }
void TWinStatus::SetTransfered(const QString& t) { fForm->lblTransfused->SetCaption(t); }

// The flag kept here is what AbortClick and FormClosing ask; the form's own flag governs closing.
void TWinStatus::SetAbortAllowed(bool value) {
    fForm->btnAbort->SetEnabled(value);
    fForm->SetAbort(value);
    fAbortAllowed = value;
}

bool TWinStatus::ShowTimeNeeded() const { return fForm->lblTimeNeeded->Visible(); }

void TWinStatus::SetShowTimeNeeded(bool value) {
    fForm->lblTimeNeeded->SetVisible(value);
    fForm->lblTimeNeeded1->SetVisible(value);
}

bool TWinStatus::ShowTimeLast() const { return fForm->lblTimeLast->Visible(); }

void TWinStatus::SetShowTimeLast(bool value) {
    fForm->lblTimeLast->SetVisible(value);
    fForm->lblTimeLast1->SetVisible(value);
}

void TWinStatus::SetShowStatusbar(bool value) {
    fShowStatusbar = value;
    fForm->StatusBar1->SetVisible(value);
    fForm->SizeToContent(false, true, 8, 8);
}

QString TWinStatus::StatusbarText() const { return fForm->StatusBar1->PanelText(0); }

void TWinStatus::SetStatusbarText(const QString& text) {
    fForm->StatusBar1->SetPanelText(0, text);
    // Setting a text also makes the bar visible, which changes the form's height.
    SetShowStatusbar(true);
    QCoreApplication::processEvents();
}

// Sets the visibility of the transfer rows and the elapsed time afresh, so SetShowTimeLast and
// SetShowTransferrate take effect only when called after it.
void TWinStatus::SetTyp(tQuorStatusTyp typ) {
    fTyp = typ;
    const bool inet = typ == sta_inet;
    for (TControl* c : std::initializer_list<TControl*>{
             fForm->lblTransferrateText, fForm->lblTransferrate, fForm->lblTransfused,
             fForm->lblTransfusedText, fForm->lblMaxSize, fForm->lblMaxSizeText, fForm->lblTimeLast,
             fForm->lblTimeLast1})
        c->SetVisible(inet);
}

void TWinStatus::SetMaxSize(int bytes) {
    fMaxSize = bytes;
    fForm->lblMaxSize->SetCaption(ByteSizeToText(false, bytes));
    QCoreApplication::processEvents();
}

void TWinStatus::SetMarquee(bool value) {
    if (value == fMarquee) return;
    fForm->ProgressBar->SetMarquee(value);
    fForm->ProgressBar->update();
    // Read back from the bar, so that the flag records what the bar is really doing.
    fMarquee = fForm->ProgressBar->Marquee();
}

void TWinStatus::SetUseThread(bool value) {
    if (value == fUseThread) return;
    fUseThread = value;
    fForm->ProgressBar->SetVisible(!value);
    if (!value) {
        delete fProgressThread;
        fProgressThread = nullptr;
        return;
    }
    // Made without an owner: this object deletes it, here when the mode ends or in the destructor.
    // It takes the place of the ordinary bar, which stays hidden underneath.
    fProgressThread = new TQuorMarqueeBar(nullptr);
    const QRect r = fForm->ProgressBar->BoundsRect();
    fProgressThread->SetParent(fForm->ProgressBar->Parent());
    fProgressThread->SetBounds(r.x(), r.y(), r.width(), r.height());
    fProgressThread->SetTaskbarList(fTaskbar);
    if (fTaskbar) fTaskbar->SetProgressState(TaskbarProgress::Indeterminate);
}

void TWinStatus::SetShowTransferrate(bool value) {
    fShowTransferrate = value;
    fForm->lblTransferrateText->SetVisible(value);
    fForm->lblTransferrate->SetVisible(value);
    // The rate is measured from here, not from the creation of the window.
    if (value) fTransferrateStart = StatusTickCount();
}

// Does nothing unless the constructor found an enabled active form and the caller asked for the
// disabling. Repeated calls are harmless, so every way out may call it.
void TWinStatus::DisableParent(bool disable) {
    if (!fDisableParent || !fActiveForm) return;
    if (fActiveForm->Enabled() == !disable) return;
    fActiveForm->SetEnabled(!disable);
}

// The heart of the reporting. After an abort it only blanks the times and processes no events; in
// marquee mode it only processes events and neither moves the bar nor shows the window.
void TWinStatus::UpdatePosition(int value, bool processMessages) {
    if (fAborted) {
        fForm->lblTimeNeeded->SetCaption(kNoTime);
        fForm->lblTimeLast->SetCaption(kNoTime);
        return;
    }
    bool changed = false;
    TProgressBar* bar = fForm->ProgressBar;
    if (fMarquee) {
        changed = true;
    } else {
        fStretchValue = value;
        const int p = int(std::nearbyint(double(value) * fStretchFactor));
        // nearbyint rounds halves to the even number by default, so 2.5 becomes 2.
        const int shown = std::min(p, bar->Max());
        // Many values fall on the same bar position; taskbar and parent are touched only when the
        // position moves, which keeps frequent calls cheap.
        if (bar->Position() != shown) {
            // A position at or beyond the maximum leaves the bar full.
            bar->SetPosition(shown);
            DisableParent(true);
            if (fTaskbar && p >= 0 && fStretchMax >= 0) {
                fTaskbar->SetProgressValue(shown, bar->Max());
                fTaskbar->SetProgressState(TaskbarProgress::Normal);
            }
            changed = true;
        }
        const uint32_t now = StatusTickCount();
        // Assumes an even pace: a quarter of the bar after 10 s makes 40 s in total, so 30 s
        // remain. At position 0 there is nothing to divide by.
        if (fForm->lblTimeNeeded->Visible() && bar->Position() > 0) {
            const double elapsed = double(now - fStartTicks);
            const double total = double(bar->Max()) * elapsed / double(bar->Position());
            fForm->lblTimeNeeded->SetCaption(DurationText(int64_t(total - elapsed)));
            changed = true;
        }
        if (bar->Position() > 0 && fShowTransferrate) {
            uint32_t ms = now - fTransferrateStart;
            // Keeps the division below finite when the rate was switched on within the same
            // millisecond. 10485760 bytes in 2000 ms make 5 MB/s.
            if (ms == 0) ms = 1;
            const double rate = double(fTransferrateFileSize) / 1048576.0 / (double(ms) / 1000.0);
            // Seven characters in all: four before the separator.
            fForm->lblTransferrate->SetCaption(FloatToText(4, 2, false, 0, rate) +
                                               QStringLiteral(" MB/s"));
            changed = true;
        }
        // With a positive wait time the window appears on the first call after that many
        // milliseconds, so short work never shows it. With 0 it appears at once, and with a
        // negative value this method does not show it.
        if (!fForm->isVisible() && !fIgnoreVisible) {
            if (fWaitTime > 0 && StatusTickCount() - fLast > uint32_t(fWaitTime))
                Show();
            else if (fWaitTime == 0)
                Show();
            changed = true;
        }
        // Comes to the front only while the program itself is active, so it does not cover other
        // programs.
        if (fForm->isVisible() && Screen->ActiveForm() != fForm.get() && IsApplicationActive()) {
            fForm->raise();
            changed = true;
        }
    }
    if (changed && processMessages) QCoreApplication::processEvents();
}

// One step beyond the last value; once the bar is full, further steps leave it there.
void TWinStatus::idle() { UpdatePosition(fStretchValue + 1, true); }

void TWinStatus::idle(const QString& text2) {
    if (text2.isEmpty()) {
        idle();
        return;
    }
    SetText2(text2);
    // Events are left to the call below, which processes them even if neither text nor position
    // changed.
    UpdatePosition(fStretchValue + 1, false);
    QCoreApplication::processEvents();
}

void TWinStatus::SetProgressBarVisibility(bool visible) { fForm->ProgressBar->SetVisible(visible); }

void TWinStatus::CenterTo(QWidget* form) {
    if (!form) return;
    const QRect r = form->geometry();
    fForm->SetBounds(r.x() + r.width() / 2 - fForm->Width() / 2,
                     r.y() + r.height() / 2 - fForm->Height() / 2, fForm->Width(), fForm->Height());
}

// The order matters: the parent is disabled and empty labels are closed up before the form is
// fitted and shown.
void TWinStatus::Show() {
    if (fForm->isVisible()) return;
    DisableParent(true);
    // Taken again, as the cursor may have changed since construction; Hide puts this one back.
    fOldCursor = Screen->Cursor();
    ShowWaitCursor();
    TfmStatus* f = fForm.get();
    f->Label1->SetVisible(!f->Label1->Caption().isEmpty());
    f->Label2->SetVisible(!f->Label2->Caption().isEmpty());
    auto moveUp = [f](int dy, TControl* except) {
        for (int i = 0; i < f->ControlCount(); ++i) {
            TControl* c = f->Controls(i);
            if (c == except || c->Align() != alNone) continue;
            c->SetTop(c->Top() - dy);
        }
    };
    // Closes the gap of an empty line. At the designed sizes a missing first line moves the bar
    // from 56 to 23, a missing second line from 56 to 43; the first label then stays in place.
    // Aligned controls such as the status bar keep their own layout.
    if (!f->Label1->Visible()) moveUp(f->Label1->Height(), nullptr);
    if (!f->Label2->Visible()) moveUp(f->Label2->Height(), f->Label1);
    // Comes before the fitting, since shifted values can need a wider form.
    f->KeepLabelsApart();
    f->FitToControls(8, 8);
    f->Show();
    // The marquee bar needs events to get ready, so they are processed while waiting. The pointer
    // is tested each time because such an event may delete the bar.
    if (fUseThread) {
        while (fProgressThread && !fProgressThread->Ready()) QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
}

void TWinStatus::Hide(bool doMax) {
    if (!fForm->isVisible()) {
        // Needed without a visible window too, as UpdatePosition may have disabled the parent
        // while the wait time was still running.
        DisableParent(false);
        return;
    }
    if (doMax) {
        fForm->ProgressBar->SetPosition(fProgressBarMax);
        fForm->ProgressBar->repaint();
        QCoreApplication::processEvents();
    }
    // Enabled before the window goes, so that the parent can take the focus back.
    DisableParent(false);
    if (fTaskbar) fTaskbar->SetProgressState(TaskbarProgress::NoProgress);
    fForm->hide();
    Screen->SetCursor(fOldCursor);
}

// Asks first, and only once an abort is confirmed do further clicks have no effect. Aborting is
// cooperative: it sets the flag, requests a stop from a running action and tells the listener, but
// the work itself has to notice.
void TWinStatus::AbortClick() {
    if (!fAbortAllowed || fAborted) return;
    const int answer = MessageDlgEx(
        TranslateText(QStringLiteral("Soll der Vorgang wirklich abgebrochen werden?"), 99, 5725),
        mtConfirmation, TMsgDlgButtons{mbYes, mbNo}, 0, mbYes);
    fAborted = answer == mrYes;
    Screen->SetCursor(crHourGlass);
    if (fAborted) {
        if (fRunningStop) fRunningStop->request_stop();
        SetStatusbarText(TranslateText(QStringLiteral("Vorgang wird abgebrochen..."), 99, 5726));
        if (AbortClicked) AbortClicked(this);
    }
    QCoreApplication::processEvents();
    // After a "no" the button can be used again; after a "yes" it stays disabled.
    if (fForm) fForm->btnAbort->SetEnabled(!fAborted);
}

// Closing the window counts as an abort without a question. When a fatal error closes it although
// aborting is not allowed, only the parent is enabled.
void TWinStatus::FormClosing() {
    if (fAbortAllowed) {
        fAborted = true;
        if (fRunningStop) fRunningStop->request_stop();
    }
    DisableParent(false);
}

void TWinStatus::InvokeMarqueeAction(const std::function<void()>& action, QWidget* hostForm) {
    // The reference is good for the whole run, because the other overload returns only after the
    // action has ended. The 0 switches off its warning about long runs.
    InvokeMarqueeAction([&action](std::stop_token) { action(); }, hostForm, 0);
}

void TWinStatus::InvokeMarqueeAction(const std::function<void(std::stop_token)>& action,
                                     QWidget* hostForm, int expectedMs) {
    std::stop_source stop;
    // Calls can nest through the events processed below: an abort reaches the innermost action,
    // and the outer one is put back at the end.
    std::stop_source* outer = fRunningStop;
    fRunningStop = &stop;
    QPointer<QWidget> host(hostForm);
    std::future<void> done = StartOnPool([&action, token = stop.get_token()] { action(token); });
    {
        // Undone on every way out: the action has ended, the window goes, the parent comes
        // back. An exception of our own here first stops and awaits the action, which holds
        // references into this frame.
        struct Finally {
            TWinStatus* self;
            std::stop_source* outer;
            std::stop_source& stop;
            std::future<void>& done;
            ~Finally() {
                // Already ready when the loop below has ended normally; otherwise this waits
                // without processing events, so an action must not need the UI thread to finish.
                if (done.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
                    stop.request_stop();
                    done.wait();
                }
                self->fRunningStop = outer;
                if (self->fForm) {
                    self->fForm->ProgressBar->SetMarquee(false);
                    if (self->fForm->isVisible()) self->fForm->hide();
                }
                self->DisableParent(false);
            }
        } finally{this, outer, stop, done};
        DisableParent(true);
        fForm->KeepLabelsApart();
        fForm->FitToControls(8, 8);
        if (host)
            CenterTo(host);
        else if (fActiveForm)
            CenterTo(fActiveForm);
        fForm->ProgressBar->SetMarquee(true);
        fForm->ProgressBar->SetVisible(true);
        // An action that ends within about a millisecond shows no window, which avoids a flicker.
        if (done.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) fForm->Show();
        const uint32_t started = StatusTickCount();
        bool warned = false;
        // Remembered because a host destroyed later reads as null, just like one that was never
        // given.
        const bool hadHost = !host.isNull();
        // Waits at most 16 ms at a time, so the window is served about sixty times a second while
        // the action runs.
        while (done.wait_for(std::chrono::milliseconds(16)) != std::future_status::ready) {
            QCoreApplication::processEvents();
            // A host closed meanwhile asks the action to stop; the wait goes on until it has.
            if (hadHost && (!host || !host->isVisible())) stop.request_stop();
            // Logged once, at ten times the expectation: 200 ms expected warns after 2000 ms. The
            // action goes on.
            if (!warned && expectedMs > 0 &&
                StatusTickCount() - started > uint32_t(expectedMs) * 10) {
                warned = true;
                SendLogLine(QStringLiteral("TWinStatus.InvokeMarqueeAction: the action runs far "
                                           "beyond its expected %1 ms")
                                .arg(expectedMs),
                            1);
            }
        }
    }
    // The action's exception, after the window is hidden and the parent enabled.
    done.get();
}

std::unique_ptr<TWinStatus> CreateWinStatus(const QString& text1, const QString& text2, int max,
                                            bool disableParent, TComponent* owner) {
    auto status = std::make_unique<TWinStatus>(text1, text2, disableParent, owner);
    status->SetMax(max);
    return status;
}

std::unique_ptr<TWinStatus> CreateMarqueeWinStatus(const QString& text1, const QString& text2,
                                                   bool disableParent) {
    auto status = std::make_unique<TWinStatus>(text1, text2, disableParent, nullptr);
    status->SetMax(0);
    status->SetUseThread(true);
    // In this mode UpdatePosition does not show the window, so the caller has to call Show.
    status->SetMarquee(true);
    return status;
}

std::unique_ptr<TWinStatus> CreateConvertDatabaseStatus(TComponent* owner) {
    auto status = std::make_unique<TWinStatus>(
        TranslateText(QStringLiteral("Konvertiere Datenbank..."), 99, 19487), QString(), true,
        owner);
    status->SetMax(100);
    status->Form()->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // Short conversions show nothing: the window waits for the first update later than 500 ms
    // after its creation.
    status->SetWaitTime(500);
    return status;
}

// ---- The bridge for the master data's hooks ------------------------------------------------

struct TStatusBridge {
    // The handle owns the window, so BridgeFree also hides it and enables the parent. BridgeFree
    // accepts null; the other functions need a live handle.
    std::unique_ptr<TWinStatus> status;
};

TStatusBridge* BridgeCreate(const QString& head, const QString& text2, int maximum,
                            bool disableParent) {
    return new TStatusBridge{CreateWinStatus(head, text2, maximum, disableParent, nullptr)};
}

TStatusBridge* BridgeCreateConvertDatabase() {
    return new TStatusBridge{CreateConvertDatabaseStatus(nullptr)};
}

void BridgeFree(TStatusBridge* status) { delete status; }
void BridgeShow(TStatusBridge* s) { s->status->Show(); }
void BridgeSetText2(TStatusBridge* s, const QString& text) { s->status->SetText2(text); }
QString BridgeText2(const TStatusBridge* s) { return s->status->Text2(); }
void BridgeSetMin(TStatusBridge* s, int n) { s->status->SetMin(n); }
void BridgeSetMax(TStatusBridge* s, int n) { s->status->SetMax(n); }
void BridgeSetPosition(TStatusBridge* s, int n) { s->status->SetPosition(n); }
void BridgeIdle(TStatusBridge* s) { s->status->idle(); }

int BridgeMessageDlg(const QString& message, int dlgType, bool okOnly) {
    // Relies on the order of the enum: numbers below mtWarning become a warning, those above
    // mtConfirmation a confirmation.
    const auto type = TMsgDlgType(std::clamp(dlgType, int(mtWarning), int(mtConfirmation)));
    return MessageDlgEx(message, type, okOnly ? TMsgDlgButtons{mbOK} : TMsgDlgButtons{mbYes, mbNo},
                        0, okOnly ? mbOK : mbYes);
}

// Has to run before the first status window is made, since each takes the taskbar object at its
// creation. Without a session bus the plain object is used.
void StatusStart() {
    InstallMasterDataUIHooks();
    // Desktops with a session bus may show the progress on the program's launcher entry.
    if (QDBusConnection::sessionBus().isConnected())
        SetTaskbarProgress(std::make_shared<TLauncherEntryTaskbar>());
}
