// The CAD-archive web-service client: its envelopes, its answers, and the service-mode
// archive against loopback peers (a standard-library Python server and a spyne one) that
// serve HTTPS on 127.0.0.1 with a certificate made for the test.

#include "cad/files/QCZServiceStub.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <thread>

#include "cad/files/QuorCadZip.Resource.QczService.h"
#include "cad/files/QuorCadZip.h"
#include "foundation/PATHES.h"
#include "platform/win/test_TempDir.h"
#include "testsupport/RequireTool.h"
#include "testsupport/TestPaths.h"

namespace {

// The namespaces reach the peer processes as arguments, so client and peer agree on them by
// construction. The two GUIDs below are not passed on: the peers must answer with these same
// values, 32 characters without dashes, for their shared drawings.
const QString kServiceNs = QStringLiteral("http://karvell.test/qcz/");
const QString kDataNs = QStringLiteral("http://schemas.datacontract.org/2004/07/Kestrune.QCZ.MC");
const QString kG1 = QString(32, u'1');
const QString kG2 = QString(32, u'2');

// Endpoint and CaFile stay unset here. Tests that call a peer must fill in both, and
// OnlySecureAddressesAreCalled relies on the address being absent.
TQczServiceSettings TestSettings() {
    TQczServiceSettings s;
    s.ServiceNamespace = kServiceNs;
    s.DataContractNamespace = kDataNs;
    return s;
}

// Rewinds first, so the result does not depend on where the stream was left. A null stream becomes
// the text "<null>", which makes a comparison fail with a readable message where reading it would
// crash.
QByteArray Bytes(const std::unique_ptr<TStream>& s) {
    if (!s) return QByteArray("<null>");
    s->SetPosition(0);
    return s->ReadAll();
}

// Wraps a result fragment in the answer envelope for one operation. The prefixes a and i are bound
// on the Result element, so fragments must write members as a:Name and may use i:nil. An empty
// fragment gives an answer whose Result has no members.
QByteArray Answer(const QByteArray& op, const QByteArray& result) {
    return "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><" + op +
           "Response xmlns=\"" + kServiceNs.toUtf8() + "\"><" + op + "Result xmlns:a=\"" +
           kDataNs.toUtf8() + "\" xmlns:i=\"http://www.w3.org/2001/XMLSchema-instance\">" + result +
           "</" + op + "Result></" + op + "Response></s:Body></s:Envelope>";
}

TEST(QczEnvelopes, RequestsCarryTheSetMembersInWireOrder) {
    GetDrawingRequest2 r;
    r.SetSubIndex(3);  // set before the members it follows on the wire
    r.SetFilename(QStringLiteral("C:\\Daten\\A & B.QCZ"));
    r.SetMime(QStringLiteral("U1JWMQ=="));
    r.SetStammFileType(7);
    r.SetGuidFileName(kG1);
    // Widening the float 1.1 to double gives 1.10000002384..., so the text expected below shows
    // that the value is written with the digits of a double and not shortened to 1.1.
    r.SetSystemMaterialGroup(double(1.1f));
    const QString xml =
        QString::fromUtf8(QczBuildRequest(TestSettings(), "GetDrawing", "request", &r));
    const QStringList order{"<Filename>C:\\Daten\\A &amp; B.QCZ</Filename>",
                            "<Mime>",
                            "<StammFileType>7<",
                            "<GuidFileName>",
                            "<SubIndex>3<",
                            "<SystemMaterialGroup>1.100000023841858<"};
    // Each search starts where the previous part was found, so a part that exists only earlier in
    // the text is not found. indexOf then gives -1, which is not above at - 1: with at = 40 the
    // check is -1 > 39 and fails.
    qsizetype at = 0;
    for (const QString& part : order) {
        const qsizetype next = xml.indexOf(part, at);
        EXPECT_GT(next, at - 1) << part.toStdString() << " in " << xml.toStdString();
        at = next;
    }
    EXPECT_TRUE(xml.contains(QStringLiteral("<GetDrawing xmlns=\"") + kServiceNs + u'"'));
    EXPECT_TRUE(xml.contains(QStringLiteral("<request xmlns=\"") + kDataNs + u'"'));
    // Members that were not set must be missing from the envelope altogether, not sent as empty or
    // nil elements.
    for (const char* unset : {"Version", "SystemEnEvGroup", "SystemVariableIndex", "Weather"})
        EXPECT_FALSE(xml.contains(QLatin1String(unset))) << unset;
    EXPECT_EQ(QczSoapAction(kServiceNs, "GetDrawing"), kServiceNs + "IQCZService/GetDrawing");
    EXPECT_STREQ(GetDrawingRequest().XmlTypeName(), "GetDrawingRequest");
    // An entry's Number equals its index in the table, so entries must not be reordered. Entry 7
    // shows why the request type has a column of its own: it cannot be formed from the operation's
    // name.
    EXPECT_EQ(kQczOperations[12].Number, 12);
    EXPECT_STREQ(kQczOperations[7].Name, "GetDrawingRefCountForGuid");
    EXPECT_STREQ(kQczOperations[7].RequestType, "GetDrawingRefCountRequest2");
}

TEST(QczEnvelopes, AnswersAreReadByNameAndBadOnesRefused) {
    const TQczServiceSettings s = TestSettings();
    // This answer mixes the tolerated forms: a nil member counts as not specified, an unknown
    // member is skipped, and "+2" reads as 2. A nil list element still takes its place in the
    // list, as an object with nothing specified, so the indexes of its neighbours hold.
    GetEntryListResponse2 list;
    QczParseResponse(s, "GetEntryList",
                     Answer("GetEntryList",
                            "<a:ErrorMessage i:nil=\"true\"/><a:Unknown>x</a:Unknown>"
                            "<a:Success>true</a:Success><a:ResultList><a:QCZZipEntryRequest>"
                            "<a:GuidFileName>" +
                                kG1.toUtf8() +
                                "</a:GuidFileName>"
                                "<a:SubIndex>+2</a:SubIndex><a:SystemMaterialGroup>1.5"
                                "</a:SystemMaterialGroup></a:QCZZipEntryRequest>"
                                "<a:QCZZipEntryRequest i:nil=\"true\"/></a:ResultList>"),
                     &list);
    EXPECT_TRUE(list.Success());
    EXPECT_FALSE(list.ErrorMessage_Specified());
    // ASSERT rather than EXPECT, because the lines below index into the list and would read past
    // its end if it were shorter.
    ASSERT_EQ(list.ResultList().size(), 2u);
    EXPECT_EQ(list.ResultList()[0]->GuidFileName(), kG1);
    EXPECT_EQ(list.ResultList()[0]->SubIndex(), 2);
    EXPECT_EQ(list.ResultList()[0]->SystemMaterialGroup(), 1.5);
    EXPECT_FALSE(list.ResultList()[1]->GuidFileName_Specified());

    // The Boolean may also be written as 1, and a line break inside base64 text is ignored: YWJj
    // decodes to "abc" and ZA== to "d", giving "abcd".
    GetDrawingResponse2 drawing;
    QczParseResponse(s, "GetDrawing",
                     Answer("GetDrawing",
                            "<a:Success>1</a:Success><a:DrawingStream>YWJj\r\nZA=="
                            "</a:DrawingStream>"),
                     &drawing);
    EXPECT_EQ(drawing.DrawingStream(), QByteArray("abcd"));

    // The limit applies to the array in the answer. The "large array" row below holds 20 base64
    // characters, which decode to 15 bytes and so exceed 10. The same limit would let the "abcd"
    // answer above through.
    TQczServiceSettings small = s;
    small.MaxByteArrayBytes = 10;
    struct TCase {
        const char* what;
        QByteArray answer;
        const TQczServiceSettings* settings;
    };
    // Apart from the first two rows, each answer is a complete envelope with a single defect, so a
    // refusal can be traced to that defect. In "no result" the replacement renames the start and
    // end tag alike and the XML stays well-formed. In "other operation" a valid answer to one call
    // is read as the answer to another.
    const TCase bad[] = {
        {"not XML", "<s:Envelope", &s},
        {"no envelope", "<Envelope/>", &s},
        {"no result", Answer("GetDrawing", "").replace("GetDrawingResult", "Other"), &s},
        {"other operation", Answer("GetZipSize", "<a:Success>true</a:Success>"), &s},
        {"repeated member",
         Answer("GetDrawing", "<a:Success>true</a:Success><a:Success>true</a:Success>"), &s},
        {"bad Boolean", Answer("GetDrawing", "<a:Success>yes</a:Success>"), &s},
        {"bad base64", Answer("GetDrawing", "<a:DrawingStream>*</a:DrawingStream>"), &s},
        {"large array",
         Answer("GetDrawing", "<a:DrawingStream>YWJjZGVmZ2hpamtsbW5v</a:DrawingStream>"), &small},
        {"document type",
         "<!DOCTYPE x [<!ENTITY a \"aaaa\">]>" +
             Answer("GetDrawing", "<a:Success>true</a:Success>"),
         &s},
    };
    for (const TCase& c : bad) {
        // A new response for each row, so that members read from one answer cannot influence the
        // next.
        GetDrawingResponse2 r;
        EXPECT_THROW(QczParseResponse(*c.settings, "GetDrawing", c.answer, &r), EQczServiceError)
            << c.what;
    }
    // Twenty nines lie beyond the range of a 64-bit integer, signed or unsigned. The value must be
    // refused rather than wrapped or cut to the largest size.
    GetZipSizeResponse2 size;
    EXPECT_THROW(
        QczParseResponse(s, "GetZipSize",
                         Answer("GetZipSize", "<a:Size>99999999999999999999</a:Size>"), &size),
        EQczServiceError);
    // A SOAP fault has an exception type of its own, separate from the EQczServiceError of
    // unreadable answers. The faultstring becomes the message, and the faultcode keeps its prefix
    // as written.
    try {
        QczParseResponse(s, "GetZipSize",
                         "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                         "<s:Body><s:Fault><faultcode>s:Server</faultcode><faultstring>down"
                         "</faultstring></s:Fault></s:Body></s:Envelope>",
                         &size);
        ADD_FAILURE() << "no fault raised";
    } catch (const ERemotableException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("down"));
        EXPECT_EQ(e.FaultCode(), QStringLiteral("s:Server"));
    }
}

