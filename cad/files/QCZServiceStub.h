#pragma once
// The CAD-archive web service: its data classes, the invokable interface IQCZService and a
// SOAP 1.1 document/literal client over libcurl (HTTPS, certificate checked) and libxml2.
//
// Each data class member has a field, a flag that its setter sets, and is written to a request
// only when set; members travel in the order the classes declare them, base class first. An
// answer is read by element name: unknown elements are skipped, a repeated member, a value
// that does not parse, a byte array or answer above the configured caps or a document type
// declaration make it a bad answer (EQczServiceError). SOAP faults raise ERemotableException,
// transport failures (TLS, time-outs, HTTP errors) ESOAPHTTPException.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/rtl/SysUtils.h"

// A service answer with Success false, or an answer the client cannot trust.
KARVELL_DECLARE_EXCEPTION(EQczServiceError, Exception);
// The transport failed: no connection, TLS, time-out, an HTTP error without a SOAP fault.
KARVELL_DECLARE_EXCEPTION(ESOAPHTTPException, Exception);

// A SOAP fault sent by the service.
class ERemotableException : public Exception {
public:
    ERemotableException(const QString& message, const QString& faultCode)
        : Exception(message), fFaultCode(faultCode) {}
    QString ClassName() const override { return QStringLiteral("ERemotableException"); }
    const QString& FaultCode() const { return fFaultCode; }

private:
    QString fFaultCode;
};

// Where and how the service is reached. Process-wide; read when a client is made.
struct TQczServiceSettings {
    // The secure address of the service, whose path is kQczServicePath.
    QString Endpoint;
    QString ServiceNamespace = QStringLiteral("http://tempuri.org/");
    QString DataContractNamespace =
        QStringLiteral("http://schemas.datacontract.org/2004/07/Kestrune.QCZ.MC");
    // Certificates that sign the service's one; empty: the system's store.
    QString CaFile;
    int ConnectTimeoutMs = 10000;
    int TimeoutMs = 60000;
    int64_t MaxAnswerBytes = 64 * 1024 * 1024;
    int64_t MaxByteArrayBytes = 32 * 1024 * 1024;
};
TQczServiceSettings QczServiceSettings();
void SetQczServiceSettings(const TQczServiceSettings& settings);

inline constexpr const char* kQczServiceName = "QCZService";
inline constexpr const char* kQczPortName = "baseHttp_IQCZService";
inline constexpr const char* kQczServicePath = "/Kestrune.QCZ.IISHost/QCZService.svc";
inline constexpr const char* kQczWsdlQuery = "?singleWsdl";

class QCZVersion2;
class QCZZipEntryRequest2;
using TQczEntryList = std::vector<std::unique_ptr<QCZZipEntryRequest2>>;

// Walks the members of a data class in wire order; the writer and the reader of the
// envelopes are visitors.
class TQczMemberVisitor {
public:
    virtual ~TQczMemberVisitor() = default;
    virtual void Int(const char* name, int32_t& value, bool& specified) = 0;
    virtual void Int64(const char* name, int64_t& value, bool& specified) = 0;
    virtual void Bool(const char* name, bool& value, bool& specified) = 0;
    virtual void Double(const char* name, double& value, bool& specified) = 0;
    virtual void Text(const char* name, QString& value, bool& specified) = 0;
    virtual void Bytes(const char* name, QByteArray& value, bool& specified) = 0;
    virtual void Version(const char* name, std::unique_ptr<QCZVersion2>& value,
                         bool& specified) = 0;
    virtual void EntryList(const char* name, TQczEntryList& value, bool& specified) = 0;
};

// The remotable base of every data class.
class TRemotable : public TObject {
public:
    // The XML type name the class is registered under (the name without the final 2).
    virtual const char* XmlTypeName() const = 0;
    virtual void VisitMembers(TQczMemberVisitor& visitor) { (void)visitor; }
};

