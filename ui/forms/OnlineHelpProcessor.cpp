/*
 * Keeps a marquee status window up between the start and the end of a help request and reports a
 * failed one. That window is the only state of the class; opening an address does not depend on
 * it.
 */
#include "ui/forms/OnlineHelpProcessor.h"

#include <QDesktopServices>

#include "foundation/SystemHooks.h"
#include "foundation/text/LanguageTr.h"
#include "foundation/winlog.h"
#include "ui/forms/QUORDialogs.h"
#include "ui/forms/unStatus.h"

namespace {

std::function<bool(const QUrl&)>& Opener() {
    // Created on first use, so it can be set during static initialisation too. While it is empty,
    // the desktop opens the address.
    static std::function<bool(const QUrl&)> opener;
    return opener;
}

}  // namespace

void SetHelpUrlOpener(std::function<bool(const QUrl& url)> opener) { Opener() = std::move(opener); }

TOnlineHelpProcessor::TOnlineHelpProcessor() = default;
TOnlineHelpProcessor::~TOnlineHelpProcessor() = default;

void TOnlineHelpProcessor::HelpRequestStarted() {
    // A second start without a finish in between replaces the window instead of leaving two.
    fStatus.reset();
    fStatus = CreateMarqueeWinStatus(
        TranslateText(QStringLiteral("Onlinehilfe wird abgerufen"), 99, 205838), QString(), true);
}

void TOnlineHelpProcessor::HelpRequestFinished(bool success, int) {
    // The waiting window goes first, so it is not still up while the error message shows.
    fStatus.reset();
    if (!success)
        ShowMessageDlg(
            TranslateText(QStringLiteral("Die Onlinehilfe steht zurzeit nicht zur Verfügung."), 99,
                          205938),
            mtError);
}

bool TOnlineHelpProcessor::OpenHelpDocument(const QString& address) {
    if (address.isEmpty()) return false;
    // Only web pages: any other scheme would let a help address start programs or read files.
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty()) {
        SendLogLine(QStringLiteral("OpenHelpDocument: refused address %1").arg(address), 1);
        return false;
    }
    return Opener() ? Opener()(url) : QDesktopServices::openUrl(url);
}
