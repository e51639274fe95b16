// The master data's windows during long work: its hooks get the framework's status window and
// message dialogs. The master data's own names (its dialog constants and its status interface)
// meet the framework's only here, through StatusBridge.h.

#include "masterdata/core/MasterDataUIHooks.h"
#include "ui/forms/StatusBridge.h"

namespace {

// The master data's status interface over a framework status window.
class TMasterDataWinStatus : public TMasterDataStatus {
public:
    explicit TMasterDataWinStatus(TStatusBridge* status) : fStatus(status) {}
    ~TMasterDataWinStatus() override { BridgeFree(fStatus); }
    void Show() override { BridgeShow(fStatus); }
    void SetText2(const QString& text) override { BridgeSetText2(fStatus, text); }
    QString Text2() const override { return BridgeText2(fStatus); }
    void SetMin(int n) override { BridgeSetMin(fStatus, n); }
    void SetMax(int n) override { BridgeSetMax(fStatus, n); }
    void SetPosition(int n) override { BridgeSetPosition(fStatus, n); }
    void idle() override { BridgeIdle(fStatus); }

private:
    TStatusBridge* fStatus;
};

}  // namespace

void InstallMasterDataUIHooks() {
    TMasterDataUIHooks hooks;
    hooks.MessageDlgEx = [](const QString& message, int dlgType, int buttons) {
        return BridgeMessageDlg(message, dlgType, buttons == mdhooks::mbOK);
    };
    hooks.CreateWinStatus = [](const QString& head, const QString& text2, int maximum,
                               bool disableParent) -> std::unique_ptr<TMasterDataStatus> {
        return std::make_unique<TMasterDataWinStatus>(
            BridgeCreate(head, text2, maximum, disableParent));
    };
    hooks.CreateConvertDatabaseStatus = []() -> std::unique_ptr<TMasterDataStatus> {
        return std::make_unique<TMasterDataWinStatus>(BridgeCreateConvertDatabase());
    };
    SetMasterDataUIHooks(std::move(hooks));
}
