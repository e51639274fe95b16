#pragma once
// The drawings of articles in the preview panels: a preview asked for an article number
// (SetCadNummer with the article key's bytes) reads the drawing on its render thread, so
// that moving through a list never waits for a file.

#include <QByteArray>
#include <functional>

// Reads the drawing of an article key; empty when the article has none. Called on the render
// thread.
using TArticleDrawingReader = std::function<QByteArray(const QByteArray& articleKey)>;

// Puts the article drawings in front of the drawing loader installed so far (which still
// opens every other kind of job, and the drawing streams when it can). None: the program's
// article file.
void InstallArticleDrawingLoader(TArticleDrawingReader reader = nullptr);
// The loader installed before, back in place.
void RemoveArticleDrawingLoader();
