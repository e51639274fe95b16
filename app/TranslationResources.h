#pragma once
// TranslationResources: the shell's own texts in German, English and French, the message box
// built from them, two special folders, and the reception of files dropped on a window.

#include <QHash>
#include <QMimeData>
#include <QStandardPaths>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <initializer_list>

#include "platform/rtl/Format.h"
#include "platform/rtl/StringList.h"
#include "platform/vcl/Dialogs.h"

// The shell texts by id, one dictionary per language (1 German, 2 English, 3 French).
class TTranslationResources {
public:
    TTranslationResources();

    // The shell-text language: 2 (English) at start; the main block sets the user's choice.
    uint8_t Language() const { return fLanguage; }
    void SetLanguage(uint8_t language) { fLanguage = language; }

    // The text in the shell-text language; a missing, empty or blank one falls back to
    // English, and an id missing there too gives the empty text.
    QString Find(int id) const;
    // Find(id) used as a format string for the arguments.
    QString Find(int id, std::initializer_list<TVarRec> args) const;

private:
    const QHash<int, QString>& Dictionary(uint8_t language) const;

    QHash<int, QString> fGerman, fEnglish, fFrench;
    uint8_t fLanguage = 2;
};

// The module's instance, alive from its start to the end of the program.
TTranslationResources& TranslationResources();

// The button sets of the shell message box.
enum TDialogButtons : uint8_t { dbOK = 0, dbYesNo = 1 };

// A task message: caption, text, main icon, owner form and button set. Set 0 has one "OK"
// button (result 0); set 1 "Yes" (result 0) and "No" (result 5). Answers the pressed button's
// result, mrCancel when the window was closed otherwise. Another set raises
// ENotSupportedException "Value <n> not supported by TDialogButtons.".
int ShowTaskMessage(const QString& caption, const QString& message, TTaskDialogIcon mainIcon,
                    QWidget* owner, int buttons);
// The message with the caption and icon of its kind (0 warning, 1 error, 2 information,
// 3 confirmation with a shield; others no caption and no icon) and one "OK" button.
int ShowTranslatedMessage(const QString& message, int kind, QWidget* owner);

// The path of a special folder, or the empty text when the system names none.
QString GetSpecialFolderPath(QStandardPaths::StandardLocation folder);
// Special folders with a trailing path delimiter ("" when the system names none).
QString GetCommonFilesFolder();
QString GetDesktopFolder();

// The file names of one drop, in drop order.
class TDragNDropHandler {
public:
    // The drop's data; the caller keeps it alive while the handler reads it.
    explicit TDragNDropHandler(const QMimeData* drop) : fHandle(drop) {}
    // Fills Filenames with every dropped local file, replacing what it held.
    void DetermineDroppedFiles();
    const TStringList& Filenames() const { return fFilenames; }

private:
    const QMimeData* fHandle;
    TStringList fFilenames;
};

// Lets the window accept files dropped from the desktop, or stops it.
void setDragNDropEnabled(QWidget* window, bool enabled);
