/*
 * These tests drive a modal dialog over a small fixed record. Answers are queued in a ModalScript
 * before execute() blocks, and each answer acts on the window it is given: it types into the
 * edits, clicks a button or sets a modal result. Typed values reach the record through the
 * dialog's OnUpdateValues handler, and the assertions then read the record back from the dialog's
 * buffer. Answers run in the order they were queued, so a click that opens a second window needs
 * its own answer queued after it. Where a dialog is shown a second time, Pump() runs between the
 * two calls.
 */
#include "ui/forms/QuorDialogForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstring>

#include "platform/rtl/SysUtils.h"
#include "platform/vcl/StdCtrls.h"
#include "ui/forms/QUORDialogs.h"
#include "ui/testing/ModalScript.h"

namespace {

// Lets the script see that a dialog closed before the same dialog shows again.
void Pump() {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 30) QApplication::processEvents();
}

// Clicks once the script's answer has returned, so that a window it opens is answered too.
void ClickLater(TButton* b) {
    // The button is the timer's context object, so the click is dropped if the button is destroyed
    // before the timer fires.
    QTimer::singleShot(0, b, [b] { b->Click(); });
}

// Moved in and out of the dialog buffer with memcpy, so it must stay trivially copyable. Name
// holds at most 11 characters and a terminating zero.
struct TRec {
    int32_t Number;
    char Name[12];
};

// A dialog over TRec with a number edit (primary key) and a name edit.
class TRecDialog : public TQuorSizedDialogForm {
public:
    explicit TRecDialog(TComponent* owner) : TQuorSizedDialogForm(owner) {
        SetRecSize(int(sizeof(TRec)));
        number = new TQuorWinEdit(this);
        number->SetParent(this);
        name = new TQuorWinEdit(this);
        name->SetParent(this);
        ok = new TButton(this);
        ok->SetParent(this);
        close = new TButton(this);
        close->SetParent(this);
        SetOkBtn(ok);
        SetCloseBtn(close);
        SetPrimary(1, number);
        // Works in both directions: the record is unpacked into strings, UpdateVar exchanges them
        // with the edits according to dir, and only ud_get packs them back.
        OnUpdateValues = [this](TObject*, tUpdateDir dir, TDialogRecord rec, bool& result) {
            TRec r;
            std::memcpy(&r, rec.data(), sizeof r);
            QString n = QString::number(r.Number), t = QString::fromLatin1(r.Name);
            if (dir == ud_clear) ++clears;
            number->UpdateVar(n, dir);
            name->UpdateVar(t, dir);
            if (dir == ud_get) {
                // An empty name fails validation. Returning before the memcpy leaves the record in
                // the buffer as it was.
                if (t.isEmpty()) {
                    result = false;
                    return;
                }
                r.Number = n.toInt();
                // Clearing first and copying at most 11 of the 12 bytes keeps Name terminated even
                // when the typed text is longer.
                std::memset(r.Name, 0, sizeof r.Name);
                std::strncpy(r.Name, t.toLatin1().constData(), sizeof r.Name - 1);
                std::memcpy(rec.data(), &r, sizeof r);
            }
        };
    }
    // Returns a copy. The buffer must hold at least sizeof(TRec) bytes, which SetRecSize in the
    // constructor arranges.
    TRec Record() {
        TRec r;
        std::memcpy(&r, Ptr().data(), sizeof r);
        return r;
    }
    void SetRecord(int n, const char* t) {
        TRec r{};
        r.Number = n;
        std::strncpy(r.Name, t, sizeof r.Name - 1);
        std::memcpy(Ptr().data(), &r, sizeof r);
    }
    TQuorWinEdit* number;
    TQuorWinEdit* name;
    TButton* ok;
    TButton* close;
    // Counts the ud_clear passes, which tells a cleared new record from one seeded by the last
    // accepted record.
    int clears = 0;
};