TEST(QczEnvelopes, OnlySecureAddressesAreCalled) {
    GetZipSizeRequest2 r;
    TQczServiceSettings s = TestSettings();
    EXPECT_THROW(TQczSoapClient(s).GetZipSize(r), ESOAPHTTPException) << "no address";
    // Nothing needs to listen on this port. The number (1) in the message shows that the scheme
    // itself was turned down, whereas a failed connection would carry a different number.
    s.Endpoint = QStringLiteral("http://127.0.0.1:9/Kestrune.QCZ.IISHost/QCZService.svc");
    try {
        TQczSoapClient(s).GetZipSize(r);
        ADD_FAILURE() << "plain HTTP was used";
    } catch (const ESOAPHTTPException& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("(1)"))) << e.what();  // unsupported
    }
}

// The SOAP 1.1 address of the service's port, and descriptions that do not give one.
TEST(QczEnvelopes, TheServiceDescriptionGivesThePortsAddress) {
    // Binds the SOAP 1.1 and the SOAP 1.2 namespace in each description, so a row chooses between
    // them only by writing s:address or s12:address.
    const auto description = [](const QByteArray& service, const QByteArray& ports) {
        return "<w:definitions xmlns:w=\"http://schemas.xmlsoap.org/wsdl/\" "
               "xmlns:s=\"http://schemas.xmlsoap.org/wsdl/soap/\" "
               "xmlns:s12=\"http://schemas.xmlsoap.org/wsdl/soap12/\"><w:service name=\"" +
               service + "\">" + ports + "</w:service></w:definitions>";
    };
    // The spaces around the location are deliberate: the address must come back trimmed.
    const QByteArray port =
        "<w:port name=\"baseHttp_IQCZService\"><s:address location=\" https://h/x.svc \"/>"
        "</w:port>";
    EXPECT_EQ(QczServiceAddressFromDescription(description("QCZService", port),
                                               QStringLiteral("QCZService"),
                                               QStringLiteral("baseHttp_IQCZService")),
              QStringLiteral("https://h/x.svc"));
    struct Case {
        const char* what;
        QByteArray text;
        const char* told;
    };
    // Each row also names a piece of the expected message, so a refusal for the wrong reason fails
    // too. The cut at 60 bytes falls inside the start tag of the root element. The last row adds a
    // document type to an otherwise valid description, so the declaration alone must cause the
    // refusal.
    const Case bad[] = {
        {"another service", description("Other", port), "has no service \"QCZService\""},
        {"another port",
         description("QCZService",
                     "<w:port name=\"p\"><s:address location=\"https://h/\"/>"
                     "</w:port>"),
         "has no port \"baseHttp_IQCZService\""},
        {"SOAP 1.2 only",
         description("QCZService",
                     "<w:port name=\"baseHttp_IQCZService\"><s12:address "
                     "location=\"https://h/\"/></w:port>"),
         "no SOAP 1.1 address"},
        {"not WSDL", "<definitions/>", "is no WSDL document"},
        {"cut short", description("QCZService", port).left(60), "cannot be read: not well-formed"},
        {"document type", "<!DOCTYPE w [<!ENTITY e \"x\">]>" + description("QCZService", port),
         "a document type declaration"},
    };
    for (const Case& c : bad) {
        try {
            QczServiceAddressFromDescription(c.text, QStringLiteral("QCZService"),
                                             QStringLiteral("baseHttp_IQCZService"));
            ADD_FAILURE() << c.what;
        } catch (const EQczServiceError& e) {
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.told))) << c.what << ": " << e.what();
        }
    }
}

