#pragma once
// The settings resource provider: settings files are read and written as whole streams
// through one service resolved from the container, never opened by their users.

#include <QString>
#include <cstdint>
#include <memory>

#include "platform/rtl/Guid.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"

enum class TGetResourceOption : uint8_t { AllowFileNotFound = 0, SupportNetworkDriveReconnect = 1 };

// A set of options, one bit each.
class TGetResourceOptions {
public:
    constexpr TGetResourceOptions() = default;
    constexpr TGetResourceOptions(TGetResourceOption option)
        : fBits(uint8_t(1u << uint8_t(option))) {}
    constexpr bool Contains(TGetResourceOption option) const {
        return (fBits >> uint8_t(option)) & 1u;
    }
    constexpr TGetResourceOptions operator|(TGetResourceOptions other) const {
        TGetResourceOptions r;
        r.fBits = uint8_t(fBits | other.fBits);
        return r;
    }
    constexpr uint8_t Bits() const { return fBits; }

private:
    uint8_t fBits = 0;
};

constexpr TGetResourceOptions operator|(TGetResourceOption a, TGetResourceOption b) {
    return TGetResourceOptions(a) | TGetResourceOptions(b);
}

class ISettingsResourceProvider {
public:
    static constexpr TGUID IID{
        0x33B8A652, 0x1129, 0x47E7, {0x88, 0xCE, 0x20, 0xCE, 0x46, 0x9D, 0xB0, 0x65}};
    virtual ~ISettingsResourceProvider() = default;

    std::unique_ptr<TMemoryStream> GetResource(const QString& fileName,
                                               TGetResourceOptions options) {
        int32_t errorCode = 0;
        return GetResource(fileName, options, errorCode);
    }
    // The whole file in a new stream at position 0; null when the file was missing and the
    // options allow that. errorCode: the Windows error of the last attempt, 0 on success.
    virtual std::unique_ptr<TMemoryStream> GetResource(const QString& fileName,
                                                       TGetResourceOptions options,
                                                       int32_t& errorCode) = 0;
    // The whole stream (from its start) becomes the file's contents. The stream stays the
    // caller's; its position moves.
    virtual void SaveResource(const QString& fileName, TStream& fileContents) = 0;
};

// Local or network files through the retrying network task. A save writes a temporary file
// beside the target and renames it over the target, so an interrupted save leaves the old
// contents.
class TDefaultSettingsResourceProvider : public TObject, public ISettingsResourceProvider {
public:
    using ISettingsResourceProvider::GetResource;
    std::unique_ptr<TMemoryStream> GetResource(const QString& fileName, TGetResourceOptions options,
                                               int32_t& errorCode) override;
    void SaveResource(const QString& fileName, TStream& fileContents) override;

    // Replaces the first registration of the interface by this class, as a singleton.
    static void InitializeDIContainer();
};
