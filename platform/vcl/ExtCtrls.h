#pragma once
// ExtCtrls: panels and pictures of the class library.

#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QTimer>

#include "platform/vcl/Controls.h"

enum TPanelBevel { bvNone, bvLowered, bvRaised };

// A container with its own background colour; its aligned children follow its size.
class TPanel : public TVclWidget<QFrame> {
public:
    explicit TPanel(TComponent* owner);
    TPanelBevel BevelOuter() const { return fBevelOuter; }
    void SetBevelOuter(TPanelBevel bevel);
    // The text drawn in the panel's middle.
    QString Caption() const { return fCaption; }
    void SetCaption(const QString& caption);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    TPanelBevel fBevelOuter = bvRaised;
    QString fCaption;
};

// A picture, drawn at its own size or stretched over the control.
// A surface the caller draws on in OnPaint, through its canvas.
class TPaintBox : public TGraphicControl {
public:
    explicit TPaintBox(TComponent* owner) : TGraphicControl(owner) {}
    TNotifyEvent OnPaint;

protected:
    void Paint() override {
        if (OnPaint) OnPaint(this);
    }
};

class TImage : public TVclWidget<QLabel> {
public:
    explicit TImage(TComponent* owner);
    const QPixmap& Picture() const { return fPicture; }
    void SetPicture(const QPixmap& picture);
    bool Stretch() const { return fStretch; }
    void SetStretch(bool value);

private:
    QPixmap fPicture;
    bool fStretch = false;
};

// Fires OnTimer every Interval milliseconds while enabled and assigned; an exception of the
// handler goes to the application's report and the timer goes on.
class TTimer : public TComponent {
public:
    explicit TTimer(TComponent* owner = nullptr);
    bool Enabled() const { return fEnabled; }
    void SetEnabled(bool value);
    int Interval() const { return fInterval; }
    void SetInterval(int value);
    TNotifyEvent OnTimer() const { return fOnTimer; }
    void SetOnTimer(TNotifyEvent handler);

private:
    void Update();
    QTimer fTimer;
    bool fEnabled = true;
    int fInterval = 1000;
    TNotifyEvent fOnTimer;
};
