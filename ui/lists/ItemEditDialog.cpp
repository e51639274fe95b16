/*
 * Runs a modal dialog that edits one list row, either as a borderless strip laid over the row or
 * as a separate captioned window. RunItemEditDialog chooses the form through
 * ItemEditDialogIsExtern, gives the columns editors or labels, adds the two buttons, then connects
 * the value transfer and executes the form. The running values x, bottom, rightmost and tallest
 * pass from column to column and finally size the panel, buttons and form. Callbacks in the
 * request can replace most default steps. TakeLastValues and KeepLastValues load and store the
 * last-used record and are separate from the run itself.
 */
#include "ui/lists/ItemEditDialog.h"

#include <QApplication>
#include <QFontMetrics>
#include <QStyle>

#include "foundation/Basics.h"
#include "foundation/SBasics.h"
#include "foundation/text/LanguageTr.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Screen.h"
#include "platform/vcl/StdCtrls.h"
#include "ui/forms/QuorBottomPanel.h"
#include "ui/forms/QuorControlPanel.h"
#include "ui/forms/QuorDialogForm.h"
#include "ui/forms/QuorPanel.h"
#include "ui/forms/WinEdits.h"
#include "ui/forms/winlabel.h"
#include "ui/forms/winobj.h"
#include "ui/lists/QUORBaseListItem.h"

// A scroll box that also remembers the list widget an in-place dialog lies over. The pointer stays
// null for a separate window, and the box does not own the widget.
class TQuorWinDialogScrollbox : public TQuorWinScrollBox {
public:
    explicit TQuorWinDialogScrollbox(TComponent* owner) : TQuorWinScrollBox(owner) {}
    QWidget* Listview() const { return fListview; }
    void SetListview(QWidget* v) { fListview = v; }

private:
    QWidget* fListview = nullptr;
};

namespace {

// The panel holding the editors.
class tQuorWinDialogPanel : public TQuorPanel {
public:
    explicit tQuorWinDialogPanel(TComponent* owner) : TQuorPanel(owner) {}
};

int TextWidth(const QWidget* w, const QString& text) {
    return QFontMetrics(w->font()).horizontalAdvance(text);
}

int ScrollBarExtent() { return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent); }

// Only right alignment is passed on, and only to a TQuorWinEdit; other editors and alignments keep
// what they have.
void AlignEdit(TControl* editor, TAlignment a) {
    auto* edit = dynamic_cast<TQuorWinEdit*>(editor);
    if (edit && a == taRightJustify) edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

// What the layout loop decided for one column. With de set the column gets no editor, at most a
// text label. autoMade marks the default edits created here, whose texts are read back after
// confirmation.
struct TEditRec {
    TControl* e = nullptr;
    bool de = false;
    bool autoMade = false;
};

}  // namespace

// Prefers the persistent store when storeLast is set and falls back to kept when that yields
// nothing. The bytes in kept count only if their length equals recSize, so a record of another
// size is not taken over. When neither source fits, r.LastValues stays as it was.
void TakeLastValues(TItemEditRequest& r, const QString& formName, const QString& controlName,
                    bool storeLast, const QByteArray& kept, int recSize) {
    if (recSize <= 0) return;
    if (const void* stored = storeLast ? GetLastStore(formName, controlName, recSize) : nullptr) {
        const auto* b = static_cast<const std::byte*>(stored);
        r.LastValues.assign(b, b + recSize);
    } else if (kept.size() == recSize) {
        const auto* b = reinterpret_cast<const std::byte*>(kept.constData());
        r.LastValues.assign(b, b + recSize);
    }
}

// Writes to one place only: the persistent store or kept, which gets its own copy of the bytes.
void KeepLastValues(const QString& formName, const QString& controlName, bool storeLast,
                    QByteArray& kept, const std::vector<std::byte>& record) {
    const int size = int(record.size());
    if (storeLast)
        SetLastStore(formName, controlName, size, record.data());
    else
        kept = QByteArray(reinterpret_cast<const char*>(record.data()), size);
}