TEST(SizedDialog, FromLastSeedsTheNextNewRecord) {
    TRecDialog dlg(nullptr);
    dlg.SetFromlast(true);
    bool primaryEnabled = false;
    ModalScript script;
    script.Answer([&](QWidget*) {
        primaryEnabled = dlg.number->isEnabled();
        EXPECT_TRUE(dlg.number->text().isEmpty());  // cleared, not loaded
        dlg.number->setText("17");
        dlg.name->setText("Fenster");
        dlg.ok->Click();
    });
    EXPECT_TRUE(dlg.execute(true));
    EXPECT_TRUE(primaryEnabled);
    EXPECT_EQ(dlg.clears, 1);
    EXPECT_EQ(dlg.Record().Number, 17);
    EXPECT_STREQ(dlg.Record().Name, "Fenster");
    EXPECT_TRUE(dlg.LastValid());
    EXPECT_EQ(dlg.State(), dsNone);

    // The next new record starts from the accepted one, not from a cleared record.
    Pump();
    QString seen;
    script.Answer([&](QWidget*) {
        seen = dlg.name->text();
        dlg.ok->Click();
    });
    EXPECT_TRUE(dlg.execute(true));
    EXPECT_EQ(seen, "Fenster");
    // Still 1 from the first run: the second new record did not go through ud_clear.
    EXPECT_EQ(dlg.clears, 1);
}

TEST(SizedDialog, EditKeepsThePrimaryKeyAndFocusesTheNextControl) {
    TRecDialog dlg(nullptr);
    dlg.SetRecord(5, "Tür");
    bool primaryEnabled = true;
    QWidget* focused = nullptr;
    ModalScript script;
    script.Answer([&](QWidget*) {
        primaryEnabled = dlg.number->isEnabled();
        focused = dlg.focusWidget();  // the form's focus child: window activation is not awaited
        dlg.number->setText("99");    // read back only while inserting or copying
        dlg.name->setText("Tor");
        dlg.ok->Click();
    });
    EXPECT_TRUE(dlg.execute(dsEdit));
    EXPECT_FALSE(primaryEnabled);
    EXPECT_EQ(focused, dlg.name);
    EXPECT_EQ(dlg.Record().Number, 5);
    EXPECT_STREQ(dlg.Record().Name, "Tor");

    // With both switches set, editing leaves the key edit enabled, unlike in the first run.
    dlg.SetPrimaryEnabled(true);
    dlg.SetPrimaryEnabledIsOK(true);
    Pump();
    script.Answer([&](QWidget*) {
        primaryEnabled = dlg.number->isEnabled();
        dlg.ok->Click();
    });
    EXPECT_TRUE(dlg.execute(dsEdit));
    EXPECT_TRUE(primaryEnabled);
}

TEST(SizedDialog, OkWithoutClosingValidatesAndStaysOpen) {
    TRecDialog dlg(nullptr);
    dlg.SetRecord(1, "A");
    dlg.SetOKButtonClosesDialog(false);
    // The flags start with the opposite of the expected values, so the test fails if the script or
    // the handler never runs.
    bool stillOpen = false, changedAfterOk = true;
    bool inCheckDuringOk = false;
    dlg.OnWriteValues = [&](TObject*, TDialogRecord, bool& r) {
        inCheckDuringOk = dlg.States().Contains(dsCheck);
        r = true;
    };
    ModalScript script;
    script.Answer([&](QWidget*) {
        dlg.SetChanged(true);
        dlg.ok->Click();
        QApplication::processEvents();
        stillOpen = dlg.isVisible() && dlg.ModalResult() == mrNone;
        changedAfterOk = dlg.Changed();
        // OK no longer closes this dialog, so the script ends the loop itself; mrAbort makes
        // execute() return false.
        dlg.SetModalResult(mrAbort);
    });
    EXPECT_FALSE(dlg.execute(dsEdit));
    EXPECT_TRUE(stillOpen);
    EXPECT_FALSE(changedAfterOk);
    EXPECT_TRUE(inCheckDuringOk);
    EXPECT_FALSE(dlg.States().Contains(dsCheck));
}

