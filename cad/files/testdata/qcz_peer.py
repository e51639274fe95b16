#!/usr/bin/env python3
"""A loopback CAD-archive service for the client's tests, standard library only.

Serves HTTPS on 127.0.0.1 (port printed on the first line of stdout), checks every request
(SOAP action, namespaces, element order of the request type, no weather bar, no version) and
answers canned envelopes. The scenario is chosen by the archive's base name in "Filename":
  fail    Success false with an ErrorMessage
  fault   a SOAP fault
  empty   empty arrays, an empty list, no FileGUID
  huge    a drawing of 300,000 bytes
  badguid a FileGUID "../y"
  slow    answers after 8 seconds
  anything else: a small drawing service (see STORE).
GET serves service descriptions (see do_GET). Each request is logged as one JSON line to the
log file.
"""
import argparse
import base64
import json
import ntpath
import posixpath
import ssl
import sys
import threading
import time
import xml.etree.ElementTree as ET
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

ENV = "http://schemas.xmlsoap.org/soap/envelope/"
PATH = "/Kestrune.QCZ.IISHost/QCZService.svc"

ZIP = ["Version", "Filename", "Mime", "StammFileType"]
ENTRY = ZIP + ["GuidFileName", "SubIndex", "SystemEnEvGroup", "SystemFasTVerbArt",
               "SystemFasTVerbNr", "SystemGllVar", "SystemMaterialGroup", "SystemSubSystem",
               "SystemVariableIndex", "SystemVariableValueIndex"]
REF = ["Filename", "GuidFileName", "Mime", "SubIndex", "SystemEnEvGroup", "SystemFasTVerbArt",
       "SystemFasTVerbNr", "SystemGllVar", "SystemMaterialGroup", "SystemSubSystem",
       "SystemVariableIndex", "SystemVariableValueIndex"]
# Members of each operation's request in wire order.
REQUESTS = {
    "GetZipSize": ZIP, "GetEntryTimestamp": ZIP, "GetEntryList": ZIP,
    "DoesSupplierSupportQCZ": ZIP,
    "GetDrawing": ENTRY, "GetDrawingGuid": ENTRY, "GetDrawingRefCountForGuid": ENTRY,
    "GetDrawingForGuid": ENTRY, "RemoveDrawing": ENTRY,
    "UpdateDrawing": ENTRY + ["newContents"],
    "AddDrawingRef": REF, "AddDrawing": REF + ["Data"],
    "UpdateSRDrawingArchive": ["Version", "SupplierKey", "SupplierSourceStammdir"],
}

G1, G2, G3 = "1" * 32, "2" * 32, "3" * 32
DRAWINGS = {G1: b"service drawing one", G2: b"service drawing two", G3: b"service copy of local"}
# (number, sub index, FileGUID)
STORE = [("SRV1", -1, G1), ("SRV1B", -1, G1), ("SRV2", 1, G2), ("LOCAL1", -1, G3)]