// An explicit kind decides by itself, and under Auto a request with OnCreateDialog stays in place.
// Otherwise a tree list counts visible columns: three of width 50 open a separate window even in a
// 400 pixel list, while two of them stay in the row.
bool ItemEditDialogIsExtern(const TItemEditRequest& r, int clientWidth) {
    if (r.Flavour == TItemEditFlavour::TreeList) {
        if (r.Kind != TQuorAutoEditDlgType::Auto) return r.Kind == TQuorAutoEditDlgType::Extern;
        if (r.OnCreateDialog) return false;
        int sum = 0, visible = 0;
        for (const TItemEditColumn& c : r.Columns)
            if (c.Visible) {
                sum += c.Width;
                ++visible;
            }
        return visible > 2 || sum > clientWidth;
    }
    if (r.Kind != TQuorAutoEditDlgType::Auto || r.OnCreateDialog)
        return r.Kind == TQuorAutoEditDlgType::Extern;
    // w is a running maximum, so a narrow column after a wide one is counted at the wide one's
    // width. Without scaling, columns of 100 and 250 add 200 and 250, and the sum of 450 needs a
    // separate window in a 400 pixel list. Hidden columns count here too.
    int w = ScaleDpi(200), sum = 0;
    for (const TItemEditColumn& c : r.Columns) {
        w = std::max(w, c.Width);
        sum += w;
    }
    return r.Columns.size() >= 3 || clientWidth < sum;
}

