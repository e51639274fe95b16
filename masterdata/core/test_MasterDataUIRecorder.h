/*
 * Turns the hook calls into lines of text in one list, so that a test can compare them in the
 * order they came. The constructor installs hooks that capture this object's address, and the
 * status windows they hand out write into the same list, so the recorder must outlive both. The
 * destructor puts the former hooks back; nested recorders must therefore end in the reverse order
 * of their creation.
 */
#pragma once
// A headless stand-in for the UI hooks of the master-data files: it records every dialog and
// status-window call while it lives and answers OK.

#include <QRegularExpression>
#include <QStringList>
#include <mutex>

#include "masterdata/core/MasterDataUIHooks.h"

class TMasterDataUIRecorder {
public:
    TMasterDataUIRecorder() {
        TMasterDataUIHooks h;
        h.MessageDlgEx = [this](const QString& m, int type, int buttons) {
            Add(QStringLiteral("MessageDlgEx(%1,%2,%3)").arg(m).arg(type).arg(buttons));
            return int(mdhooks::mrOk);
        };
        h.CreateWinStatus = [this](const QString& head, const QString& t2, int max, bool) {
            Add(QStringLiteral("CreateWinStatus(%1,%2,%3)").arg(head, t2).arg(max));
            return std::unique_ptr<TMasterDataStatus>(new Status(*this));
        };
        h.CreateConvertDatabaseStatus = [this] {
            Add(QStringLiteral("CreateConvertDatabaseStatus"));
            return std::unique_ptr<TMasterDataStatus>(new Status(*this));
        };
        fPrevious = SetMasterDataUIHooks(std::move(h));
    }
    ~TMasterDataUIRecorder() { SetMasterDataUIHooks(fPrevious); }
    TMasterDataUIRecorder(const TMasterDataUIRecorder&) = delete;
    TMasterDataUIRecorder& operator=(const TMasterDataUIRecorder&) = delete;

    QStringList Calls() {
        std::lock_guard<std::mutex> lock(fMutex);
        return fCalls;
    }
    // Calls that start with prefix.
    QStringList Calls(const QString& prefix) {
        // The prefix is escaped so that the parenthesis in "Text2(" is matched as a plain
        // character. The filter works on the copy from Calls(), after the lock is released.
        return Calls().filter(QRegularExpression("^" + QRegularExpression::escape(prefix)));
    }

private:
    class Status : public TMasterDataStatus {
    public:
        explicit Status(TMasterDataUIRecorder& r) : fR(r) {}
        // Logged when the owner drops its unique_ptr, so a test can see that the window was given
        // up and when.
        ~Status() override { fR.Add(QStringLiteral("Free")); }
        void Show() override { fR.Add(QStringLiteral("Show")); }
        void SetText2(const QString& t) override {
            TMasterDataStatus::SetText2(t);
            fR.Add(QStringLiteral("Text2(%1)").arg(t));
        }
        void SetMin(int n) override { fR.Add(QStringLiteral("SetMin(%1)").arg(n)); }
        void SetMax(int n) override { fR.Add(QStringLiteral("SetMax(%1)").arg(n)); }
        // Positions are many; only the last counts.
        void SetPosition(int n) override { fR.fLastPosition = n; }

    private:
        TMasterDataUIRecorder& fR;
    };

    void Add(const QString& s) {
        std::lock_guard<std::mutex> lock(fMutex);
        fCalls << s;
    }

public:
    // Stays -1 until a status window reports a position; positions do not appear in fCalls.
    int fLastPosition = -1;

private:
    std::mutex fMutex;
    QStringList fCalls;
    TMasterDataUIHooks fPrevious;
};
