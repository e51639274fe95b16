#!/usr/bin/env python3
"""The CAD-archive service's read operations on spyne, a document/literal SOAP 1.1 stack.

Serves HTTPS on 127.0.0.1 (port printed on the first line of stdout) the same small drawing
service as qcz_peer.py, so that the client's envelopes meet a server that reads them by its
own schema of the data classes, and its own service description ("?wsdl"). Ends when its
stdin closes.
"""
import argparse
import base64
import ssl
import sys
import threading
from wsgiref.simple_server import WSGIRequestHandler, make_server

from spyne import (Application, Array, Boolean, ByteArray, ComplexModel, Double, Integer32,
                   Integer64, ServiceBase, Unicode, rpc)
from spyne.protocol.soap import Soap11
from spyne.server.wsgi import WsgiApplication

G1, G2, G3 = "1" * 32, "2" * 32, "3" * 32
DRAWINGS = {G1: b"service drawing one", G2: b"service drawing two", G3: b"service copy of local"}
STORE = [("SRV1", -1, G1), ("SRV1B", -1, G1), ("SRV2", 1, G2), ("LOCAL1", -1, G3)]


def build(service_ns, dc_ns):
    class QCZVersion(ComplexModel):
        __namespace__ = dc_ns
        _type_info = [("Major", Integer32), ("Minor", Integer32)]

    zip_members = [("Version", QCZVersion), ("Filename", Unicode), ("Mime", Unicode),
                   ("StammFileType", Integer32)]
    entry_members = zip_members + [
        ("GuidFileName", Unicode), ("SubIndex", Integer32), ("SystemEnEvGroup", Integer32),
        ("SystemFasTVerbArt", Integer32), ("SystemFasTVerbNr", Integer32),
        ("SystemGllVar", Integer32), ("SystemMaterialGroup", Double),
        ("SystemSubSystem", Integer32), ("SystemVariableIndex", Integer32),
        ("SystemVariableValueIndex", Integer32)]
    response_members = [("ErrorMessage", Unicode), ("Success", Boolean), ("Version", QCZVersion)]

    def model(name, members):
        return type(name, (ComplexModel,), {"__namespace__": dc_ns, "_type_info": members})

    QCZZipRequest = model("QCZZipRequest", zip_members)
    QCZZipEntryRequest = model("QCZZipEntryRequest", entry_members)
    Supplier = model("DoesSupplierSupportQCZResponse",
                     response_members + [("SupplierSupportsQcz", Boolean)])
    Size = model("GetZipSizeResponse", response_members + [("Size", Integer64)])
    Stamp = model("GetEntryTimestampResponse", response_members + [("TimeStamp", Integer64)])
    List = model("GetEntryListResponse",
                 response_members + [("ResultList", Array(QCZZipEntryRequest))])
    Guid = model("GetDrawingGuidResponse", response_members + [("FileGuid", Unicode)])
    Drawing = model("GetDrawingResponse", response_members + [("DrawingStream", ByteArray)])
    ForGuid = model("GetDrawingForGuidResponse",
                    response_members + [("DrawingStream", ByteArray)])
    Count = model("GetDrawingRefCountResponse", response_members + [("RefCount", Integer32)])

    def number(request):
        return base64.b64decode(request.Mime or "").decode("latin-1")

    def found(request):
        sub = -1 if request.SubIndex is None else request.SubIndex
        return [e for e in STORE if e[0] == number(request) and e[1] == sub]

    def ok(cls, **values):
        return cls(Success=True, **values)

    def op(request_type, response_type, name):
        return rpc(request_type, _returns=response_type, _in_variable_names={"request": "request"},
                   _out_variable_name=name + "Result", _operation_name=name)

    class QCZService(ServiceBase):
        @op(QCZZipRequest, Supplier, "DoesSupplierSupportQCZ")
        def DoesSupplierSupportQCZ(ctx, request):
            return ok(Supplier, SupplierSupportsQcz=number(request) == "KRV")

        @op(QCZZipRequest, Size, "GetZipSize")
        def GetZipSize(ctx, request):
            return ok(Size, Size=123456)

        @op(QCZZipRequest, Stamp, "GetEntryTimestamp")
        def GetEntryTimestamp(ctx, request):
            return ok(Stamp, TimeStamp=4711)

        @op(QCZZipRequest, List, "GetEntryList")
        def GetEntryList(ctx, request):
            items = [QCZZipEntryRequest(Mime=base64.b64encode(n.encode("latin-1")).decode(),
                                        GuidFileName=g, SubIndex=s) for n, s, g in STORE]
            return ok(List, ResultList=items)

        @op(QCZZipEntryRequest, Guid, "GetDrawingGuid")
        def GetDrawingGuid(ctx, request):
            f = found(request)
            return ok(Guid, FileGuid=f[0][2] if f else "")

        @op(QCZZipEntryRequest, Drawing, "GetDrawing")
        def GetDrawing(ctx, request):
            f = found(request)
            return ok(Drawing, DrawingStream=[DRAWINGS[f[0][2]]] if f else None)

        @op(QCZZipEntryRequest, ForGuid, "GetDrawingForGuid")
        def GetDrawingForGuid(ctx, request):
            data = DRAWINGS.get(request.GuidFileName or "")
            return ok(ForGuid, DrawingStream=[data] if data else None)

        @op(QCZZipEntryRequest, Count, "GetDrawingRefCountForGuid")
        def GetDrawingRefCountForGuid(ctx, request):
            return ok(Count, RefCount=sum(1 for e in STORE if e[2] == request.GuidFileName))

    # Spyne names the description's service after the service class and its port after the
    # application: the service "QCZService" with the port "baseHttp_IQCZService".
    return Application([QCZService], tns=service_ns, name="baseHttp_IQCZService",
                       in_protocol=Soap11(validator="soft"), out_protocol=Soap11())


class QuietHandler(WSGIRequestHandler):
    def log_message(self, *args):
        pass


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--cert", required=True)
    p.add_argument("--key", required=True)
    p.add_argument("--log", required=True)
    p.add_argument("--service-ns", required=True)
    p.add_argument("--dc-ns", required=True)
    a = p.parse_args()
    app = WsgiApplication(build(a.service_ns, a.dc_ns))
    server = make_server("127.0.0.1", 0, app, handler_class=QuietHandler)
    # The description ("?wsdl") gives the secure address the peer serves on.
    app.doc.wsdl11.build_interface_document(
        "https://127.0.0.1:%d/Kestrune.QCZ.IISHost/QCZService.svc" % server.server_address[1])
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(a.cert, a.key)
    server.socket = ctx.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    threading.Thread(target=lambda: (sys.stdin.read(), server.shutdown()), daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