// Prefers the system's interpreter, because another python3 found first on the PATH, such as that
// of a virtual environment, may not see the system's spyne package. The result is empty when there
// is no python3 at all, which TPeer tests for.
QString SystemPython() {
    return QFileInfo::exists(QStringLiteral("/usr/bin/python3"))
               ? QStringLiteral("/usr/bin/python3")
               : QStandardPaths::findExecutable(QStringLiteral("python3"));
}

// A peer process on 127.0.0.1 with a certificate made for it; ends with the object.
class TPeer {
public:
    // Start-up problems do not throw. They are recorded in fMissing and the constructor returns
    // early, leaving the address empty, so callers must look at Missing() before they use Url() or
    // CaFile().
    TPeer(const QString& script, const QString& log) {
        const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
        const QString python = SystemPython();
        if (openssl.isEmpty() || python.isEmpty()) {
            fMissing = QStringLiteral("openssl or python3 missing");
            return;
        }
        fCert = fDir.File(QStringLiteral("cert.pem"));
        const QString key = fDir.File(QStringLiteral("key.pem"));
        QProcess req;
        req.start(openssl,
                  {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                   "-nodes", "-keyout", key, "-out", fCert, "-days", "2", "-subj", "/CN=127.0.0.1",
                   "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"});
        if (!req.waitForFinished(30000) || req.exitCode() != 0) {
            fMissing = QStringLiteral("openssl failed: ") + req.readAllStandardError();
            return;
        }
        // Only the peer's error output is passed through to the test's own. Its standard output
        // stays readable here, since the peer reports its port on it.
        fProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        fProcess.start(python, {TestData() + QStringLiteral("/") + script, "--cert", fCert, "--key",
                                key, "--log", log, "--service-ns", kServiceNs, "--dc-ns", kDataNs});
        // Waits for a whole line, because a first chunk may hold only part of the port number. The
        // loop also ends when 20 seconds pass without output or the peer exits. No line, or one
        // that is not a number, gives port 0 and is reported as a failed start.
        while (fProcess.waitForReadyRead(20000) && !fProcess.canReadLine()) {
        }
        const int port = fProcess.canReadLine() ? fProcess.readLine().trimmed().toInt() : 0;
        if (port <= 0) {
            fMissing = QStringLiteral("the peer did not start");
            return;
        }
        fUrl =
            QStringLiteral("https://127.0.0.1:%1%2").arg(port).arg(QLatin1String(kQczServicePath));
    }
    // Closing the peer's standard input is the request to stop. A peer that has not ended within 5
    // seconds is killed. The first check covers a constructor that returned before starting the
    // process.
    ~TPeer() {
        if (fProcess.state() == QProcess::NotRunning) return;
        fProcess.closeWriteChannel();
        if (!fProcess.waitForFinished(5000)) {
            fProcess.kill();
            fProcess.waitForFinished(5000);
        }
    }
    const QString& Missing() const { return fMissing; }
    const QString& Url() const { return fUrl; }
    const QString& CaFile() const { return fCert; }

private:
    // Declared before the process and so destroyed after it: the folder with certificate and key
    // exists as long as the peer may use it.
    TTestFolder fDir;
    QProcess fProcess;
    QString fMissing, fUrl, fCert;
};