// The save question on close: No discards, Yes with a failing validation keeps the dialog
// open, Yes with a valid record accepts it.
TEST(SizedDialog, SaveQuestionOnClose) {
    TRecDialog dlg(nullptr);
    dlg.SetRecord(3, "Alt");
    QString head;
    auto answerWith = [&](TModalResult r) {
        // r is captured by value because the returned lambda runs after answerWith has returned;
        // head outlives the script and can be captured by reference.
        return [&head, r](QWidget* w) {
            auto* f = dynamic_cast<TQuorMessageForm*>(w);
            ASSERT_NE(f, nullptr);
            head = f->Caption();
            f->SetModalResult(r);
        };
    };
    ModalScript script;
    // The first answer edits the dialog and schedules the close click, and the next one answers
    // the question which that click opens.
    script.Answer([&](QWidget*) {
        dlg.name->setText("Neu");
        dlg.SetChanged(true);
        ClickLater(dlg.close);
    });
    script.Answer(answerWith(mrNo));
    EXPECT_FALSE(dlg.execute(dsEdit));
    EXPECT_EQ(head, "Frage");
    EXPECT_STREQ(dlg.Record().Name, "Alt");
    EXPECT_FALSE(dlg.Changed());

    // Yes with an empty name fails validation: the dialog comes back; Yes again accepts.
    Pump();
    bool cameBack = false;
    script.Answer([&](QWidget*) {
        dlg.name->setText("");
        dlg.SetChanged(true);
        ClickLater(dlg.close);
    });
    script.Answer(answerWith(mrYes));
    script.Answer([&](QWidget* w) {
        // The window must be the same dialog with its result back at mrNone, otherwise the loop
        // would not be waiting for a new answer.
        cameBack = w == &dlg && dlg.ModalResult() == mrNone;
        dlg.name->setText("Gut");
        ClickLater(dlg.close);
    });
    script.Answer(answerWith(mrYes));
    EXPECT_TRUE(dlg.execute(dsEdit));
    EXPECT_TRUE(cameBack);
    EXPECT_STREQ(dlg.Record().Name, "Gut");
}

TEST(SizedDialog, BuffersAndPrimaryRange) {
    TQuorSizedDialogForm dlg(nullptr);
    dlg.SetRecSize(4);
    std::byte src[4] = {std::byte{1}, std::byte{2}, std::byte{3}, std::byte{4}};
    dlg.SetValues(src);
    EXPECT_EQ(dlg.Ptr()[3], std::byte{4});
    // With a record size of 0 the buffer is empty, and the three calls below must leave the
    // caller's memory untouched and not fail.
    dlg.SetRecSize(0);
    EXPECT_TRUE(dlg.Ptr().empty());
    std::byte out[4] = {};
    dlg.GetValues(out);
    dlg.NewValues(out);
    dlg.SetValues(src);
    EXPECT_EQ(out[0], std::byte{0});
    EXPECT_TRUE(dlg.DoOk());
    // Indexes 0 and 6 lie outside the range of primary controls and raise ERangeError.
    EXPECT_THROW(dlg.SetPrimary(0, nullptr), ERangeError);
    EXPECT_THROW(dlg.GetPrimary(6), ERangeError);
    // While editing, the key may be shown (ud_set) but not read back (ud_get); while copying it is
    // read back, as the copy needs its own key.
    EXPECT_TRUE(CanUpdatePrimaries(ud_set, dsEdit));
    EXPECT_FALSE(CanUpdatePrimaries(ud_get, dsEdit));
    EXPECT_TRUE(CanUpdatePrimaries(ud_get, dsCopy));
}

// The entry being edited is there for the handlers and goes with the dialog.
TEST(SizedDialog, EntryToEditLivesWithTheDialog) {
    auto entry = std::make_shared<QString>(QStringLiteral("Artikel 4711"));
    std::weak_ptr<QString> watch = entry;
    QString seen;
    {
        TRecDialog dialog(nullptr);
        dialog.SetentryToEdit(entry);
        // Drops the test's own reference, so from here on the dialog's reference keeps the entry
        // alive. The weak pointer observes this without prolonging its life.
        entry.reset();
        dialog.OnLoadValues = [&](TObject* sender, TDialogRecord) {
            seen = *std::static_pointer_cast<QString>(
                static_cast<TQuorSizedDialogForm*>(sender)->entryToEdit());
        };
        ModalScript script;
        script.Answer([&](QWidget*) { ClickLater(dialog.close); });
        EXPECT_FALSE(dialog.execute(dsEdit));
        EXPECT_FALSE(watch.expired());
    }
    EXPECT_EQ(seen, QStringLiteral("Artikel 4711"));
    EXPECT_TRUE(watch.expired());
}

}  // namespace
