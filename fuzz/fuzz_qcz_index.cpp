// The archive index "Index.Xml" on outside bytes: attributes, Mime, UTF-16 and UTF-8
// declarations, huge values. What the index writes back must always read again.
// karvell-libs: cad_files
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "cad/files/QuorCadZip.IndexXml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TMemoryStream stream(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    TIndexXmlDb db;
    try {
        db.LoadFromXml(stream);
    } catch (const Exception&) {
    }
    db.ForEach([](const TIndexXmlDbEntry& e) {
        if (!IsFileGuidName(e.guidFileName)) abort();
        (void)e.GetLookupKey();
    });
    TMemoryStream saved;
    db.SaveToXml(saved);
    TIndexXmlDb back;
    saved.SetPosition(0);
    back.LoadFromXml(saved);  // raises, and so fails the target, on text we cannot read
    if (back.Count() > db.Count()) abort();
    return 0;
}
