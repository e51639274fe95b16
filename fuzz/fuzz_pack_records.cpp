// Record-list entries of packs on outside bytes: the bytes become the one entry of a zip made
// in memory, read into a record list. The first byte picks the list's record size (bits 0-6,
// 0 meaning 15000) and whether shorter records pass (bit 7). Every record taken must fit the
// list and the list must hold no more records than the entry could carry.
// karvell-libs: cad_files cad_model storage_zip storage_settings storage_xml storage_files
// foundation_text foundation platform_win platform_rtl
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "cad/files/stklst.io.h"
#include "storage/zip/ZipUnit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int recSize = (data[0] & 0x7F) == 0 ? 15000 : data[0] & 0x7F;
    const bool allowSmaller = (data[0] & 0x80) != 0;
    TMemoryStream archive;
    {
        TQuorAbbreviaZip zip;
        zip.SetFileStream(&archive);
        TMemoryStream entry(
            QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1)));
        zip.AddFileFromStream(QStringLiteral("LIST.LST"), entry);
        zip.DoZip();
    }
    archive.SetPosition(0);
    tPakFileMultiReader reader(&archive);
    tOpenArray list(recSize, QStringLiteral("FUZZ"));
    try {
        if (!reader.FillIntoVram(QStringLiteral("list.lst"), &list, allowSmaller)) return 0;
    } catch (const Exception&) {
        return 0;
    }
    // Each record costs its 4-byte head and at least one byte unless shorter ones pass.
    const size_t perRecord = allowSmaller ? 4 : 4 + size_t(recSize);
    if (size_t(list.GetSize()) > (size - 1) / perRecord) std::abort();
    return 0;
}
