#pragma once
// unStatus: the progress window of every long operation. The caller creates a TWinStatus,
// sets the range, moves the position and frees it; the window shows itself only after its
// waiting time, so that short work never flashes a window. It shows two text lines, a bar (or
// a marquee), remaining and elapsed time, transfer figures, a status bar and an Abort button
// that asks first; it mirrors the progress on the taskbar, can disable the form that was
// active, and can run an action on the thread pool while the window stays alive.

#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>

#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "ui/forms/winbase.h"

class TQuorWinLabel;
class TQuorMarqueeBar;
class TQuorStatusBar;
class TQuorWinBitBtn;

// The taskbar button's progress; the default does nothing (the desktop may have no taskbar).
class TaskbarProgress {
public:
    enum TState { NoProgress, Indeterminate, Normal };
    virtual ~TaskbarProgress() = default;
    virtual void SetProgressValue(int done, int total) { (void)done, (void)total; }
    virtual void SetProgressState(TState state) { (void)state; }
};
// The taskbar of new status windows (none gives the silent default).
void SetTaskbarProgress(std::shared_ptr<TaskbarProgress> taskbar);
std::shared_ptr<TaskbarProgress> CurrentTaskbarProgress();

// Milliseconds of a steady clock; tests replace it (none restores the real one).
void SetStatusTickSource(std::function<uint32_t()> ticks);
uint32_t StatusTickCount();

enum tQuorStatusTyp { sta_normal, sta_inet };

class TfmStatus : public TQuorBaseForm {
public:
    explicit TfmStatus(TComponent* owner);
    ~TfmStatus() override;
    void SetAbort(bool value);
    bool AbortOffered() const { return fAbort; }
    // A value label starts after its caption: our fonts are wider than the designed one.
    void KeepLabelsApart();
    uint32_t StartTicks() const { return fStartTicks; }

    TQuorWinLabel* Label1;
    TQuorWinLabel* Label2;
    TQuorWinLabel* lblTimeNeeded1;
    TQuorWinLabel* lblTimeNeeded;
    TQuorWinLabel* lblTransfusedText;
    TQuorWinLabel* lblTransferrate;
    TQuorWinLabel* lblTransferrateText;
    TQuorWinLabel* lblTransfused;
    TQuorWinLabel* lblMaxSizeText;
    TQuorWinLabel* lblMaxSize;
    TQuorWinLabel* lblTimeLast1;
    TQuorWinLabel* lblTimeLast;
    TProgressBar* ProgressBar;
    TQuorWinBitBtn* btnAbort;
    TQuorStatusBar* StatusBar1;
    TTimer* Timer1;

    // Closing is allowed only while the abort is offered (or the fatal-error report runs).
    std::function<void()> OnClosing;
    std::function<void(int& key)> OnStatusKeyPress;

protected:
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void KeyPress(int& key) override;

private:
    void TimerTick();
    bool fAbort = false;
    uint32_t fStartTicks = 0;
};

class TWinStatus : public TObject {
public:
    TWinStatus(const QString& text1, const QString& text2, bool disableParent,
               TComponent* owner = nullptr);
    ~TWinStatus() override;

