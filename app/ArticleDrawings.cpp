#include "app/ArticleDrawings.h"

#include "cad/paint/quorcad.h"
#include "masterdata/articles/st_main.kfm.h"
#include "platform/rtl/Streams.h"
#include "ui/lists/QuorPreviewThread.h"

namespace {

TPreviewDrawingLoader gPrevious;
bool gInstalled = false;

// A drawing stream painted by the drawing graphic, made on the render thread.
class TArticleDrawing : public IPreviewDrawing {
public:
    explicit TArticleDrawing(QByteArray stream) : fStream(std::move(stream)) {}
    void Render(QImage& target, const TPreviewCancelled& cancelled) override {
        TQuorIMG image;
        TMemoryStream s(fStream);
        image.LoadFromStream(s);
        if (image.Empty() || (cancelled && cancelled())) return;
        TCanvas canvas(&target);
        image.Draw(canvas, target.rect());
    }

private:
    QByteArray fStream;
};

QByteArray ReadFromProgramFile(const QByteArray& key) {
    tFileKfm* file = GetKfmFile();
    if (!file) return QByteArray();
    std::unique_ptr<TStream> s = file->FindCadStream(key);
    if (!s) return QByteArray();
    s->SetPosition(0);
    return s->ReadAll();
}

}  // namespace

void InstallArticleDrawingLoader(TArticleDrawingReader reader) {
    if (!gInstalled) gPrevious = PreviewDrawingLoader();
    gInstalled = true;
    if (!reader) reader = ReadFromProgramFile;
    SetPreviewDrawingLoader(
        [previous = gPrevious,
         reader](const TQUORPreviewThreadToDo& job) -> std::unique_ptr<IPreviewDrawing> {
            if (job.todo != doSetCadNummer) return previous ? previous(job) : nullptr;
            QByteArray bytes;
            try {
                bytes = reader(job.Nummer.toLatin1());
            } catch (const std::exception&) {
                return nullptr;  // an unreadable drawing shows no preview
            }
            if (bytes.isEmpty()) return nullptr;
            if (previous) {
                TQUORPreviewThreadToDo stream;
                stream.todo = doSetCadStream;
                stream.Stream = bytes;
                stream.Target = job.Target;
                if (auto drawing = previous(stream)) return drawing;
            }
            return std::make_unique<TArticleDrawing>(std::move(bytes));
        });
}

void RemoveArticleDrawingLoader() {
    if (!gInstalled) return;
    SetPreviewDrawingLoader(gPrevious);
    gPrevious = nullptr;
    gInstalled = false;
}