class Peer(ThreadingHTTPServer):
    daemon_threads = True


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, status, body):
        data = body.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", "text/xml; charset=utf-8")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def fault(self, text):
        self.reply(500, '<s:Envelope xmlns:s="%s"><s:Body><s:Fault><faultcode>s:Client</faultcode>'
                        '<faultstring>%s</faultstring></s:Fault></s:Body></s:Envelope>'
                   % (ENV, text.replace("&", "&amp;").replace("<", "&lt;")))

    def do_GET(self):
        """Service descriptions: the service's own ("?singleWsdl" on its path) and, under
        /descriptions/, one without the service, one not well-formed, one that names the
        service by another host name and one that names a plain HTTP address."""
        port = self.server.server_address[1]
        own = "https://127.0.0.1:%d%s" % (port, PATH)
        kinds = {PATH + "?singleWsdl": wsdl("QCZService", own),
                 "/descriptions/alias": wsdl("QCZService", own),
                 "/descriptions/other-service": wsdl("OtherService", own),
                 "/descriptions/broken": wsdl("QCZService", own)[:-40],
                 "/descriptions/elsewhere": wsdl("QCZService", "https://localhost:%d%s"
                                                 % (port, PATH)),
                 "/descriptions/plain": wsdl("QCZService", "http://127.0.0.1:%d%s"
                                             % (port, PATH))}
        text = kinds.get(self.path)
        with self.server.log_lock, open(self.server.log, "a") as log:
            log.write(json.dumps({"op": "GET", "path": self.path}) + "\n")
        if text is None:
            self.send_error(404)
            return
        self.reply(200, text)

    def do_POST(self):
        if self.path != PATH:
            self.send_error(404)
            return
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        srv, dc = self.server.service_ns, self.server.dc_ns
        try:
            op, members = check(body, self.headers.get("SOAPAction", ""), srv, dc)
        except ValueError as e:
            self.fault("peer check failed: %s" % e)
            return
        with self.server.log_lock, open(self.server.log, "a") as log:
            log.write(json.dumps({"op": op, "action": self.headers.get("SOAPAction"),
                                  "host": self.headers.get("Host"),
                                  "members": members}) + "\n")
        filename = members.get("Filename", "")
        scenario = posixpath.splitext(ntpath.basename(filename).lower())[0].split("-")[0]
        if scenario == "slow":
            time.sleep(8)
        if scenario == "fault":
            self.fault("the service is down")
            return
        result = answer(op, members, scenario)
        self.reply(200, '<s:Envelope xmlns:s="%s"><s:Body><%sResponse xmlns="%s">'
                        '<%sResult xmlns:a="%s" xmlns:i="http://www.w3.org/2001/XMLSchema-instance">'
                        '%s</%sResult></%sResponse></s:Body></s:Envelope>'
                   % (ENV, op, srv, op, dc, result, op, op))


def wsdl(service, address):
    """A single-file WSDL as the service's host writes it, its SOAP 1.1 port at address."""
    return ('<?xml version="1.0" encoding="utf-8"?>'
            '<wsdl:definitions name="QCZService" targetNamespace="http://tempuri.org/" '
            'xmlns:wsdl="http://schemas.xmlsoap.org/wsdl/" '
            'xmlns:soap="http://schemas.xmlsoap.org/wsdl/soap/" '
            'xmlns:soap12="http://schemas.xmlsoap.org/wsdl/soap12/" '
            'xmlns:tns="http://tempuri.org/">'
            '<wsdl:portType name="IQCZService"/>'
            '<wsdl:binding name="baseHttp_IQCZService" type="tns:IQCZService">'
            '<soap:binding transport="http://schemas.xmlsoap.org/soap/http"/></wsdl:binding>'
            '<wsdl:service name="%s">'
            '<wsdl:port name="other_IQCZService" binding="tns:other">'
            '<soap12:address location="https://127.0.0.1:1/other"/></wsdl:port>'
            '<wsdl:port name="baseHttp_IQCZService" binding="tns:baseHttp_IQCZService">'
            '<soap:address location="%s"/></wsdl:port>'
            '</wsdl:service></wsdl:definitions>' % (service, address))


def check(body, action, srv, dc):
    root = ET.fromstring(body)
    if root.tag != "{%s}Envelope" % ENV:
        raise ValueError("no SOAP 1.1 envelope")
    bodies = [c for c in root if c.tag == "{%s}Body" % ENV]
    if len(bodies) != 1 or len(bodies[0]) != 1:
        raise ValueError("body")
    call = bodies[0][0]
    if not call.tag.startswith("{%s}" % srv):
        raise ValueError("operation not in the service namespace: " + call.tag)
    op = call.tag[len(srv) + 2:]
    if action.strip('"') != srv + "IQCZService/" + op:
        raise ValueError("SOAPAction " + action)
    if len(call) != 1:
        raise ValueError("one parameter expected")
    param = call[0]
    if op == "SetRepoBasePath":
        if param.tag != "{%s}aPath" % dc:
            raise ValueError("parameter " + param.tag)
        return op, {"aPath": param.text or ""}
    if param.tag != "{%s}request" % dc:
        raise ValueError("parameter " + param.tag)
    order = REQUESTS.get(op)
    if order is None:
        raise ValueError("unknown operation " + op)
    members, last = {}, -1
    for m in param:
        if not m.tag.startswith("{%s}" % dc):
            raise ValueError("member not in the data-contract namespace: " + m.tag)
        name = m.tag[len(dc) + 2:]
        if name not in order:
            raise ValueError("unexpected member " + name)
        if name == "Version":
            raise ValueError("Version is set")
        pos = order.index(name)
        if pos <= last:
            raise ValueError("member out of order: " + name)
        last = pos
        members[name] = m.text or ""
    if "Filename" in order and not members.get("Filename"):
        raise ValueError("no Filename")
    return op, members


