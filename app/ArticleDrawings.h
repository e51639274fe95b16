#pragma once
// The drawings of articles in the preview panels: a preview asked for an article number
// (SetCadNummer with the article key's bytes) reads the drawing on its render thread, so
// that moving through a list never waits for a file. A drawing that cannot be read whole is
// not drawn: the damage is told to the window, naming the file.

#include <QByteArray>
#include <QString>
#include <functional>

// Reads the drawing of an article key; empty when the article has none. Called on the render
// thread; a drawing (or archive) that cannot be read raises.
using TArticleDrawingReader = std::function<QByteArray(const QByteArray& articleKey)>;

// A drawing that could not be read whole.
struct TArticleDrawingDamage {
    QByteArray articleKey;
    QString fileName;        // the drawing's file, or the archive it lies in
    bool inArchive = false;  // an entry of the archive
    bool archive = false;    // the archive itself could not be read
    QString reason;
};
// Receives the damage on the UI thread.
using TArticleDrawingDamageHandler = std::function<void(const TArticleDrawingDamage&)>;

// Puts the article drawings in front of the drawing loader installed so far (which still
// opens every other kind of job, and the drawing streams when it can). None: the program's
// article file.
void InstallArticleDrawingLoader(TArticleDrawingReader reader = nullptr);
// The loader installed before, back in place.
void RemoveArticleDrawingLoader();
// Where damage goes (the main window); none: the log only.
void SetArticleDrawingDamageHandler(TArticleDrawingDamageHandler handler);
// Tells a damage from any thread: the handler hears of it on the UI thread.
void TellArticleDrawingDamage(TArticleDrawingDamage damage);
// True when the bytes hold a drawing that reads to its end.
bool IsWholeDrawing(const QByteArray& bytes);