class QczServiceTest : public ::testing::Test {
protected:
    // The peer has to run before the settings are made, because its port and certificate are known
    // only then. The temporary path, the service settings and the switch are shared by the whole
    // process, not held by the fixture, so TearDown must put back each of them.
    void SetUp() override {
        fLog = fDir.File(QStringLiteral("peer.log"));
        fPeer = std::make_unique<TPeer>(QStringLiteral("qcz_peer.py"), fLog);
        if (!fPeer->Missing().isEmpty()) MISSING_TOOL(fPeer->Missing().toStdString());
        SetPathLocTmp(fDir.File(QStringLiteral("loc")));
        TQczServiceSettings s = TestSettings();
        s.Endpoint = fPeer->Url();
        s.CaFile = fPeer->CaFile();
        SetQczServiceSettings(s);
        QczServiceSwitch = true;
    }
    // GoogleTest calls this even when SetUp stopped early, so nothing here may depend on the peer
    // having started.
    void TearDown() override {
        QczServiceSwitch = false;
        SetQczServiceSettings(TQczServiceSettings());
        SetPathLocTmp(QString());
    }

    // A local archive named after the peer's scenario, holding LOCAL1 and LOCAL2.
    QString LocalArchive(const QString& scenario) {
        // The file name carries the scenario: the client sends it as Filename, and the peer picks
        // its behaviour from it. The service is switched off while the entries are written, so
        // preparing the archive leaves no requests in the log. The switch is always on afterwards,
        // and a test that wants a purely local archive must turn it off again.
        const QString file = fDir.File(scenario + QStringLiteral(".QCZ"));
        QczServiceSwitch = false;
        tQuorCadZipFile local(1, file, true, nullptr);
        TMemoryStream a(QByteArray("local drawing one")), b(QByteArray("local drawing two"));
        local.AddEntry(TShortString("LOCAL1"), fLocalGuid, &a);
        local.AddEntry(TShortString("LOCAL2"), 2, tQuorCadZipFile::GenerateFileGuid(), &b);
        local.Close();
        QczServiceSwitch = true;
        return file;
    }
    // The requests the peer received, oldest first.
    QList<QJsonObject> Requests() const {
        // The log holds one JSON object per line and is read anew on each call, so the result
        // includes requests made since the last one. The final line break leaves an empty piece,
        // which is skipped.
        QList<QJsonObject> out;
        for (const QByteArray& line : ReadTestFile(fLog).split('\n'))
            if (!line.isEmpty()) out << QJsonDocument::fromJson(line).object();
        return out;
    }
    // Calls appear under the name of their operation, and fetched descriptions as "GET" with their
    // path, so counting one operation's name leaves the descriptions out.
    QStringList Operations() const {
        QStringList ops;
        for (const QJsonObject& r : Requests()) ops << r.value("op").toString();
        return ops;
    }

    // Declared before fPeer, so the peer ends before the folder holding its log is removed.
    TTestFolder fDir;
    QString fLog;
    std::unique_ptr<TPeer> fPeer;
    const QString fLocalGuid = tQuorCadZipFile::GenerateFileGuid();
};

// With its description the client calls the address the description gives the service's
// port, also on another host than the description's; descriptions that cannot be fetched or
// read, lack the service, or send the calls to a plain address are refused with the reason
// and nothing is called.
TEST_F(QczServiceTest, TheServiceIsReachedThroughItsDescription) {
    GetZipSizeRequest2 request;
    request.SetFilename(QStringLiteral("ok.QCZ"));
    // With no description address given, the client asks the configured endpoint for its
    // description by adding "?singleWsdl". Only then does it make the call, to the address it
    // found there.
    EXPECT_EQ(GetIQCZService(true)->GetZipSize(request)->Size(), 123456);
    const QString base = fPeer->Url().left(fPeer->Url().indexOf(QLatin1String(kQczServicePath)));
    EXPECT_EQ(GetIQCZService(true, base + "/descriptions/alias")->GetZipSize(request)->Size(),
              123456);
    // Each use must give exactly one description request followed by one call. Calls have no path
    // in the log, hence the trailing space in "GetZipSize ".
    QStringList seen;
    for (const QJsonObject& r : Requests())
        seen << r.value("op").toString() + u' ' + r.value("path").toString();
    EXPECT_EQ(seen, QStringList({"GET " + QLatin1String(kQczServicePath) + "?singleWsdl",
                                 "GetZipSize ", "GET /descriptions/alias", "GetZipSize "}));
    // A description served by one host for the service on another.
    EXPECT_EQ(GetIQCZService(true, base + "/descriptions/elsewhere")->GetZipSize(request)->Size(),
              123456);
    // The host of the last request tells whether the client followed the description. Had it kept
    // to the host it fetched the description from, this would start with 127.0.0.1.
    EXPECT_TRUE(Requests().last().value("host").toString().startsWith(QLatin1String("localhost:")))
        << Requests().last().value("host").toString().toStdString();

    struct Case {
        const char* path;
        const char* told;
    };
    const Case refused[] = {
        {"/descriptions/other-service", "has no service \"QCZService\""},
        {"/descriptions/broken", "cannot be read"},
        {"/descriptions/plain", "not a secure address"},
    };
    for (const Case& c : refused) {
        try {
            GetIQCZService(true, base + QLatin1String(c.path))->GetZipSize(request);
            ADD_FAILURE() << c.path;
        } catch (const EQczServiceError& e) {
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.told))) << c.path << ": " << e.what();
        }
    }
    // A description that cannot be fetched is a transport failure and raises ESOAPHTTPException.
    // The cases above were fetched but not accepted, and raise EQczServiceError.
    try {
        GetIQCZService(true, base + "/descriptions/none")->GetZipSize(request);
        ADD_FAILURE() << "a missing description";
    } catch (const ESOAPHTTPException& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("HTTP status 404"))) << e.what();
    }
    // The three are the calls that succeeded above: through the default description, through
    // "alias" and through "elsewhere".
    EXPECT_EQ(Operations().count("GetZipSize"), 3) << "no call after a refused description";
}

