/*
 * Connects the painting library to the module registry. The start fills in the formats and
 * installs two hooks, the metafile decoder and the ticker factory; the stop takes them back in
 * reverse order, hooks first and the format list last.
 */
#include "cad/paint/CadPaintModule.h"

#include <QTimer>

#include "cad/paint/GraphicFileFormats.h"
#include "cad/paint/Metafile.h"
#include "cad/paint/quorcad.h"
#include "foundation/ModuleRegistry.h"
#include "storage/language/quorresources.h"

namespace {

class TQTimerTicker : public ITicker {
public:
    TQTimerTicker() {
        // Looks up OnTimer at every tick, so it may be set or exchanged after the ticker is made.
        // The connection ends with the timer, which is a member, so the captured pointer does not
        // outlive the ticker.
        QObject::connect(&fTimer, &QTimer::timeout, [this] {
            if (OnTimer) OnTimer();
        });
    }
    void SetEnabled(bool on) override {
        if (on)
            fTimer.start();
        else
            fTimer.stop();
    }
    bool Enabled() const override { return fTimer.isActive(); }
    void SetInterval(int ms) override { fTimer.setInterval(ms); }
    int Interval() const override { return fTimer.interval(); }

private:
    QTimer fTimer;
};

}  // namespace

std::unique_ptr<ITicker> NewQTimerTicker() { return std::make_unique<TQTimerTicker>(); }

void StartCadPaint() {
    FileFormatList();
    RegisterQuorImgFormats();
    // Bytes that SetBytes rejects with an Exception become a null image, so the caller tests for
    // that instead of catching.
    SetMetafileImageDecoder([](const QByteArray& bytes) {
        TMetafile m;
        try {
            m.SetBytes(bytes);
        } catch (const Exception&) {
            return QImage();
        }
        return m.ToImage();
    });
    SetBlinkTickerFactory([] { return NewQTimerTicker(); });
}

void StopCadPaint() {
    SetBlinkTickerFactory(nullptr);
    SetMetafileImageDecoder(nullptr);
    ShutdownFileFormatList();
}

void RegisterCadPaintModule() {
    RegisterModule({QStringLiteral("CadPaint"), StartCadPaint, StopCadPaint, {}, 0});
}
