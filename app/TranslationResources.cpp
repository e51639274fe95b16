/*
 * Keeps the shell's texts by number in one shared object and builds message boxes from them. A
 * message kind selects its caption and icon, the button set selects labels and results, and the
 * labels go through the same language lookup as the captions. The folder and drop helpers stand
 * apart and share no state with the texts.
 */
#include "app/TranslationResources.h"

#include <QDir>
#include <QStandardPaths>
#include <QUrl>

TTranslationResources::TTranslationResources() {
    // Id 202 is left out here and fFrench is not filled at all; Find takes such texts from
    // English.
    fGerman = {
        {17, QStringLiteral("Folgende Dateien werden nicht unterstützt: ")},
        {200, QStringLiteral("Ja")},
        {201, QStringLiteral("Nein")},
        {210, QStringLiteral("Warnung")},
        {211, QStringLiteral("Fehler")},
        {212, QStringLiteral("Information")},
        {213, QStringLiteral("Bestätigung")},
    };
    fEnglish = {
        {17, QStringLiteral("The following files are not supported: ")},
        {200, QStringLiteral("Yes")},
        {201, QStringLiteral("No")},
        {202, QStringLiteral("OK")},
        {210, QStringLiteral("Warning")},
        {211, QStringLiteral("Error")},
        {212, QStringLiteral("Information")},
        {213, QStringLiteral("Confirmation")},
    };
}

// Any number other than 1 and 3 reads English, so 0 behaves like 2. The reference points into this
// object.
const QHash<int, QString>& TTranslationResources::Dictionary(uint8_t language) const {
    switch (language) {
        case 1:
            return fGerman;
        case 3:
            return fFrench;
        default:
            return fEnglish;
    }
}

QString TTranslationResources::Find(int id) const {
    const QString text = Dictionary(fLanguage).value(id);
    // Trimming serves the test only. The text is returned as stored, so id 17 keeps the trailing
    // space that separates it from the file names.
    if (!text.trimmed().isEmpty()) return text;
    return fEnglish.value(id);
}

QString TTranslationResources::Find(int id, std::initializer_list<TVarRec> args) const {
    return Format(Find(id), args);
}

TTranslationResources& TranslationResources() {
    static TTranslationResources instance;
    return instance;
}

int ShowTaskMessage(const QString& caption, const QString& message, TTaskDialogIcon mainIcon,
                    QWidget* owner, int buttons) {
    (void)owner;  // the task dialog centres on the main form
    TTaskDialog dialog;
    dialog.Caption = caption;
    dialog.Text = message;
    dialog.MainIcon = mainIcon;
    const TTranslationResources& texts = TranslationResources();
    switch (buttons) {
        case dbOK:
            dialog.Buttons = {{texts.Find(202), 0}};
            break;
        case dbYesNo:
            dialog.Buttons = {{texts.Find(200), 0}, {texts.Find(201), 5}};
            break;
        default:
            // Raised before Execute(), so an unknown button set shows no window.
            throw ENotSupportedException(
                QStringLiteral("Value %1 not supported by TDialogButtons.").arg(buttons));
    }
    dialog.Execute();
    return dialog.ModalResult();
}

int ShowTranslatedMessage(const QString& message, int kind, QWidget* owner) {
    static const TTaskDialogIcon icons[] = {tdiWarning, tdiError, tdiInformation, tdiShield};
    QString caption;
    TTaskDialogIcon icon = tdiNone;
    // The range test guards the icon array as well as the text number. Kind 2 gives text 212 and
    // tdiInformation; kind 7 or -1 gives an empty caption and tdiNone.
    if (kind >= 0 && kind <= 3) {
        caption = TranslationResources().Find(210 + kind);
        icon = icons[kind];
    }
    return ShowTaskMessage(caption, message, icon, owner, dbOK);
}

namespace {
QString WithDelimiter(const QString& path) {
    // An empty path stays empty: adding the slash would turn "no such folder" into the root
    // folder.
    if (path.isEmpty() || path.endsWith(QLatin1Char('/'))) return path;
    return path + QLatin1Char('/');
}
}  // namespace

QString GetSpecialFolderPath(QStandardPaths::StandardLocation folder) {
    return QStandardPaths::writableLocation(folder);
}

QString GetCommonFilesFolder() {
    // The data folder shared by all programs is the closest match to "Common Files".
    const QStringList dirs = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    // Qt lists these folders by priority with the user's own writable one first, so the last is
    // taken as the shared one.
    return WithDelimiter(dirs.isEmpty() ? QString() : dirs.last());
}

QString GetDesktopFolder() {
    return WithDelimiter(GetSpecialFolderPath(QStandardPaths::DesktopLocation));
}

void TDragNDropHandler::DetermineDroppedFiles() {
    // Cleared before the null test, so a handler without drop data ends with an empty list rather
    // than old names.
    fFilenames.Clear();
    if (!fHandle) return;
    for (const QUrl& url : fHandle->urls())
        if (url.isLocalFile()) fFilenames.Add(QDir::toNativeSeparators(url.toLocalFile()));
}

void setDragNDropEnabled(QWidget* window, bool enabled) {
    if (window) window->setAcceptDrops(enabled);
}