TEST_F(QczServiceTest, LocalFirstThenTheServiceAndWritesImportTheSharedEntries) {
    const QString file = LocalArchive(QStringLiteral("ok"));
    {
        tQuorCadZipFile qcz(1, file, true, nullptr);
        // These three questions can be answered from the local archive, so the log must still be
        // empty after them.
        EXPECT_EQ(Bytes(qcz.GetEntryStream(TShortString("LOCAL1"))), "local drawing one");
        EXPECT_EQ(qcz.GetEntryFileGuid(TShortString("LOCAL2"), 2).size(), 32);
        EXPECT_EQ(qcz.GetFileGuidRefCount(TShortString(), fLocalGuid), 1);
        EXPECT_TRUE(Operations().isEmpty()) << Operations().join(u',').toStdString();

        // SRV1 is not in the local archive, so the first read goes to the service and the second
        // must be served from what the first one kept.
        EXPECT_EQ(Bytes(qcz.GetEntryStream(TShortString("SRV1"))), "service drawing one");
        EXPECT_EQ(Bytes(qcz.GetEntryStream(TShortString("SRV1"))), "service drawing one");
        EXPECT_EQ(Operations(), QStringList{"GetDrawing"}) << "the second read is cached";
        EXPECT_EQ(qcz.GetEntryFileGuid(TShortString("SRV2"), 1), kG2);
        EXPECT_EQ(Bytes(qcz.GetEntryStreamForGuid(TShortString("SRV"), kG2)),
                  "service drawing two");
        EXPECT_EQ(qcz.GetFileGuidRefCount(TShortString("SRV"), kG1), 2);
        // Three questions about two suppliers make two requests. The negative answer for ABC is
        // obtained in the same way as the positive one for KRV.
        EXPECT_TRUE(qcz.DoesSupplierSupportQcz(TShortString("KRV")));
        EXPECT_TRUE(qcz.DoesSupplierSupportQcz(TShortString("KRV")));
        EXPECT_FALSE(qcz.DoesSupplierSupportQcz(TShortString("ABC")));
        EXPECT_EQ(Operations().count("DoesSupplierSupportQCZ"), 2) << "answers are kept";
        EXPECT_EQ(qcz.GetFileSize(TShortString("KRV")), 123456);
        EXPECT_EQ(qcz.GetFileGuidTimestamp(TShortString("KRV"), kG1), 4711);

        // Local and service entries merged, the local LOCAL1 kept and the service's dropped.
        const TIndexXmlDbEntryList entries = qcz.GetEntries(TShortString("KRV"));
        // An entry with a sub index has it in its key: LOCAL2 with 2 becomes LOCAL2_SI2. LOCAL1
        // appears once, and its GUID, checked next, shows that it is the local entry.
        QStringList keys;
        for (const TIndexXmlDbEntry& e : entries) keys << e.GetLookupKey();
        EXPECT_EQ(keys, QStringList({"LOCAL1", "LOCAL2_SI2", "SRV1", "SRV1B", "SRV2_SI1"}));
        EXPECT_EQ(entries[0].guidFileName, fLocalGuid);
        for (const TIndexXmlDbEntry& e : entries) EXPECT_EQ(e.system_weatherBarIndex, -1);

        // Updating a drawing only the service knows imports it with every entry of its
        // FileGUID, and answers false.
        TMemoryStream changed(QByteArray("changed drawing one"));
        // SRV1 and SRV1B share kG1. Changing the contents through SRV1 must therefore show under
        // SRV1B as well, although SRV1B was never written itself.
        EXPECT_FALSE(qcz.UpdateEntry(TShortString("SRV1"), -1, &changed));
        EXPECT_EQ(Bytes(qcz.GetEntryStream(TShortString("SRV1B"))), "changed drawing one");
        // A reference to a drawing only the service holds fetches it into the local archive.
        EXPECT_FALSE(qcz.AddEntryRef(TShortString("SRV2"), 1, kG2));
        qcz.Close();
    }
    // Checks every request of the test at once: each carries the full path of the archive and the
    // file type given to the constructor. The action is compared with its quotation marks, as it
    // stands in the header.
    for (const QJsonObject& r : Requests()) {
        const QJsonObject m = r.value("members").toObject();
        EXPECT_EQ(m.value("Filename").toString(), file) << r.value("op").toString().toStdString();
        EXPECT_EQ(m.value("StammFileType").toString(), "1");
        EXPECT_EQ(r.value("action").toString(),
                  '"' + kServiceNs + "IQCZService/" + r.value("op").toString() + '"');
    }
    // With the service off, whatever is found now must really be stored in the file. The five
    // entries are LOCAL1, LOCAL2 and the imported SRV1, SRV1B and SRV2, and the reference count of
    // 2 shows that the sharing of kG1 survived the import.
    QczServiceSwitch = false;
    tQuorCadZipFile local(1, file, true, nullptr);
    EXPECT_EQ(local.GetEntryFileGuid(TShortString("SRV1B"), -1), kG1);
    EXPECT_EQ(Bytes(local.GetEntryStream(TShortString("SRV1"))), "changed drawing one");
    EXPECT_EQ(local.GetFileGuidRefCount(TShortString(), kG1), 2);
    EXPECT_EQ(Bytes(local.GetEntryStream(TShortString("SRV2"), 1)), "service drawing two");
    EXPECT_EQ(local.GetEntries(TShortString()).size(), 5u);
}