#define QCZ_MEMBER(Type, Name)                                    \
public:                                                           \
    const Type& Name() const { return F##Name; }                  \
    void Set##Name(Type value) {                                  \
        F##Name = std::move(value);                               \
        F##Name##_Specified = true;                               \
    }                                                             \
    bool Name##_Specified() const { return F##Name##_Specified; } \
                                                                  \
private:                                                          \
    Type F##Name{};                                               \
    bool F##Name##_Specified = false;

#define QCZ_TYPE(Short) \
public:                 \
    const char* XmlTypeName() const override { return #Short; }

#define QCZ_VISIT_BEGIN(Base)                          \
public:                                                \
    void VisitMembers(TQczMemberVisitor& v) override { \
        Base::VisitMembers(v);
#define QCZ_VISIT_END }

class QCZVersion2 : public TRemotable {
    QCZ_TYPE(QCZVersion)
    QCZ_MEMBER(int32_t, Major)
    QCZ_MEMBER(int32_t, Minor)
    QCZ_VISIT_BEGIN(TRemotable)
    v.Int("Major", FMajor, FMajor_Specified);
    v.Int("Minor", FMinor, FMinor_Specified);
    QCZ_VISIT_END
};

// Owns its version object.
class QCZVersionRequest2 : public TRemotable {
    QCZ_TYPE(QCZVersionRequest)
public:
    QCZVersion2* Version() const { return FVersion.get(); }
    void SetVersion(std::unique_ptr<QCZVersion2> value) {
        FVersion = std::move(value);
        FVersion_Specified = true;
    }
    bool Version_Specified() const { return FVersion_Specified; }
    void VisitMembers(TQczMemberVisitor& v) override {
        v.Version("Version", FVersion, FVersion_Specified);
    }

private:
    std::unique_ptr<QCZVersion2> FVersion;
    bool FVersion_Specified = false;
};

class QCZZipRequest2 : public QCZVersionRequest2 {
    QCZ_TYPE(QCZZipRequest)
    QCZ_MEMBER(QString, Filename)
    QCZ_MEMBER(QString, Mime)
    QCZ_MEMBER(int32_t, StammFileType)
    QCZ_VISIT_BEGIN(QCZVersionRequest2)
    v.Text("Filename", FFilename, FFilename_Specified);
    v.Text("Mime", FMime, FMime_Specified);
    v.Int("StammFileType", FStammFileType, FStammFileType_Specified);
    QCZ_VISIT_END
};

class QCZZipEntryRequest2 : public QCZZipRequest2 {
    QCZ_TYPE(QCZZipEntryRequest)
    QCZ_MEMBER(QString, GuidFileName)
    QCZ_MEMBER(int32_t, SubIndex)
    QCZ_MEMBER(int32_t, SystemEnEvGroup)
    QCZ_MEMBER(int32_t, SystemFasTVerbArt)
    QCZ_MEMBER(int32_t, SystemFasTVerbNr)
    QCZ_MEMBER(int32_t, SystemGllVar)
    QCZ_MEMBER(double, SystemMaterialGroup)
    QCZ_MEMBER(int32_t, SystemSubSystem)
    QCZ_MEMBER(int32_t, SystemVariableIndex)
    QCZ_MEMBER(int32_t, SystemVariableValueIndex)
    QCZ_VISIT_BEGIN(QCZZipRequest2)
    v.Text("GuidFileName", FGuidFileName, FGuidFileName_Specified);
    v.Int("SubIndex", FSubIndex, FSubIndex_Specified);
    v.Int("SystemEnEvGroup", FSystemEnEvGroup, FSystemEnEvGroup_Specified);
    v.Int("SystemFasTVerbArt", FSystemFasTVerbArt, FSystemFasTVerbArt_Specified);
    v.Int("SystemFasTVerbNr", FSystemFasTVerbNr, FSystemFasTVerbNr_Specified);
    v.Int("SystemGllVar", FSystemGllVar, FSystemGllVar_Specified);
    v.Double("SystemMaterialGroup", FSystemMaterialGroup, FSystemMaterialGroup_Specified);
    v.Int("SystemSubSystem", FSystemSubSystem, FSystemSubSystem_Specified);
    v.Int("SystemVariableIndex", FSystemVariableIndex, FSystemVariableIndex_Specified);
    v.Int("SystemVariableValueIndex", FSystemVariableValueIndex,
          FSystemVariableValueIndex_Specified);
    QCZ_VISIT_END
};

class UpdateDrawingRequest2 : public QCZZipEntryRequest2 {
    QCZ_TYPE(UpdateDrawingRequest)
    QCZ_MEMBER(QByteArray, newContents)
    QCZ_VISIT_BEGIN(QCZZipEntryRequest2)
    v.Bytes("newContents", FnewContents, FnewContents_Specified);
    QCZ_VISIT_END
};

class UpdateSRDrawingArchiveRequest2 : public QCZVersionRequest2 {
    QCZ_TYPE(UpdateSRDrawingArchiveRequest)
    QCZ_MEMBER(QString, SupplierKey)
    QCZ_MEMBER(QString, SupplierSourceStammdir)
    QCZ_VISIT_BEGIN(QCZVersionRequest2)
    v.Text("SupplierKey", FSupplierKey, FSupplierKey_Specified);
    v.Text("SupplierSourceStammdir", FSupplierSourceStammdir, FSupplierSourceStammdir_Specified);
    QCZ_VISIT_END
};

class AddDrawingRefRequest2 : public TRemotable {
    QCZ_TYPE(AddDrawingRefRequest)
    QCZ_MEMBER(QString, Filename)
    QCZ_MEMBER(QString, GuidFileName)
    QCZ_MEMBER(QString, Mime)
    QCZ_MEMBER(int32_t, SubIndex)
    QCZ_MEMBER(int32_t, SystemEnEvGroup)
    QCZ_MEMBER(int32_t, SystemFasTVerbArt)
    QCZ_MEMBER(int32_t, SystemFasTVerbNr)
    QCZ_MEMBER(int32_t, SystemGllVar)
    QCZ_MEMBER(double, SystemMaterialGroup)
    QCZ_MEMBER(int32_t, SystemSubSystem)
    QCZ_MEMBER(int32_t, SystemVariableIndex)
    QCZ_MEMBER(int32_t, SystemVariableValueIndex)
    QCZ_VISIT_BEGIN(TRemotable)
    v.Text("Filename", FFilename, FFilename_Specified);
    v.Text("GuidFileName", FGuidFileName, FGuidFileName_Specified);
    v.Text("Mime", FMime, FMime_Specified);
    v.Int("SubIndex", FSubIndex, FSubIndex_Specified);
    v.Int("SystemEnEvGroup", FSystemEnEvGroup, FSystemEnEvGroup_Specified);
    v.Int("SystemFasTVerbArt", FSystemFasTVerbArt, FSystemFasTVerbArt_Specified);
    v.Int("SystemFasTVerbNr", FSystemFasTVerbNr, FSystemFasTVerbNr_Specified);
    v.Int("SystemGllVar", FSystemGllVar, FSystemGllVar_Specified);
    v.Double("SystemMaterialGroup", FSystemMaterialGroup, FSystemMaterialGroup_Specified);
    v.Int("SystemSubSystem", FSystemSubSystem, FSystemSubSystem_Specified);
    v.Int("SystemVariableIndex", FSystemVariableIndex, FSystemVariableIndex_Specified);
    v.Int("SystemVariableValueIndex", FSystemVariableValueIndex,
          FSystemVariableValueIndex_Specified);
    QCZ_VISIT_END
};

class AddDrawingRequest2 : public AddDrawingRefRequest2 {
    QCZ_TYPE(AddDrawingRequest)
    QCZ_MEMBER(QByteArray, Data)
    QCZ_VISIT_BEGIN(AddDrawingRefRequest2)
    v.Bytes("Data", FData, FData_Specified);
    QCZ_VISIT_END
};

// Owns its version object.
class QCZResponse2 : public TRemotable {
    QCZ_TYPE(QCZResponse)
    QCZ_MEMBER(QString, ErrorMessage)
    QCZ_MEMBER(bool, Success)
public:
    QCZVersion2* Version() const { return FVersion.get(); }
    void SetVersion(std::unique_ptr<QCZVersion2> value) {
        FVersion = std::move(value);
        FVersion_Specified = true;
    }
    bool Version_Specified() const { return FVersion_Specified; }
    void VisitMembers(TQczMemberVisitor& v) override {
        v.Text("ErrorMessage", FErrorMessage, FErrorMessage_Specified);
        v.Bool("Success", FSuccess, FSuccess_Specified);
        v.Version("Version", FVersion, FVersion_Specified);
    }

private:
    std::unique_ptr<QCZVersion2> FVersion;
    bool FVersion_Specified = false;
};

class DoesSupplierSupportQCZResponse2 : public QCZResponse2 {
    QCZ_TYPE(DoesSupplierSupportQCZResponse)
    QCZ_MEMBER(bool, SupplierSupportsQcz)
    QCZ_VISIT_BEGIN(QCZResponse2)
    v.Bool("SupplierSupportsQcz", FSupplierSupportsQcz, FSupplierSupportsQcz_Specified);
    QCZ_VISIT_END
};

class GetZipSizeResponse2 : public QCZResponse2 {
    QCZ_TYPE(GetZipSizeResponse)
    QCZ_MEMBER(int64_t, Size)
    QCZ_VISIT_BEGIN(QCZResponse2)
    v.Int64("Size", FSize, FSize_Specified);
    QCZ_VISIT_END
};

class GetDrawingRefCountResponse2 : public QCZResponse2 {
    QCZ_TYPE(GetDrawingRefCountResponse)
    QCZ_MEMBER(int32_t, RefCount)
    QCZ_VISIT_BEGIN(QCZResponse2)
    v.Int("RefCount", FRefCount, FRefCount_Specified);
    QCZ_VISIT_END
};

class GetDrawingGuidResponse2 : public QCZResponse2 {
    QCZ_TYPE(GetDrawingGuidResponse)
    QCZ_MEMBER(QString, FileGuid)
    QCZ_VISIT_BEGIN(QCZResponse2)
    v.Text("FileGuid", FFileGuid, FFileGuid_Specified);
    QCZ_VISIT_END
};

class GetDrawingForGuidResponse2 : public QCZResponse2 {
    QCZ_TYPE(GetDrawingForGuidResponse)
    QCZ_MEMBER(QByteArray, DrawingStream)
    QCZ_VISIT_BEGIN(QCZResponse2)
    v.Bytes("DrawingStream", FDrawingStream, FDrawingStream_Specified);
    QCZ_VISIT_END
};

class GetDrawingResponse2 : public QCZResponse2 {
    QCZ_TYPE(GetDrawingResponse)
    QCZ_MEMBER(QByteArray, DrawingStream)
    QCZ_VISIT_BEGIN(QCZResponse2)
    v.Bytes("DrawingStream", FDrawingStream, FDrawingStream_Specified);
    QCZ_VISIT_END
};

class GetEntryTimestampResponse2 : public QCZResponse2 {
    QCZ_TYPE(GetEntryTimestampResponse)
    QCZ_MEMBER(int64_t, TimeStamp)
    QCZ_VISIT_BEGIN(QCZResponse2)
    v.Int64("TimeStamp", FTimeStamp, FTimeStamp_Specified);
    QCZ_VISIT_END
};

// Owns the entries of its list.
class GetEntryListResponse2 : public QCZResponse2 {
    QCZ_TYPE(GetEntryListResponse)
    QCZ_MEMBER(TQczEntryList, ResultList)
    QCZ_VISIT_BEGIN(QCZResponse2)
    v.EntryList("ResultList", FResultList, FResultList_Specified);
    QCZ_VISIT_END
};

// Requests and answers without members of their own.
#define QCZ_PLAIN(Name, Short, Base) \
    class Name : public Base {       \
        QCZ_TYPE(Short)              \
    };
QCZ_PLAIN(DoesSupplierSupportQCZRequest2, DoesSupplierSupportQCZRequest, QCZZipRequest2)
QCZ_PLAIN(GetZipSizeRequest2, GetZipSizeRequest, QCZZipRequest2)
QCZ_PLAIN(GetEntryTimestampRequest2, GetEntryTimestampRequest, QCZZipRequest2)
QCZ_PLAIN(GetEntryListRequest2, GetEntryListRequest, QCZZipRequest2)
QCZ_PLAIN(GetDrawingRefCountRequest2, GetDrawingRefCountRequest, QCZZipEntryRequest2)
QCZ_PLAIN(GetDrawingForGuidRequest2, GetDrawingForGuidRequest, QCZZipEntryRequest2)
QCZ_PLAIN(GetDrawingRequest2, GetDrawingRequest, QCZZipEntryRequest2)
QCZ_PLAIN(GetDrawingGuidRequest2, GetDrawingGuidRequest, QCZZipEntryRequest2)
QCZ_PLAIN(RemoveDrawingRequest2, RemoveDrawingRequest, QCZZipEntryRequest2)
QCZ_PLAIN(RemoveDrawingResponse2, RemoveDrawingResponse, QCZResponse2)
QCZ_PLAIN(UpdateDrawingResponse2, UpdateDrawingResponse, QCZResponse2)
QCZ_PLAIN(AddDrawingRefResponse2, AddDrawingRefResponse, QCZResponse2)
QCZ_PLAIN(UpdateSRDrawingArchiveResponse2, UpdateSRDrawingArchiveResponse, QCZResponse2)
QCZ_PLAIN(AddDrawingResponse2, AddDrawingResponse, QCZResponse2)

// The classes under their registered names.
#define QCZ_ALIAS(Short) \
    class Short : public Short##2 {};
QCZ_ALIAS(QCZVersion)
QCZ_ALIAS(QCZVersionRequest)
QCZ_ALIAS(QCZZipRequest)
QCZ_ALIAS(QCZZipEntryRequest)
QCZ_ALIAS(UpdateDrawingRequest)
QCZ_ALIAS(UpdateSRDrawingArchiveRequest)
QCZ_ALIAS(AddDrawingRefRequest)
QCZ_ALIAS(AddDrawingRequest)
QCZ_ALIAS(QCZResponse)
QCZ_ALIAS(DoesSupplierSupportQCZResponse)
QCZ_ALIAS(GetZipSizeResponse)
QCZ_ALIAS(GetDrawingRefCountResponse)
QCZ_ALIAS(GetDrawingGuidResponse)
QCZ_ALIAS(GetDrawingForGuidResponse)
QCZ_ALIAS(GetDrawingResponse)
QCZ_ALIAS(GetEntryTimestampResponse)
QCZ_ALIAS(GetEntryListResponse)
QCZ_ALIAS(DoesSupplierSupportQCZRequest)
QCZ_ALIAS(GetZipSizeRequest)
QCZ_ALIAS(GetEntryTimestampRequest)
QCZ_ALIAS(GetEntryListRequest)
QCZ_ALIAS(GetDrawingRefCountRequest)
QCZ_ALIAS(GetDrawingForGuidRequest)
QCZ_ALIAS(GetDrawingRequest)
QCZ_ALIAS(GetDrawingGuidRequest)
QCZ_ALIAS(RemoveDrawingRequest)
QCZ_ALIAS(RemoveDrawingResponse)
QCZ_ALIAS(UpdateDrawingResponse)
QCZ_ALIAS(AddDrawingRefResponse)
QCZ_ALIAS(UpdateSRDrawingArchiveResponse)
QCZ_ALIAS(AddDrawingResponse)

#undef QCZ_ALIAS
#undef QCZ_PLAIN
#undef QCZ_VISIT_END
#undef QCZ_VISIT_BEGIN
#undef QCZ_TYPE
#undef QCZ_MEMBER

// One operation of the service: its number, name, request and answer types.
struct TQczOperation {
    int Number;
    const char* Name;
    const char* RequestType;
    const char* ResponseType;
};
// The fourteen operations in the interface's order.
extern const TQczOperation kQczOperations[14];

class IQCZService {
public:
    virtual ~IQCZService() = default;
    virtual void SetRepoBasePath(const QString& aPath) = 0;
    virtual std::unique_ptr<GetZipSizeResponse2> GetZipSize(const GetZipSizeRequest2& request) = 0;
    virtual std::unique_ptr<AddDrawingResponse2> AddDrawing(const AddDrawingRequest2& request) = 0;
    virtual std::unique_ptr<AddDrawingRefResponse2> AddDrawingRef(
        const AddDrawingRefRequest2& request) = 0;
    virtual std::unique_ptr<RemoveDrawingResponse2> RemoveDrawing(
        const RemoveDrawingRequest2& request) = 0;
    virtual std::unique_ptr<GetDrawingResponse2> GetDrawing(const GetDrawingRequest2& request) = 0;
    virtual std::unique_ptr<GetDrawingGuidResponse2> GetDrawingGuid(
        const GetDrawingGuidRequest2& request) = 0;
    virtual std::unique_ptr<GetDrawingRefCountResponse2> GetDrawingRefCountForGuid(
        const GetDrawingRefCountRequest2& request) = 0;
    virtual std::unique_ptr<GetDrawingForGuidResponse2> GetDrawingForGuid(
        const GetDrawingForGuidRequest2& request) = 0;
    virtual std::unique_ptr<GetEntryTimestampResponse2> GetEntryTimestamp(
        const GetEntryTimestampRequest2& request) = 0;
    virtual std::unique_ptr<GetEntryListResponse2> GetEntryList(
        const GetEntryListRequest2& request) = 0;
    virtual std::unique_ptr<UpdateDrawingResponse2> UpdateDrawing(
        const UpdateDrawingRequest2& request) = 0;
    virtual std::unique_ptr<DoesSupplierSupportQCZResponse2> DoesSupplierSupportQCZ(
        const DoesSupplierSupportQCZRequest2& request) = 0;
    virtual std::unique_ptr<UpdateSRDrawingArchiveResponse2> UpdateSRDrawingArchive(
        const UpdateSRDrawingArchiveRequest2& request) = 0;
};
using IQCZServicePtr = std::shared_ptr<IQCZService>;

// The SOAP action of an operation: the service namespace, "IQCZService/" and its name.
QString QczSoapAction(const QString& serviceNamespace, const char* operation);
// The request envelope of an operation: UTF-8 bytes.
QByteArray QczBuildRequest(const TQczServiceSettings& settings, const char* operation,
                           const char* parameterName, TRemotable* request,
                           const QString* textParameter = nullptr);
// Reads the answer envelope of an operation into the response object. Raises
// ERemotableException for a SOAP fault and EQczServiceError for a bad answer.
void QczParseResponse(const TQczServiceSettings& settings, const char* operation,
                      const QByteArray& answer, TRemotable* response);

// The SOAP client of the service over HTTPS with the server's certificate checked. Its calls
// are serialised; each has the connect and total time-outs of the settings it was made with.
// The SOAP 1.1 address of a port of a service in a WSDL document. EQczServiceError when the
// text is not well-formed XML, has a document type, is no WSDL document, or lacks the service,
// the port or its address.
QString QczServiceAddressFromDescription(const QByteArray& description, const QString& service,
                                         const QString& port);

class TQczSoapClient : public IQCZService {
public:
    explicit TQczSoapClient(TQczServiceSettings settings = QczServiceSettings());
    ~TQczSoapClient() override;
    TQczSoapClient(const TQczSoapClient&) = delete;
    TQczSoapClient& operator=(const TQczSoapClient&) = delete;

    const TQczServiceSettings& Settings() const { return fSettings; }
    void SetAddress(const QString& address) { fSettings.Endpoint = address; }
    // The first call reads the service description at location (HTTPS, as the calls) and
    // takes the SOAP address of the port of the service from it, on whatever host, which must
    // be a secure address: the calls carry the local archive's path.
    // Errors: ESOAPHTTPException when it cannot be fetched, EQczServiceError when it cannot
    // be read, lacks the service, port or address, or names a plain address.
    void SetWSDLLocation(const QString& location, const QString& service, const QString& port);
    const QString& WSDLLocation() const { return fWsdlLocation; }

    void SetRepoBasePath(const QString& aPath) override;
    std::unique_ptr<GetZipSizeResponse2> GetZipSize(const GetZipSizeRequest2& request) override;
    std::unique_ptr<AddDrawingResponse2> AddDrawing(const AddDrawingRequest2& request) override;
    std::unique_ptr<AddDrawingRefResponse2> AddDrawingRef(
        const AddDrawingRefRequest2& request) override;
    std::unique_ptr<RemoveDrawingResponse2> RemoveDrawing(
        const RemoveDrawingRequest2& request) override;
    std::unique_ptr<GetDrawingResponse2> GetDrawing(const GetDrawingRequest2& request) override;
    std::unique_ptr<GetDrawingGuidResponse2> GetDrawingGuid(
        const GetDrawingGuidRequest2& request) override;
    std::unique_ptr<GetDrawingRefCountResponse2> GetDrawingRefCountForGuid(
        const GetDrawingRefCountRequest2& request) override;
    std::unique_ptr<GetDrawingForGuidResponse2> GetDrawingForGuid(
        const GetDrawingForGuidRequest2& request) override;
    std::unique_ptr<GetEntryTimestampResponse2> GetEntryTimestamp(
        const GetEntryTimestampRequest2& request) override;
    std::unique_ptr<GetEntryListResponse2> GetEntryList(
        const GetEntryListRequest2& request) override;
    std::unique_ptr<UpdateDrawingResponse2> UpdateDrawing(
        const UpdateDrawingRequest2& request) override;
    std::unique_ptr<DoesSupplierSupportQCZResponse2> DoesSupplierSupportQCZ(
        const DoesSupplierSupportQCZRequest2& request) override;
    std::unique_ptr<UpdateSRDrawingArchiveResponse2> UpdateSRDrawingArchive(
        const UpdateSRDrawingArchiveRequest2& request) override;

private:
    template <class Response>
    std::unique_ptr<Response> Call(const char* operation, const TRemotable& request);
    QByteArray Post(const char* operation, const QByteArray& body);
    // One exchange with url: a POST of body, or a GET without one. The connection's lock is
    // held.
    QByteArray Exchange(const char* operation, const QByteArray& url, const QByteArray* body);
    void ReadDescription();

    TQczServiceSettings fSettings;
    QString fWsdlLocation, fWsdlService, fWsdlPort;
    struct TConnection;
    std::unique_ptr<TConnection> fConnection;
};

// The client of the service at Addr, or, when it is empty, at the endpoint of the client's
// settings. With UseWSDL the address is that of the service description (the endpoint with
// "?singleWsdl" when Addr is empty), read on the first call for the address of port
// "baseHttp_IQCZService" of service "QCZService".
IQCZServicePtr GetIQCZService(bool UseWSDL = false, const QString& Addr = QString(),
                              std::shared_ptr<TQczSoapClient> client = nullptr);
