#pragma once
// QuorPreview: the panel that shows what the selected row looks like: a picture, a drawing
// rendered into a picture, a text, or the centred "Keine Vorschau". With UseThread the
// loading and rendering run on a thread of its own (QuorPreviewThread) and only the newest
// request is shown; a broken picture or drawing empties the panel.

#include <QImage>
#include <QStringList>
#include <memory>
#include <vector>

#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "ui/lists/QuorPreviewThread.h"

class TQuorWinLabel;
class QPlainTextEdit;

class TQUORPreview : public TPanel {
public:
    explicit TQUORPreview(TComponent* owner);
    // Ends the render thread first, so no result reaches a panel that is going.
    ~TQUORPreview() override;

    void SetNoPreview();
    void clear() { SetNoPreview(); }
    // The caller keeps its picture (the panel keeps a shared copy).
    void SetGraphic(const QImage& graphic);
    // Empty name: no preview; a file the image readers cannot read: no preview.
    void SetFilename(const QString& fileName);
    // "archive;entry" names an entry of a zip archive, else a file; by its extension.
    void LoadFromFileOrZip(const QString& path);
    void SetStream(const QByteArray& stream, TQuorPreviewStreamTyp typ);
    // Drawings through the drawing loader.
    void SetCadName(const QString& name);
    void SetCadNameAndText(const QString& name, const QString& text, int height);
    void SetCadNummer(const QString& nummer, const QString& text = QString());
    void SetCadStream(const QByteArray& stream);
    // A drawing the panel renders (the panel or its thread owns it from now on).
    void SetCad(std::unique_ptr<IPreviewDrawing> drawing);

    bool UseThread() const { return fThread != nullptr; }
    void SetUseThread(bool value);
    TQUORPreviewThread* Thread() const { return fThread.get(); }
    bool PreviewMsg() const { return fPreviewMsg; }
    void SetPreviewMsg(bool value);
    bool BackColFromGraph() const { return fBackColFromGraph; }
    void SetBackColFromGraph(bool v) { fBackColFromGraph = v; }
    bool Empty() const { return fEmpty; }
    // Pictures keep their aspect (on by default).
    bool Proportional() const { return fProportional; }
    void SetProportional(bool v) { fProportional = v; }

    TImage* Image() const { return fImage; }
    QPlainTextEdit* Memo() const { return fMemo; }
    TQuorWinLabel* Label() const { return fLabel; }
    // The picture the picture control shows now (null when none).
    const QImage& Shown() const { return fShown; }

    // A table of text rows (one list of cells each) drawn in the drawing area, below the
    // drawing; the first row sets the columns.
    const std::vector<QStringList>& CadTable() const { return fCadTable; }
    void SetCadTable(std::vector<QStringList> table);
    // Lines of text drawn under the drawing.
    const QStringList& TextLines() const { return fTextLines; }
    void SetTextLines(const QStringList& lines);
    int CadTableOffset() const { return fCadTableYOffset; }
    void SetCadTableOffset(int v);
    int CadTableWidth() const { return fCadTableWidth; }
    int CadTableHeight() const { return fCadTableHeight; }
    // The drawing area: the drawing with its table and text lines.
    QWidget* Cad() const { return fCad; }

    // Which of drawing area, label, picture and memo show; nothing changes inside
    // BeginUpdate/EndUpdate.
    void CheckVisible(bool image, bool memo, bool lbl, bool cad = false);
    void BeginUpdate() { fInUpdate = true; }
    void EndUpdate() { fInUpdate = false; }

protected:
    void Resize() override;

private:
    friend class TPreviewDrawArea;
    void LayoutCadArea();
    void PaintCadArea(QPainter& p);
    void Request(TQUORPreviewThreadToDo job);
    void ShowResult(const QImage& image, TQUORPreviewThreadToDoType kind, const QString& text,
                    int height);
    QSize TargetFor(TQUORPreviewThreadToDoType kind, int memoHeight) const;

    TImage* fImage = nullptr;
    QPlainTextEdit* fMemo = nullptr;
    TQuorWinLabel* fLabel = nullptr;
    std::unique_ptr<TQUORPreviewThread> fThread;
    QImage fShown;
    bool fEmpty = true;
    bool fPreviewMsg = false;
    bool fBackColFromGraph = false;
    bool fInUpdate = false;
    bool fProportional = true;
    QWidget* fCad = nullptr;
    QImage fDrawing;
    std::vector<QStringList> fCadTable;
    QStringList fTextLines;
    int fCadTableYOffset = 0;
    int fCadTableWidth = 0;
    int fCadTableHeight = 0;
};

// A borderless white form holding one preview, shown beside a list without taking the focus.
class TQuorPreviewForm : public TForm {
public:
    // With aForm the form lives inside it.
    TQuorPreviewForm(TComponent* owner, QWidget* aForm = nullptr);
    TQUORPreview* Preview() const { return fPreview; }
    // Shows the form on top without activating it.
    void ShowNoActivate();

protected:
    void Resize() override;
    void paintEvent(QPaintEvent* e) override;

private:
    TQUORPreview* fPreview = nullptr;
};
