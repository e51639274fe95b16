#pragma once
// tcadtext: the text of a buffered text extra (kind 5). Packed it is a list of 1024-byte pages
// of 512 16-bit words: per line its length word and its characters, after the last line the
// end word 32767; lines run on across page borders. While it is read or edited it is expanded
// into a list of line records.

#include <QString>
#include <cstdint>
#include <memory>

#include "storage/files/FileInterface.h"
#include "storage/files/OpenArray.h"

#pragma pack(push, 1)
// One line: its length (0..160) and up to 160 16-bit character codes.
struct tCadTextLine {
    uint16_t len;
    uint16_t chars[160];
};
#pragma pack(pop)
static_assert(sizeof(tCadTextLine) == 322);

class tcadtext {
public:
    static constexpr int kPageBytes = 1024;
    static constexpr int kPageWords = 512;
    static constexpr int kMaxLineChars = 160;
    static constexpr int kMaxAddChars = 399;
    static constexpr uint16_t kEndWord = 32767;

    // Init: an empty packed buffer.
    tcadtext(uint8_t charset, int maxChars, bool nameFlag);
    ~tcadtext();
    tcadtext(const tcadtext&) = delete;
    tcadtext& operator=(const tcadtext&) = delete;
    // A buffer of its own with the same text (packed) and settings.
    std::unique_ptr<tcadtext> Clone() const;

    // Packs, then appends a page of 1024 bytes.
    void AddPage(const void* page);
    // Reads count pages from source; false at the first failed read (pages read stay).
    bool ReadPages(tFileInterface& source, int count);
    // Writes every page in order (packing first).
    bool WritePages(tFileInterface& writer);
    int GetPageCount() const { return fPages->GetSize(); }
    const tOpenArray& Pages() const { return *fPages; }

    // Packs and reads from the start; null at the end.
    const tCadTextLine* ReadFirstLine();
    const tCadTextLine* ReadNextLine();

    void ExpandLines();
    void FlushLines();
    int GetLineCount();
    // Appends a line, cut to 160 characters.
    void AddLine(const uint16_t* chars, int count);
    // Its first 399 UTF-16 code units as a line.
    void AddLineText(const QString& text);
    // All lines one after the other, each unit's low byte read in the ANSI code page.
    QString GetText();
    // Splits at CR, LF or CR LF; every line but the last ends in CR LF; 160 characters per
    // stored line.
    void SetText(const QString& text);
    // Line n (1-based) without CR and LF; empty outside 1..count.
    QString GetLine(int n);

    bool NameFlag() const { return fNameFlag; }
    void SetNameFlag(bool on) { fNameFlag = on; }
    uint8_t Charset() const { return fCharset; }
    int MaxChars() const { return fMaxChars; }

private:
    static QString LineToText(const tCadTextLine& line);

    std::unique_ptr<tOpenArray> fPages;
    tCadTextLine fLine{};
    int fPage = 0;
    int fOffset = 0;
    bool fNameFlag;
    std::unique_ptr<tOpenArray> fLines;
    uint8_t fCharset;
    int fMaxChars;
};