TEST_F(QczServiceTest, FailuresOfTheServiceRaiseItsTexts) {
    tQuorCadZipFile qcz(1, LocalArchive(QStringLiteral("fail")), true, nullptr);
    // A newly generated GUID is not in the local archive, so the calls that use it have to ask the
    // service.
    const QString guid = tQuorCadZipFile::GenerateFileGuid();
    struct TCase {
        std::function<void()> call;
        const char* text;
    };
    const TCase cases[] = {
        {[&] { qcz.DoesSupplierSupportQcz(TShortString("KRV")); },
         "Error while calling DoesSupplierSupportQcz() at service: "},
        {[&] { qcz.GetFileSize(TShortString("KRV")); }, "Error while getting entry size: "},
        {[&] { qcz.GetEntries(TShortString("KRV")); }, "Error while getting drawing list: "},
        {[&] { qcz.GetFileGuidTimestamp(TShortString("KRV"), guid); },
         "Error while getting entry timestamp: "},
        {[&] { qcz.GetEntryStream(TShortString("X")); }, "Error while getting drawing: "},
        {[&] { qcz.GetEntryFileGuid(TShortString("X"), 1); }, "Error while getting drawing: "},
        {[&] { qcz.GetEntryStreamForGuid(TShortString("KRV"), guid); },
         "Error while getting drawing: "},
        {[&] { qcz.GetFileGuidRefCount(TShortString("KRV"), guid); },
         "Error while getting drawing ref count: "},
    };
    for (const TCase& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << "nothing raised for " << c.text;
        } catch (const EQczServiceError& e) {
            // Compares the whole message: the operation's own introduction followed directly by
            // the text the service sent.
            EXPECT_EQ(e.Message(), QLatin1String(c.text) + QStringLiteral("peer says no"));
        }
    }
    // What the local archive holds needs no service.
    EXPECT_EQ(Bytes(qcz.GetEntryStream(TShortString("LOCAL1"))), "local drawing one");
}

TEST_F(QczServiceTest, EmptyAnswersAndFaults) {
    {
        tQuorCadZipFile qcz(1, LocalArchive(QStringLiteral("empty")), true, nullptr);
        // An empty answer is not an error but means that there is no such drawing. The absence is
        // kept as well, so the second read makes no request, until Open discards it and the
        // service is asked again.
        EXPECT_EQ(qcz.GetEntryStream(TShortString("SRV1")), nullptr);
        EXPECT_EQ(qcz.GetEntryStream(TShortString("SRV1")), nullptr);
        EXPECT_EQ(Operations(), QStringList{"GetDrawing"}) << "the absence is remembered";
        EXPECT_TRUE(qcz.GetEntryFileGuid(TShortString("SRV1"), -1).isEmpty());
        EXPECT_EQ(qcz.GetEntries(TShortString("KRV")).size(), 2u);
        qcz.Open();
        EXPECT_EQ(qcz.GetEntryStream(TShortString("SRV1")), nullptr);
        EXPECT_EQ(Operations().count("GetDrawing"), 2) << "until the next Open";
    }
    tQuorCadZipFile qcz(1, LocalArchive(QStringLiteral("fault")), true, nullptr);
    try {
        qcz.GetEntryStream(TShortString("SRV1"));
        ADD_FAILURE() << "no fault";
    } catch (const ERemotableException& e) {
        // A fault keeps its own type and text. It does not get the "Error while ..." introduction
        // that answers reporting a failure receive.
        EXPECT_EQ(e.Message(), QStringLiteral("the service is down"));
    }
}

