#pragma once
// OGLStub: the 3-D view a preview panel can hand its drawings to. The panel gets a stub from
// the factory registered in the service container; the program registers one whose stub does
// nothing and answers false to every question, so the panel always draws for itself.

#include <QString>
#include <functional>
#include <map>

#include "foundation/QuorDependencyContainer.h"
#include "platform/gfx/Graphics.h"

class QWidget;
class TQuorIMG;

class IQuorPreviewObserver {
public:
    virtual ~IQuorPreviewObserver() = default;
    virtual void PreviewChanged() = 0;
};

class IOGLStub {
public:
    static constexpr TGUID IID{
        0x69604015, 0x5679, 0x4628, {0x8D, 0x05, 0x18, 0xB0, 0x3A, 0x86, 0x3D, 0x36}};
    virtual ~IOGLStub() = default;
    virtual void RunCad(QWidget* panel, TQuorIMG* drawing, bool correctedColors) = 0;
    virtual void RunFullscreen(const QString& caption) = 0;
    virtual void RunCadAutocad(TQuorIMG* drawing) = 0;
    virtual void RunCadMegacad(TQuorIMG* drawing) = 0;
    virtual void InitOGL() = 0;
    // The 3-D view has taken the drawing over.
    virtual bool IsShowingCad() = 0;
    virtual void CreatePanel(QWidget* panel, std::function<void()> onDblClick) = 0;
    virtual void ReleasePanel() = 0;
    virtual void RegisterObserver(IQuorPreviewObserver* observer) = 0;
    virtual void UnregisterAllObservers() = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual void ShowCad(QWidget* panel, QWidget* parent, bool& correctedColors, bool showColors,
                         TQuorIMG* drawing) = 0;
    virtual void SetShowRulers(bool show) = 0;
    // The stub holds the panel's drawing and frees it itself.
    virtual bool OwnsImage() = 0;
    virtual void ReleaseImage(bool free) = 0;
    virtual bool GetBlocksAsHints() = 0;
    virtual void SetBlocksAsHints(bool value) = 0;
    // The panel's routine that shows the 3-D view alone.
    virtual void SetShowOnlyCallback(std::function<void()> callback) = 0;
    virtual void SetMaterialColorMap(const std::map<int, TColor>& map) = 0;
};

class IOGLStubFactory {
public:
    static constexpr TGUID IID{
        0xF741FEB7, 0xB772, 0x40EE, {0xB3, 0x28, 0xCD, 0x90, 0xF9, 0xD3, 0xAD, 0xAE}};
    virtual ~IOGLStubFactory() = default;
    virtual std::shared_ptr<IOGLStub> CreateStub() = 0;
};

class TOGLDummyStub : public TObject, public IOGLStub {
public:
    void RunCad(QWidget*, TQuorIMG*, bool) override {}
    void RunFullscreen(const QString&) override {}
    void RunCadAutocad(TQuorIMG*) override {}
    void RunCadMegacad(TQuorIMG*) override {}
    void InitOGL() override {}
    bool IsShowingCad() override { return false; }
    void CreatePanel(QWidget*, std::function<void()>) override {}
    void ReleasePanel() override {}
    void RegisterObserver(IQuorPreviewObserver*) override {}
    void UnregisterAllObservers() override {}
    void SetVisible(bool) override {}
    void ShowCad(QWidget*, QWidget*, bool&, bool, TQuorIMG*) override {}
    void SetShowRulers(bool) override {}
    bool OwnsImage() override { return false; }
    void ReleaseImage(bool) override {}
    bool GetBlocksAsHints() override { return false; }
    void SetBlocksAsHints(bool) override {}
    void SetShowOnlyCallback(std::function<void()>) override {}
    void SetMaterialColorMap(const std::map<int, TColor>&) override {}
};

class TOGLDummyStubFactory : public TObject, public IOGLStubFactory {
public:
    std::shared_ptr<IOGLStub> CreateStub() override { return std::make_shared<TOGLDummyStub>(); }
    // Puts this factory in place of the first one registered for IOGLStubFactory.
    static void InitializeDIContainer();
};

// The stub of a new panel: from the registered factory, else one that does nothing.
std::shared_ptr<IOGLStub> NewOGLStub();