TItemEditResult RunItemEditDialog(TItemEditRequest& r) {
    const bool tree = r.Flavour == TItemEditFlavour::TreeList;
    QWidget* list = r.List;
    const int clientWidth = r.ClientWidth > 0 ? r.ClientWidth : list->width();
    TItemEditResult result;
    const bool ext = ItemEditDialogIsExtern(r, clientWidth);
    result.Extern = ext;
    // The common width of the separate window's editors (the list view's rule).
    int extWidth = ScaleDpi(200);
    if (!tree && r.Kind == TQuorAutoEditDlgType::Auto && !r.OnCreateDialog)
        for (const TItemEditColumn& c : r.Columns) extWidth = std::max(extWidth, c.Width);
    // Taken in screen coordinates because the form is a top-level window; it places the in-place
    // strip over the row at the end of the layout.
    const QPoint p = list->mapToGlobal(r.RowTopLeft);

    auto form = std::make_unique<TQuorSizedDialogForm>(nullptr);
    if (r.OnForm) r.OnForm(form.get());
    // Tells the caller to drop its form pointer on each way out, the early return included.
    // Declared after form, it is destroyed first, so the form still exists during that call.
    struct TForget {
        TItemEditRequest& r;
        ~TForget() {
            if (r.OnForm) r.OnForm(nullptr);
        }
    } forget{r};
    // A normal window would open behind a list window that stays on top.
    if (QWidget* top = list->window(); top && (top->windowFlags() & Qt::WindowStaysOnTopHint))
        form->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    form->SetButtonClickDirekt(true);
    form->SetChangeRequest(false);
    form->SetAltOEnter(true);
    form->SetKeyPreview(true);
    form->SetEnterInNextField(true);
    form->SetESCAbort(true);
    form->SetDefaultMonitor(dmActiveForm);
    if (ext) {
        form->SetCaption(r.Insert ? TranslateText(QStringLiteral("Hinzufügen..."), 99, 203077)
                                  : TranslateText(QStringLiteral("Bearbeiten..."), 99, 203078));
        form->SetBorderStyle(bsDialog);
        form->setWindowFlag(Qt::WindowMinMaxButtonsHint, false);
        form->SetPosition(poScreenCenter);
    } else {
        form->SetBorderStyle(bsNone);
        form->SetPosition(poDesigned);
        form->SetColor(GetInactiveCaptionColor());
    }
    if (r.CloneRecord)
        form->OnCloneValues = [&r](TObject*, std::span<const std::byte> src, TDialogRecord dest) {
            r.CloneRecord(src.data(), dest.data());
        };
    auto* wrapper = new TQuorCustomFormWrapper(form.get());
    // A borderless form's client area starts at its position.
    const int x0 = ext ? 0 : 6, y0 = ext ? 0 : 3;
    auto* box = new TQuorWinDialogScrollbox(form.get());
    box->SetParent(form.get());
    box->SetAlign(alClient);
    box->SetColor(form->Color());
    if (!ext) box->SetListview(list);
    auto* panel = new tQuorWinDialogPanel(form.get());
    panel->SetParent(box);
    panel->SetColor(form->Color());
    panel->SetHighlight(true);
    panel->SetFrame(false);

    // Sized up front, so the reference taken to an entry in the loop stays valid.
    std::vector<TEditRec> recs(r.Columns.size());
    int x = x0;
    // Lowest y used so far; stacked editors are placed below it.
    int bottom = ext ? ScaleDpi(10) : 0;
    int widestLabel = 0, rightmost = 0, tallest = 0, widestEditor = 0;
    std::vector<TControl*> collected;
    for (size_t i = 0; i < r.Columns.size(); ++i) {
        const TItemEditColumn& col = r.Columns[i];
        TEditRec& rec = recs[i];
        // In a list view's separate window the editors share one width; otherwise the column's own
        // width is used.
        const int w = ext && !tree ? extWidth : col.Width;
        const QRect cell(x, y0, w, 20);
        const QString cellText = r.Insert ? QString() : col.Text;
        // The editor is sought in order: OnCreateComponent, then the column's handler, then
        // OnCreateEdits, and last a default edit. Setting dontCreate leaves the column without the
        // later choices.
        bool dontCreate = false;
        TComponent* comp = nullptr;
        if (r.OnCreateComponent)
            r.OnCreateComponent(int(i), form.get(), wrapper, cell, dontCreate, comp);
        if (auto* c = dynamic_cast<TControl*>(comp)) {
            c->SetParent(panel);
            rec.e = c;
        }
        if (!comp && !dontCreate) {
            if (!col.Visible) {
                // A hidden column gets neither editor nor label, but its width still moves x on.
                rec.de = true;
            } else if (col.Handler) {
                rec.e = col.Handler->CreateEditControl(form.get());
                // A handler that returns no control makes the column read-only: its text may be
                // shown as a label instead.
                rec.de = rec.e == nullptr;
            } else if (r.OnCreateEdits) {
                r.OnCreateEdits(int(i), form.get(), wrapper, cell, rec.de, rec.e);
            }
        }
        // Read-only text appears only in the in-place strip, and only if the whole column fits
        // into the client width.
        if (rec.de && col.Visible && !ext && x + w <= clientWidth) {
            auto* label = new TQuorWinLabel(form.get());
            label->SetParent(panel);
            label->SetAutoSize(false);
            int left = x, width = w;
            if (col.Alignment == taLeftJustify) left += 6;
            if (col.Alignment == taRightJustify) width += 6;
            label->SetBounds(left, y0, width, ScaleDpi(17));
            label->setAlignment((col.Alignment == taRightJustify ? Qt::AlignRight
                                 : col.Alignment == taCenter     ? Qt::AlignHCenter
                                                                 : Qt::AlignLeft) |
                                Qt::AlignVCenter);
            label->SetCaption(cellText);
            bottom = std::max({bottom, label->Top() + label->Height(), ScaleDpi(17)});
            rightmost = std::max(rightmost, label->Left() + label->Width());
            tallest = std::max({tallest, label->Height(), ScaleDpi(17)});
        }
        if (!rec.de && !rec.e && !dontCreate) {
            auto* edit = new TQuorEdit(form.get());
            edit->SetName(QStringLiteral("TQuorEdit%1").arg(i));
            edit->SetWrapper(wrapper);
            // A single border: the small edit would show as plain text on the panel.
            edit->setFrame(true);
            edit->SetBounds(0, 0, w, ScaleDpi(19));
            edit->SetText(cellText);
            rec.e = edit;
            rec.autoMade = true;
        }
        if (rec.e) {
            TControl* e = rec.e;
            // The first editor becomes the dialog control, unless one was set before.
            if (!form->DialogControl()) form->SetDialogControl(e->Widget());
            e->SetParent(panel);
            // Editors of 5 pixels or less take the column width. Wider ones are cut back to it
            // unless IsAutoeditControlSizeLimited is set.
            if (e->Width() <= 5 || (e->Width() > w && !r.IsAutoeditControlSizeLimited))
                e->SetWidth(w);
            auto* check = dynamic_cast<TQuorWinCheckbox*>(e);
            // A check box carries its caption itself, so it gets an empty label text further down.
            // In a tree list it is just 20 pixels wide.
            if (check) {
                check->SetCaption(TrimLeftBlanks(col.Caption));
                check->SetWidth(tree ? 20 : TextWidth(check, check->Caption()) + ScaleDpi(20));
            }
            int width = e->Width();
            if (r.OnAdjustEditWidth && r.OnAdjustEditWidth(int(i), width))
                e->SetWidth(width);
            else if (auto* we = dynamic_cast<TQuorWinEdit*>(e))
                we->SetExtension(QString());
            // In a list view an editor that already stands at x - 2 or further right keeps its
            // place; a tree list realigns it regardless.
            if (tree || e->Left() < x - 2) {
                switch (col.Alignment) {
                    case taLeftJustify:
                        e->SetLeft(x - 2);
                        break;
                    case taRightJustify:
                        // With x 100, column width 80 and editor width 50 the left edge is 100 +
                        // 80 - 50 - 2 = 128.
                        e->SetLeft(x + w - e->Width() - 2);
                        break;
                    case taCenter:
                        e->SetLeft(x + w / 2 - e->Width() / 2);
                        break;
                }
            }
            e->SetTop(y0);
            e->SetVisible(true);
            AlignEdit(e, col.Alignment);
            // Switches this editor from its place in the row to a labelled line below the previous
            // ones. Besides the separate window and the vertical option, an editor reaching past
            // the client width causes it. Left 0 is provisional: the final position needs the
            // widest label, known only after the loop.
            if (ext || r.EditDlgVertical || e->Left() + e->Width() > clientWidth) {
                e->SetLeft(0);
                e->SetTop(bottom + 2);
                QString caption = check ? QString() : TrimLeftBlanks(col.Caption);
                if (ext && !caption.isEmpty() && !caption.endsWith(QLatin1Char(':')))
                    caption += QLatin1Char(':');
                if (r.OnRenameEdits) r.OnRenameEdits(int(i), caption);
                auto* label = new TQuorWinLabel(form.get());
                label->SetParent(panel);
                label->SetCaption(caption);
                label->SetAutoSize(true);
                label->SetLeft(ext ? ScaleDpi(10) : 4);
                label->SetTop(e->Top());
                widestEditor = std::max(widestEditor, e->Width());
                widestLabel = std::max(widestLabel, TextWidth(list, caption) + ScaleDpi(5));
                collected.push_back(e);
            }
            bottom = std::max(bottom, e->Top() + e->Height());
            rightmost = std::max(rightmost, e->Left() + e->Width());
            tallest = std::max(tallest, e->Height());
        }
        x += w;
        // Takes the text indent, less 2 pixels, off the start of the following columns. With x at
        // 106 and RowTextLeft at 20 the next column begins at 88.
        if (i == 0 && r.Checkboxes) x = x - r.RowTextLeft + 2;
    }
    // Second pass over the stacked editors, now that the widest label is known. They share one
    // left edge, for a tree list with a widest label of 60 at 75, and in a separate window one
    // width as well. Their right edges changed, so rightmost is updated again.
    for (TControl* e : collected) {
        if (ext) e->SetWidth(widestEditor);
        e->SetLeft((tree ? 15 : ScaleDpi(15)) + widestLabel);
        rightmost = std::max(rightmost, e->Left() + e->Width());
    }
    form->SetRecSize(int(r.Record.size()));

    // Buttons and size.
    TButton* ok = nullptr;
    TButton* cancel = nullptr;
    TQuorBottomPanelV2* bar = nullptr;
    int panelWidth = 0;
    if (ext) {
        bar = new TQuorBottomPanelV2(form.get());
        bar->SetParent(form.get());
        bar->SetAlign(alBottom);
        bar->SetHeight(ScaleDpi(41));
        auto* okBtn = new TQuorWinBitBtn(form.get());
        okBtn->SetName(QStringLiteral("OK"));
        okBtn->SetCaption(TranslateText(QStringLiteral("OK"), 99, 203387));
        auto* cancelBtn = new TQuorWinBitBtn(form.get());
        cancelBtn->SetName(QStringLiteral("Abbrechen"));
        cancelBtn->SetCaption(TranslateText(QStringLiteral("Abbrechen"), 99, 203388));
        ok = okBtn;
        cancel = cancelBtn;
        for (TButton* b : {ok, cancel}) {
            b->SetParent(bar);
            b->SetBounds(0, (bar->Height() - ScaleDpi(25)) / 2, ScaleDpi(75), ScaleDpi(25));
        }
        form->SetOkBtn(ok);
        form->SetAbortBtn(cancel);
        // Must follow the layout of the editors and precede the size calculations, which read the
        // panel's width and height.
        panel->FitToControls(true, true, 8, 8);
        const QRect work = Screen->MonitorFromWindow(list->window()).WorkareaRect;
        // Limited to the work area of the monitor showing the list, then by the scaled
        // MaxDialogHeight.
        form->SetClientHeight(std::min(work.height(), bar->Height() + panel->Height()));
        if (form->Height() > ScaleDpi(MaxDialogHeight)) form->SetHeight(ScaleDpi(MaxDialogHeight));
        int width = panel->Width();
        // If those limits left the box lower than the panel, a vertical scroll bar appears and
        // would take its width from the editors.
        if (box->ClientHeight() < panel->Height()) width += ScrollBarExtent();
        // The minimum holds two 75 pixel buttons with three gaps of 10 and 2 pixels to spare, 182
        // without scaling.
        form->SetClientWidth(std::max(width, ScaleDpi(30) + 2 * ScaleDpi(75) + 2));
        form->CheckForScrollBars(false);
        // The bar spans the client width once the form is laid out.
        cancel->SetLeft(form->ClientWidth() - ScaleDpi(10) - cancel->Width());
        ok->SetLeft(cancel->Left() - ScaleDpi(10) - ok->Width());
        panelWidth = panel->Width();
    } else {
        // Square buttons as high as the tallest editor or label, and at least 1 pixel when there
        // is none.
        const int side = std::max(tallest, 1);
        ok = new TButton(panel);
        ok->SetName(QStringLiteral("TQUORBASELISTVIEW_OK"));
        ok->setIcon(QIcon(TransparentResourceGlyph(QStringLiteral("TQUORBASELISTVIEW_OK"))));
        cancel = new TButton(panel);
        cancel->SetName(QStringLiteral("TQUORBASELISTVIEW_ABORT"));
        cancel->setIcon(QIcon(TransparentResourceGlyph(QStringLiteral("TQUORBASELISTVIEW_ABORT"))));
        // With a client width of 400, rightmost 380 and side 20 the editors and buttons need 20 +
        // 380 + 20 + 4 = 424, plus 6 on both sides: 436. The form itself stays at 412, so this
        // panel scrolls sideways.
        panelWidth = std::max(clientWidth, side + rightmost + side + 4) + 2 * x0;
        for (TButton* b : {ok, cancel}) {
            b->SetParent(panel);
            b->SetBounds(0, y0, side, side);
        }
        form->SetOkBtn(ok);
        form->SetAbortBtn(cancel);
        cancel->SetLeft(panelWidth - x0 - side);
        // Buttons are placed from the right edge inwards, so cancel must have its position first.
        ok->SetLeft(cancel->Left() - 2 - side);
        panel->SetBounds(0, 0, panelWidth, bottom + y0);
        // The form keeps room for the scroll bar a wider panel brings.
        if (clientWidth + 2 * x0 < panelWidth) bottom += ScrollBarExtent();
        form->SetClientHeight(bottom + y0);
        form->SetClientWidth(clientWidth + 2 * x0);
        // Moving the form back by x0 and y0 cancels the margin inside it, so the editors lie over
        // their columns in the row. It reads the form's size, which the two calls before have just
        // set.
        form->SetBounds(p.x() - x0, p.y() - y0, form->Width(), form->Height());
    }

    // Runs in both directions, as dir says. Column handlers go first, in column order, and the
    // first that clears ok ends the transfer before the request's own callback. The parameter ok
    // hides the button pointer of the same name.
    form->OnUpdateValues = [&](TObject*, tUpdateDir dir, TDialogRecord e, bool& ok) {
        for (const TItemEditColumn& c : r.Columns) {
            if (!c.Handler) continue;
            c.Handler->UpdateValues(dir, r.Item, ok, e);
            if (!ok) return;
        }
        if (r.OnUpdateValues) r.OnUpdateValues(dir, e, ok);
    };
    if (r.OnCreateDialog) {
        // The callback may enlarge the form for controls of its own. The panel then grows by the
        // same amount: a form 40 pixels higher gives a panel 40 pixels higher.
        const QSize before = form->size();
        if (tree)
            r.OnCreateDialog(form.get(), panel, x0, bottom + 4, rightmost, wrapper);
        else
            r.OnCreateDialog(form.get(), panel, x0, ext ? 0 : bottom + 4,
                             ext ? rightmost - x0 : panelWidth - x0, wrapper);
        const QSize grown = form->size() - before;
        if (!grown.isNull())
            panel->SetBounds(panel->Left(), panel->Top(), panel->Width() + grown.width(),
                             panel->Height() + grown.height());
    }
    // A callback may have closed the dialog already by setting a modal result; it is then not
    // shown and no values are exchanged.
    if (form->ModalResult() != mrNone) return result;
    // The record goes in before the last-used values, and both before execute, which runs the
    // dialog.
    if (!r.Record.empty()) form->SetValues(r.Record);
    if (r.FromLast && !r.LastValues.empty()) {
        form->SetLastValues(r.LastValues);
        form->SetFromlast(true);
    }
    result.Confirmed = form->execute(r.Insert);
    if (result.Confirmed) {
        // Returns the text of the default edits with their column index. Editors that came from a
        // handler or callback are not listed here.
        for (size_t i = 0; i < recs.size(); ++i)
            if (recs[i].autoMade)
                if (auto* edit = dynamic_cast<TQuorWinEdit*>(recs[i].e))
                    result.Texts.emplace_back(int(i), edit->Text());
        if (!r.Record.empty()) {
            // The buffer needs its full size first, because GetValues fills the bytes it is given.
            result.Record.resize(r.Record.size());
            form->GetValues(result.Record);
        }
    }
    return result;
}
