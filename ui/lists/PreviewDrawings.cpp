/*
 * Turns a preview job into a drawing that can be rendered. One loader opens a file, number or
 * stream through a reader of its own; the other takes a drawing array or an open reader that the
 * job already holds. Both set up a fresh graphic, apply the job's settings, load into it and pass
 * the result through Finished, which drops empty drawings. A job can be cancelled while its stream
 * is read, through the stream wrapper, and a drawing gets a cancel callback for the time of a
 * render.
 */
#include "ui/lists/PreviewDrawings.h"

#include "cad/files/ReadCAD.h"
#include "cad/paint/Canvas.h"
#include "cad/paint/quorcad.h"
#include "foundation/Basics.h"
#include "foundation/DoubleTools.h"
#include "foundation/winlog.h"
#include "platform/rtl/Streams.h"

int64_t TPreviewStopStream::Read(void* buffer, int64_t count) {
    // Zero bytes look like the end of the data, so the reader stops on its ordinary path. Without
    // a callback the stream just passes reads on.
    if (fCancelled && fCancelled()) return 0;
    return fSource->Read(buffer, count);
}

int64_t TPreviewStopStream::Write(const void* buffer, int64_t count) {
    return fSource->Write(buffer, count);
}

int64_t TPreviewStopStream::Seek(int64_t offset, TSeekOrigin origin) {
    return fSource->Seek(offset, origin);
}

TPreviewQuorImg::TPreviewQuorImg(std::unique_ptr<TQuorIMG> img) : fImg(std::move(img)) {
    // The graphic is used at once, so it must not be null here; fImg becomes null later, through
    // Release.
    fImg->SetTicker(std::make_unique<TManualTicker>());
}

TPreviewQuorImg::~TPreviewQuorImg() = default;

void TPreviewQuorImg::Render(QImage& target, const TPreviewCancelled& cancelled) {
    if (!fImg) return;
    fImg->Cancelled = cancelled;
    {
        TQPainterCanvas canvas(target, ScreenPixelsPerInch());
        fImg->Draw(canvas, QRect(QPoint(0, 0), target.size()));
    }
    // The callback and the canvas belong to this one call. The canvas is gone with the block
    // above, so the graphic must not keep a pointer to it.
    fImg->Cancelled = nullptr;
    fImg->DrawCanvas = nullptr;
}

// A released drawing has no graphic to copy and gives null.
std::unique_ptr<IPreviewDrawing> TPreviewQuorImg::Clone() const {
    if (!fImg) return nullptr;
    auto copy = std::make_unique<TQuorIMG>();
    copy->Assign(*fImg);
    // What Assign leaves at the new graphic's defaults.
    copy->vc.OriginAtTop = fImg->vc.OriginAtTop;
    copy->IgnoreAnonymousUserBlocks = fImg->IgnoreAnonymousUserBlocks;
    copy->Coloured = fImg->Coloured;
    copy->RandSize = fImg->RandSize;
    copy->SetDontKeepBlock(fImg->DontKeepBlock());
    copy->SetShowDimensions(fImg->ShowDimensions());
    if (fImg->PrnVorg) copy->SetPrnVor(*fImg->PrnVorg);
    // The setter takes ownership, so the clone gets a map of its own and does not depend on the
    // original's lifetime.
    if (const auto* colours = fImg->MaterialColorMap())
        copy->SetMaterialColorMap(std::make_unique<std::map<int, TColor>>(*colours));
    return std::make_unique<TPreviewQuorImg>(std::move(copy));
}