    int Min() const { return fStretchMin; }
    void SetMin(int value) { fStretchMin = value; }
    int Max() const { return fStretchMax; }
    // 0 or Min becomes Min + 1: the factor never divides by zero.
    void SetMax(int value);
    int Position() const { return fStretchValue; }
    void SetPosition(int value) { UpdatePosition(value, true); }
    // Milliseconds before the window shows itself (1500); 0 at the first update; below 0 never.
    int WaitTime() const { return fWaitTime; }
    void SetWaitTime(int ms) { fWaitTime = ms; }
    QString Text1() const;
    void SetText1(const QString& text);
    QString Text2() const;
    void SetText2(const QString& text);
    QString TransferRate() const;
    void SetTransferRate(const QString& text);
    QString MaxTransferSize() const;
    void SetMaxTransferSize(const QString& text);
    QString Transfered() const;
    void SetTransfered(const QString& text);
    bool AbortAllowed() const { return fAbortAllowed; }
    void SetAbortAllowed(bool value);
    bool Aborted() const { return fAborted; }
    void SetAborted(bool value) { fAborted = value; }
    QString Caption() const { return fForm->Caption(); }
    void SetCaption(const QString& caption) { fForm->SetCaption(caption); }
    TfmStatus* Form() const { return fForm.get(); }
    bool ShowTimeNeeded() const;
    void SetShowTimeNeeded(bool value);
    bool ShowTimeLast() const;
    void SetShowTimeLast(bool value);
    // The name the program has always used.
    bool ShowTimeLasr() const { return ShowTimeLast(); }
    void SetShowTimeLasr(bool value) { SetShowTimeLast(value); }
    bool ShowStatusbar() const { return fShowStatusbar; }
    void SetShowStatusbar(bool value);
    QString StatusbarText() const;
    void SetStatusbarText(const QString& text);
    tQuorStatusTyp Typ() const { return fTyp; }
    void SetTyp(tQuorStatusTyp typ);
    int MaxSize() const { return fMaxSize; }
    void SetMaxSize(int bytes);
    TNotifyEvent AbortClicked;
    bool Marquee() const { return fMarquee; }
    void SetMarquee(bool value);
    int ProgressBarSteps() const { return fProgressBarMax; }
    void SetProgressBarSteps(int steps) { fProgressBarMax = steps; }
    // The bar runs as an animation of its own while the window is busy.
    bool UseThread() const { return fUseThread; }
    void SetUseThread(bool value);
    // The window shows only through Show.
    bool IgnoreVisible() const { return fIgnoreVisible; }
    void SetIgnoreVisible(bool value) { fIgnoreVisible = value; }
    bool ShowTransferrate() const { return fShowTransferrate; }
    void SetShowTransferrate(bool value);
    // The form that was active at creation, none once it is gone.
    TForm* ActiveForm() const { return fActiveForm; }

    void Show();
    void Hide(bool doMax);
    void idle();
    void idle(const QString& text2);
    void StepIt() { idle(); }
    void setFileSize(int64_t bytes) { fTransferrateFileSize += bytes; }
    void SetProgressBarVisibility(bool visible);
    void CenterTo(QWidget* form);

    // Runs the action on the thread pool while this window (a marquee) keeps the UI alive;
    // the parent stays disabled until it ends. The action must not touch the UI. Its
    // exception comes back here after the window is hidden and the parent enabled. An action
    // that can stop takes a stop token, requested when the user aborts or the host goes; a
    // wait beyond 10 times expectedMs (when given) logs a warning.
    void InvokeMarqueeAction(const std::function<void()>& action, QWidget* hostForm = nullptr);
    void InvokeMarqueeAction(const std::function<void(std::stop_token)>& action, QWidget* hostForm,
                             int expectedMs = 0);

    // Receives Text1 + " " + Text2 whenever the texts change (none at start).
    static std::function<void(const QString& text)> OnStatusTextChanged;

    void UpdatePosition(int value, bool processMessages);

private:
    void DisableParent(bool disable);
    void AbortClick();
    void FormClosing();

    bool fMarquee = false;
    std::shared_ptr<TaskbarProgress> fTaskbar;
    tQuorStatusTyp fTyp = sta_normal;
    int fMaxSize = 0;
    int fStretchMin = 0;
    int fStretchMax = 100;
    int fStretchValue = 0;
    double fStretchFactor = 1;
    int fProgressBarMax = 100;
    std::unique_ptr<TfmStatus> fForm;
    uint32_t fLast = 0;
    int fWaitTime = 1500;
    bool fAbortAllowed = false;
    bool fAborted = false;
    uint32_t fStartTicks = 0;
    TCursor fOldCursor = crDefault;
    bool fShowStatusbar = false;
    QPointer<TForm> fActiveForm;
    bool fDisableParent = false;
    TQuorMarqueeBar* fProgressThread = nullptr;
    bool fUseThread = false;
    bool fIgnoreVisible = false;
    int64_t fTransferrateFileSize = 0;
    bool fShowTransferrate = false;
    uint32_t fTransferrateStart = 0;
    std::stop_source* fRunningStop = nullptr;
};

std::unique_ptr<TWinStatus> CreateWinStatus(const QString& text1, const QString& text2, int max,
                                            bool disableParent, TComponent* owner);
std::unique_ptr<TWinStatus> CreateMarqueeWinStatus(const QString& text1, const QString& text2,
                                                   bool disableParent);
// "Konvertiere Datenbank...", on top, shown after 500 ms.
std::unique_ptr<TWinStatus> CreateConvertDatabaseStatus(TComponent* owner);

// The UI start: long master-data work shows these windows and the message dialogs.
void StatusStart();
