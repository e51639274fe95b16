#pragma once
// PreviewDrawings: the drawing graphic as a preview drawing, and the loader that opens the
// drawings a preview job names through the drawing reader: a file, an archive entry
// ("archive;entry"), a numbered drawing ("CAD;number"), a drawing number through the
// drawing-stream provider, or a stream. Both run on the render thread as well as on the UI
// thread; readers made here report nothing (a broken drawing is logged at level 9).

#include <memory>

#include "platform/rtl/Streams.h"
#include "ui/lists/QuorPreviewThread.h"

class TQuorIMG;

// A stream read through in steps that ends early once its job is cancelled: a reader over it
// stops at its next read, so a drawing no longer wanted is never read to its end.
class TPreviewStopStream : public TStream {
public:
    TPreviewStopStream(std::unique_ptr<TStream> source, TPreviewCancelled cancelled)
        : fSource(std::move(source)), fCancelled(std::move(cancelled)) {}
    // 0 once cancelled.
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return fSource->Size(); }

private:
    std::unique_ptr<TStream> fSource;
    TPreviewCancelled fCancelled;
};

class TPreviewQuorImg : public IPreviewDrawing {
public:
    // The graphic gets a ticker of its own that never ticks: a preview does not blink, and a
    // graphic made on the render thread holds no timer of that thread.
    explicit TPreviewQuorImg(std::unique_ptr<TQuorIMG> img);
    ~TPreviewQuorImg() override;
    // Nothing once released.
    void Render(QImage& target, const TPreviewCancelled& cancelled) override;
    std::unique_ptr<IPreviewDrawing> Clone() const override;
    TQuorIMG* QuorImg() override { return fImg.get(); }
    // Lets go of the graphic unfreed (a new owner frees it); nothing is left to render.
    TQuorIMG* Release() { return fImg.release(); }

private:
    std::unique_ptr<TQuorIMG> fImg;
};

// The drawing of a name, number or stream job, set up for previews with the job's settings;
// none when it does not open or holds nothing.
std::unique_ptr<IPreviewDrawing> LoadPreviewDrawing(const TQUORPreviewThreadToDo& job);
// The drawing of a job that holds its drawing or an open reader; none when it holds nothing.
std::unique_ptr<IPreviewDrawing> LoadHeldPreviewDrawing(const TQUORPreviewThreadToDo& job);
