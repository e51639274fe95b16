/*
 * Builds a modal message form from the dialog's fields on each call, runs it, and reports which
 * button ended it. Layout runs top down: the icon decides where the text starts, the wrapped text
 * height decides where the button strip goes, and both decide the client size. Button handlers
 * pass their result back through fModalResult and a local flag, which Execute reads once ShowModal
 * returns.
 */
#include "platform/vcl/Dialogs.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <memory>

#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

namespace {

constexpr int kIconSize = 32;
constexpr int kMargin = 12;
constexpr int kTextWidth = 320;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
constexpr int kButtonGap = 8;

// The style has no shield on this platform: a plain one of our own.
QPixmap ShieldPixmap() {
    QPixmap pm(kIconSize, kIconSize);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The coordinates are fixed for a 32 by 32 pixmap and do not scale with kIconSize.
    path.moveTo(16, 2);
    path.lineTo(29, 7);
    path.cubicTo(29, 19, 24, 26, 16, 30);
    path.cubicTo(8, 26, 3, 19, 3, 7);
    path.closeSubpath();
    p.fillPath(path, QColor(0x1F, 0x5F, 0xBF));
    p.setPen(QPen(QColor(0x10, 0x30, 0x70), 1.5));
    p.drawPath(path);
    p.fillRect(QRect(16, 7, 9, 10), QColor(0xF2, 0xC0, 0x1E));
    p.fillRect(QRect(7, 16, 9, 9), QColor(0xF2, 0xC0, 0x1E));
    return pm;
}

QPixmap IconPixmap(TTaskDialogIcon icon) {
    QStyle::StandardPixmap sp;
    switch (icon) {
        case tdiWarning:
            sp = QStyle::SP_MessageBoxWarning;
            break;
        case tdiError:
            sp = QStyle::SP_MessageBoxCritical;
            break;
        case tdiInformation:
            sp = QStyle::SP_MessageBoxInformation;
            break;
        case tdiShield:
            return ShieldPixmap();
        default:
            // A null pixmap means no icon. Returning here also ensures that sp is set whenever the
            // lookup below runs.
            return QPixmap();
    }
    return QApplication::style()->standardIcon(sp).pixmap(kIconSize, kIconSize);
}

}  // namespace

bool TTaskDialog::Execute() {
    auto form = std::make_unique<TForm>(nullptr);
    form->setObjectName(QStringLiteral("TaskDialog"));
    form->SetCaption(Caption);
    form->SetPosition(poMainFormCenter);
    form->SetColor(clWindow);

    int textLeft = kMargin;
    const QPixmap pm = IconPixmap(MainIcon);
    if (!pm.isNull()) {
        auto* image = new TImage(form.get());
        image->setObjectName(QStringLiteral("Icon"));
        image->SetParent(form.get());
        image->SetBounds(kMargin, kMargin, kIconSize, kIconSize);
        image->SetPicture(pm);
        // With an icon the text starts at 12 + 32 + 12 = 56, otherwise at 12.
        textLeft += kIconSize + kMargin;
    }
    auto* text = new TLabel(form.get());
    text->setObjectName(QStringLiteral("Text"));
    text->SetAutoSize(false);
    text->setWordWrap(true);
    text->setTextFormat(Qt::PlainText);
    text->SetParent(form.get());
    text->SetCaption(Text);
    // Measured after the caption and word wrap are set, since both affect the height. The minimum
    // of kIconSize keeps the strip below the icon when the text is short.
    const int textHeight = std::max(kIconSize, text->heightForWidth(kTextWidth));
    text->SetBounds(textLeft, kMargin, kTextWidth, textHeight);

    const int clientWidth = textLeft + kTextWidth + kMargin;
    const int stripTop = kMargin + textHeight + kMargin;
    const int stripHeight = kButtonHeight + 2 * 10;
    auto* strip = new TPanel(form.get());
    strip->SetBevelOuter(bvNone);
    strip->SetParent(form.get());
    strip->SetBounds(0, stripTop, clientWidth, stripHeight);

    bool pressed = false;
    // Right-aligns the row; the last button has no gap after it, so one is added back. With an
    // icon and two buttons, clientWidth is 388 and left is 388 - 12 - 166 + 8 = 218; the second
    // button starts at 301 and ends at 376, one margin from the edge.
    int left =
        clientWidth - kMargin - int(Buttons.size()) * (kButtonWidth + kButtonGap) + kButtonGap;
    TButton* first = nullptr;
    for (const TTaskDialogButtonItem& item : Buttons) {
        auto* button = new TButton(form.get());
        button->SetParent(strip);
        button->SetCaption(item.Caption);
        button->SetBounds(left, 10, kButtonWidth, kButtonHeight);
        const TModalResult result = item.ModalResult;
        TForm* f = form.get();
        // The result is captured by value because item changes with each pass; pressed is shared
        // by reference so that Execute sees the click.
        button->OnClick = [this, f, result, &pressed](TObject*) {
            fModalResult = result;
            pressed = true;
            // The button's own result may be mrNone, which would not end the loop.
            f->SetModalResult(mrOk);
        };
        if (!first) first = button;
        left += kButtonWidth + kButtonGap;
    }
    form->SetBorderStyle(bsDialog);
    form->SetClientWidth(clientWidth);
    form->SetClientHeight(stripTop + stripHeight);
    if (first) first->setFocus();

    // Clears the result of an earlier Execute.
    fModalResult = mrNone;
    form->ShowModal();
    // The flag, not the result, tells a click from a closed window, as a button may itself carry
    // mrCancel or mrNone.
    if (!pressed) fModalResult = mrCancel;
    return pressed;
}
