#pragma once
// OnlineHelpProcessor: the UI side of fetching online help: a marquee status window while the
// help is fetched, a message when it is not available, and opening the help address (web
// addresses only).

#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

#include "foundation/ContextHelpIF.h"

class TWinStatus;

class TOnlineHelpProcessor : public IContextHelpProcessor {
public:
    TOnlineHelpProcessor();
    ~TOnlineHelpProcessor() override;
    void HelpRequestStarted() override;
    void HelpRequestFinished(bool success, int reserved = 0) override;
    bool OpenHelpDocument(const QString& address) override;
    TWinStatus* Status() const { return fStatus.get(); }

private:
    std::unique_ptr<TWinStatus> fStatus;
};

// Opens a help address; the desktop's by default, tests put a recorder in its place.
void SetHelpUrlOpener(std::function<bool(const QUrl& url)> opener);