def number_of(members):
    return base64.b64decode(members.get("Mime", "")).decode("latin-1")


def entries_of(members):
    number, sub = number_of(members), int(members.get("SubIndex", "-1"))
    plain = all(members.get(k, "0") in ("0", "0.0", "") for k in (
        "SystemEnEvGroup", "SystemGllVar", "SystemSubSystem", "SystemFasTVerbArt",
        "SystemFasTVerbNr", "SystemMaterialGroup"))
    return [e for e in STORE if plain and e[0] == number and e[1] == sub]


def answer(op, members, scenario):
    ok = "<a:ErrorMessage i:nil=\"true\"/><a:Success>true</a:Success><a:Version i:nil=\"true\"/>"
    if scenario == "fail":
        return "<a:ErrorMessage>peer says no</a:ErrorMessage><a:Success>false</a:Success>"
    empty = scenario == "empty"
    if op == "DoesSupplierSupportQCZ":
        return ok + "<a:SupplierSupportsQcz>%s</a:SupplierSupportsQcz>" % (
            "true" if number_of(members) == "KRV" else "false")
    if op == "GetZipSize":
        return ok + "<a:Size>123456</a:Size>"
    if op == "GetEntryTimestamp":
        return ok + "<a:TimeStamp>4711</a:TimeStamp>"
    if op == "GetEntryList":
        items = []
        if scenario == "badguid":
            items.append(("BAD", -1, "../y"))
        elif not empty:
            items = STORE
        xml = "".join(
            "<a:QCZZipEntryRequest><a:Mime>%s</a:Mime><a:GuidFileName>%s</a:GuidFileName>"
            "<a:SubIndex>%d</a:SubIndex></a:QCZZipEntryRequest>"
            % (base64.b64encode(n.encode("latin-1")).decode(), g, s) for n, s, g in items)
        return ok + "<a:ResultList>%s</a:ResultList>" % xml
    if op == "GetDrawingGuid":
        if scenario == "badguid":
            return ok + "<a:FileGuid>../y</a:FileGuid>"
        found = [] if empty else entries_of(members)
        return ok + "<a:FileGuid>%s</a:FileGuid>" % (found[0][2] if found else "")
    if op in ("GetDrawing", "GetDrawingForGuid"):
        if scenario == "huge":
            data = b"h" * 300000
        elif empty:
            data = b""
        elif op == "GetDrawing":
            found = entries_of(members)
            data = DRAWINGS[found[0][2]] if found else b""
        else:
            data = DRAWINGS.get(members.get("GuidFileName", ""), b"")
        return ok + "<a:DrawingStream>%s</a:DrawingStream>" % base64.b64encode(data).decode()
    if op == "GetDrawingRefCountForGuid":
        guid = members.get("GuidFileName", "")
        return ok + "<a:RefCount>%d</a:RefCount>" % sum(1 for e in STORE if e[2] == guid)
    return ok


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--cert", required=True)
    p.add_argument("--key", required=True)
    p.add_argument("--log", required=True)
    p.add_argument("--service-ns", required=True)
    p.add_argument("--dc-ns", required=True)
    a = p.parse_args()
    server = Peer(("127.0.0.1", 0), Handler)
    server.service_ns, server.dc_ns, server.log = a.service_ns, a.dc_ns, a.log
    server.log_lock = threading.Lock()
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(a.cert, a.key)
    server.socket = ctx.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    # Ends with the test: when its stdin closes.
    threading.Thread(target=lambda: (sys.stdin.read(), server.shutdown()), daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