namespace {

// None when the drawing holds nothing.
std::unique_ptr<IPreviewDrawing> Finished(std::unique_ptr<TQuorIMG> img, const QString& source) {
    if (!img->Image() || img->Image()->CadArray().GetSize() == 0) {
        SendLogLine(QStringLiteral("Vorschau: Zeichnung ohne Inhalt: ") + source, 9);
        return nullptr;
    }
    return std::make_unique<TPreviewQuorImg>(std::move(img));
}

// The job's settings on a drawing made for it.
void ApplyJobSettings(TQuorIMG& img, const TQUORPreviewThreadToDo& job) {
    // Layer 7 selects through bit 7; a value outside 0 to 255, such as -1, leaves the graphic's
    // own layers in place.
    if (job.Layer >= 0 && job.Layer <= 255) {
        tLayerBits one;
        one.set(size_t(job.Layer));
        img.SetLayers(one);
    }
    img.IgnoreAnonymousUserBlocks = !job.ShowAnonymousBlocks;
    img.SetDontBanEntLayer(job.DontBanEntLayer);
    img.SetShowAllEnts(job.ShowAllEnts);
}

}  // namespace

std::unique_ptr<IPreviewDrawing> LoadPreviewDrawing(const TQUORPreviewThreadToDo& job) {
    // Declared before the reader, which reads it until it is gone.
    TPreviewStopStream stream(std::make_unique<TMemoryStream>(job.Stream), job.Cancelled);
    tReadCAD rc;
    rc.SetReportOpenErrors(false);
    // A list scrolled over broken drawings must not raise a message per row.
    rc.ReportReadErrors = false;
    QString source;
    bool open = false;
    switch (job.todo) {
        case doSetCadName:
        case doSetCadNameAndText:
            source = job.Name;
            open = rc.OpenFile(job.Name);
            break;
        case doSetCadNummer:
            source = job.Nummer;
            // A number the provider has no stream for leaves open false and ends in the log line
            // below. The wrapper made here is passed with true, the local stream further down with
            // false, because that one lives in this function's frame.
            if (std::unique_ptr<TStream> s = CallReadCadStreamProvider(job.Nummer))
                open = rc.OpenStream(new TPreviewStopStream(std::move(s), job.Cancelled), true);
            break;
        case doSetCadStream:
        case doSetCadStreamAndText:
            source = QStringLiteral("(Stream)");
            open = rc.OpenStream(&stream, false);
            break;
        default:
            return nullptr;
    }
    if (!open) {
        SendLogLine(QStringLiteral("Vorschau: Zeichnung nicht geöffnet: ") + source, 9);
        return nullptr;
    }
    auto img = std::make_unique<TQuorProfImg>();
    InitPreviewImg(img.get(), true);
    ApplyJobSettings(*img, job);
    {
        // Reading a stream raises no floating-point report of its own.
        const bool fromStream = job.todo == doSetCadStream || job.todo == doSetCadStreamAndText;
        const TFpuReportsHeld held(fromStream);
        img->LoadReadCAD(rc);
    }
    return Finished(std::move(img), source);
}

// Gives null when the job is of another kind or its held pointer is empty.
std::unique_ptr<IPreviewDrawing> LoadHeldPreviewDrawing(const TQUORPreviewThreadToDo& job) {
    auto img = std::make_unique<TQuorProfImg>();
    InitPreviewImg(img.get(), true);
    ApplyJobSettings(*img, job);
    if (job.todo == doSetCadArr && job.CadArr) {
        img->Coloured = job.Coloured;
        // The colour map matters just for a drawing not shown coloured; it is copied because the
        // job keeps its own.
        if (!job.Coloured && job.MaterialColorMap)
            img->SetMaterialColorMap(
                std::make_unique<std::map<int, TColor>>(*job.MaterialColorMap));
        img->LoadFromVram(job.CadArr.get());
        return Finished(std::move(img), job.CadArr->GetName());
    }
    if (job.todo == doSetCadRC && job.RC) {
        // This reader belongs to the job, so the two settings stay changed on it after the load.
        job.RC->SetReportOpenErrors(false);
        job.RC->ReportReadErrors = true;
        img->DrawPolys = job.DrawPolys;
        img->LoadReadCAD(*job.RC);
        return Finished(std::move(img), job.RC->Name());
    }
    return nullptr;
}