TEST_F(QczServiceTest, BadAndOversizedAnswersChangeNothingLocally) {
    TQczServiceSettings s = QczServiceSettings();
    // The limit is 64 KiB, which the answer in the "huge" scenario exceeds. In "badguid" the
    // refusal comes from the GUIDs in the answers.
    s.MaxByteArrayBytes = 64 * 1024;
    SetQczServiceSettings(s);
    for (const QString& scenario : {QStringLiteral("huge"), QStringLiteral("badguid")}) {
        const QString file = LocalArchive(scenario);
        // The file is compared byte by byte after Close, so neither a refused import nor the
        // closing itself may rewrite the archive.
        const QByteArray before = ReadTestFile(file);
        {
            tQuorCadZipFile qcz(1, file, true, nullptr);
            TMemoryStream changed(QByteArray("changed"));
            if (scenario == "huge") {
                EXPECT_THROW(qcz.GetEntryStream(TShortString("SRV1")), EQczServiceError);
                EXPECT_THROW(qcz.GetEntryStreamForGuid(TShortString("KRV"), kG1), EQczServiceError);
                EXPECT_THROW(qcz.AddEntryRef(TShortString("SRV1"), -1, kG1), EQczServiceError);
            } else {
                EXPECT_THROW(qcz.GetEntries(TShortString("KRV")), EQczServiceError);
                EXPECT_THROW(qcz.GetEntryFileGuid(TShortString("SRV1"), -1), EQczServiceError);
                EXPECT_THROW(qcz.UpdateEntry(TShortString("SRV1"), -1, &changed), EQczServiceError);
            }
            qcz.Close();
        }
        EXPECT_EQ(ReadTestFile(file), before) << scenario.toStdString();
    }
}

TEST_F(QczServiceTest, CertificateIsCheckedAndTimeOutsHold) {
    const QString file = LocalArchive(QStringLiteral("slow"));
    TQczServiceSettings s = QczServiceSettings();
    {
        // Uses the client directly, with the CA file removed. The peer's self-signed certificate
        // then has nothing to vouch for it, and the call must fail for that reason and not for
        // another.
        TQczServiceSettings noCa = s;
        noCa.CaFile.clear();
        TQczSoapClient client(noCa);
        GetZipSizeRequest2 r;
        r.SetFilename(file);
        try {
            client.GetZipSize(r);
            ADD_FAILURE() << "a server with an unknown certificate was trusted";
        } catch (const ESOAPHTTPException& e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("certificate"), Qt::CaseInsensitive))
                << e.Message().toStdString();
        }
    }
    // A time-out of 700 ms lies far below the peer's delay of 8 s. The limit of 7 s checked at the
    // end leaves room for a busy machine, yet cannot be met by waiting for the answer.
    s.TimeoutMs = 700;
    SetQczServiceSettings(s);
    tQuorCadZipFile qcz(1, file, true, nullptr);
    QElapsedTimer timer;
    timer.start();
    QString failure;
    // The exception is caught inside the thread, because one that left the thread function would
    // end the process. The variables failure and local are each written by one thread and read
    // only after both joins, so they need no lock.
    std::thread slow([&] {
        try {
            qcz.GetEntryStream(TShortString("SRV1"));
        } catch (const ESOAPHTTPException& e) {
            failure = e.Message();
        }
    });
    // Another thread reads the archive while the service hangs; it waits for the time-out
    // at most, not for the service.
    QByteArray local;
    std::thread reader([&] { local = Bytes(qcz.GetEntryStream(TShortString("LOCAL1"))); });
    slow.join();
    reader.join();
    EXPECT_TRUE(failure.contains(QStringLiteral("(28)"))) << failure.toStdString();
    EXPECT_LT(timer.elapsed(), 7000) << "the peer answers after 8 s";
    EXPECT_EQ(local, "local drawing one");
}

TEST_F(QczServiceTest, DoorInfillFilesAskOnlyForReferenceCounts) {
    // For this file type the archive behaves as if the service knew nothing: no drawing, an empty
    // GUID, only the two local entries, no supplier support and size 0. The reference count is the
    // one question that still goes out.
    tQuorCadZipFile qcz(TQuorCadZipQCZServiceResource::kDoorInfillType,
                        LocalArchive(QStringLiteral("ok")), true, nullptr);
    EXPECT_EQ(qcz.GetEntryStream(TShortString("SRV1")), nullptr);
    EXPECT_TRUE(qcz.GetEntryFileGuid(TShortString("SRV1"), -1).isEmpty());
    EXPECT_EQ(qcz.GetEntries(TShortString("KRV")).size(), 2u);
    EXPECT_FALSE(qcz.DoesSupplierSupportQcz(TShortString("KRV")));
    EXPECT_EQ(qcz.GetFileSize(TShortString("KRV")), 0);
    EXPECT_TRUE(Operations().isEmpty());
    EXPECT_EQ(qcz.GetFileGuidRefCount(TShortString("KRV"), kG1), 2);
    EXPECT_EQ(Operations(), QStringList{"GetDrawingRefCountForGuid"});
}

TEST_F(QczServiceTest, EveryOperationRoundTrips) {
    // Calls the client without an archive in between. The file is never created: its name only
    // selects the peer's "ok" scenario.
    TQczSoapClient client(QczServiceSettings());
    const QString file = fDir.File(QStringLiteral("ok.QCZ"));
    auto fill = [&](auto& r) {
        r.SetFilename(file);
        r.SetMime(TIndexXmlDbEntry::GenerateMime(TShortString("SRV1")));
        r.SetStammFileType(1);
    };
    client.SetRepoBasePath(QStringLiteral("D:\\Repo"));
    AddDrawingRequest2 add;
    add.SetFilename(file);
    add.SetGuidFileName(kG1);
    add.SetData(QByteArray("bytes"));
    EXPECT_TRUE(client.AddDrawing(add)->Success());
    AddDrawingRefRequest2 ref;
    ref.SetFilename(file);
    EXPECT_TRUE(client.AddDrawingRef(ref)->Success());
    RemoveDrawingRequest2 remove;
    fill(remove);
    EXPECT_TRUE(client.RemoveDrawing(remove)->Success());
    UpdateDrawingRequest2 update;
    fill(update);
    update.SetnewContents(QByteArray("new"));
    EXPECT_TRUE(client.UpdateDrawing(update)->Success());
    UpdateSRDrawingArchiveRequest2 archive;
    archive.SetSupplierKey(QStringLiteral("KRV"));
    EXPECT_TRUE(client.UpdateSRDrawingArchive(archive)->Success());
    // The exact list shows that each method sent its own operation, once and in the order called.
    EXPECT_EQ(Operations(),
              QStringList({"SetRepoBasePath", "AddDrawing", "AddDrawingRef", "RemoveDrawing",
                           "UpdateDrawing", "UpdateSRDrawingArchive"}));
    // The peer refuses members outside the data-contract namespace.
    TQczServiceSettings other = QczServiceSettings();
    other.DataContractNamespace = QStringLiteral("urn:other");
    try {
        TQczSoapClient(other).RemoveDrawing(remove);
        ADD_FAILURE() << "the peer took a foreign namespace";
    } catch (const ERemotableException& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("peer check failed"))) << e.what();
    }
}

// The same client against a server of another SOAP stack.
TEST(QczSpynePeer, EnvelopesAreAcceptedByADocumentLiteralServer) {
    // Tries the import in a separate process before starting the peer, so a missing package is
    // reported as such and not as a peer that failed to start.
    QProcess probe;
    probe.start(SystemPython(), {"-c", "import spyne, lxml"});
    if (!probe.waitForFinished(30000) || probe.exitCode() != 0)
        MISSING_TOOL("python3-spyne is not installed");
    TTestFolder dir;
    TPeer peer(QStringLiteral("qcz_spyne_peer.py"), dir.File(QStringLiteral("spyne.log")));
    if (!peer.Missing().isEmpty()) MISSING_TOOL(peer.Missing().toStdString());
    // This test does not use the fixture. The settings go straight to the client, and the global
    // settings and the switch stay untouched.
    TQczServiceSettings s = TestSettings();
    s.Endpoint = peer.Url();
    s.CaFile = peer.CaFile();
    TQczSoapClient client(s);
    const QString file = dir.File(QStringLiteral("ok.QCZ"));
    auto bySupplier = [&](auto& r) {
        r.SetFilename(file);
        r.SetMime(TIndexXmlDbEntry::GenerateMime(TShortString("KRV")));
        r.SetStammFileType(1);
    };
    // GUID and system values are set explicitly although they are empty or 0, because members that
    // are never set are left out of the envelope.
    auto byEntry = [&](auto& r, const char* number, int sub) {
        r.SetFilename(file);
        r.SetMime(TIndexXmlDbEntry::GenerateMime(TShortString(number)));
        r.SetStammFileType(1);
        r.SetGuidFileName(QString());
        r.SetSubIndex(sub);
        r.SetSystemEnEvGroup(0);
        r.SetSystemMaterialGroup(0.0);
    };
    DoesSupplierSupportQCZRequest2 supplier;
    bySupplier(supplier);
    EXPECT_TRUE(client.DoesSupplierSupportQCZ(supplier)->SupplierSupportsQcz());
    GetZipSizeRequest2 size;
    bySupplier(size);
    EXPECT_EQ(client.GetZipSize(size)->Size(), 123456);
    // The description spyne writes leads to the same service.
    EXPECT_EQ(GetIQCZService(true, peer.Url() + QStringLiteral("?wsdl"),
                             std::make_shared<TQczSoapClient>(s))
                  ->GetZipSize(size)
                  ->Size(),
              123456);
    GetEntryTimestampRequest2 stamp;
    bySupplier(stamp);
    EXPECT_EQ(client.GetEntryTimestamp(stamp)->TimeStamp(), 4711);
    GetEntryListRequest2 list;
    bySupplier(list);
    const auto entries = client.GetEntryList(list);
    // Stops here if the size differs, since index 2 is read next. That entry is SRV2 with sub
    // index 1, the same one whose GUID is asked for by name below.
    ASSERT_EQ(entries->ResultList().size(), 4u);
    EXPECT_EQ(entries->ResultList()[2]->GuidFileName(), kG2);
    EXPECT_EQ(entries->ResultList()[2]->SubIndex(), 1);
    GetDrawingGuidRequest2 guid;
    byEntry(guid, "SRV2", 1);
    EXPECT_EQ(client.GetDrawingGuid(guid)->FileGuid(), kG2);
    GetDrawingRequest2 drawing;
    byEntry(drawing, "SRV1", -1);
    EXPECT_EQ(client.GetDrawing(drawing)->DrawingStream(), QByteArray("service drawing one"));
    GetDrawingForGuidRequest2 forGuid;
    bySupplier(forGuid);
    forGuid.SetGuidFileName(kG2);
    EXPECT_EQ(client.GetDrawingForGuid(forGuid)->DrawingStream(),
              QByteArray("service drawing two"));
    // Two entries of the list share kG1, which is the 2 expected here. Success is checked
    // separately, so that a refused request is not mistaken for a wrong count.
    GetDrawingRefCountRequest2 count;
    bySupplier(count);
    count.SetGuidFileName(kG1);
    const auto counted = client.GetDrawingRefCountForGuid(count);
    EXPECT_TRUE(counted->Success());
    EXPECT_EQ(counted->RefCount(), 2);
}

}  // namespace
