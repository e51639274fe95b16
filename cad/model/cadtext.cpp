/*
 * Keeps one text in two forms: packed pages in fPages or, once that pointer is set, line records
 * in fLines. ExpandLines runs the page reader over the pages to build the records, and FlushLines
 * turns them back into words and drops them. Editing and text queries expand first, while page
 * input, page output and ReadFirstLine pack first. The reader and ExpandLines share the cursor
 * fPage and fOffset, so a text query in the middle of a ReadNextLine loop loses the position.
 */
#include "cad/model/cadtext.h"

#include <QStringList>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/rtl/AnsiCodePage.h"

// The sign of maxChars is dropped: -40 is kept as 40.
tcadtext::tcadtext(uint8_t charset, int maxChars, bool nameFlag)
    : fPages(std::make_unique<tOpenArray>(kPageBytes, QStringLiteral("TEXTBUF"))),
      fNameFlag(nameFlag),
      fCharset(charset),
      fMaxChars(std::abs(maxChars)) {}

tcadtext::~tcadtext() = default;

std::unique_ptr<tcadtext> tcadtext::Clone() const {
    auto copy = std::make_unique<tcadtext>(fCharset, fMaxChars, fNameFlag);
    // A const source cannot be packed here, so its records are copied and the copy packs them
    // itself.
    if (fLines) {
        copy->fLines = tOpenArray::InitClone(*fLines);
        copy->FlushLines();
    } else {
        copy->fPages->AddVram(*fPages);
    }
    return copy;
}

void tcadtext::AddPage(const void* page) {
    FlushLines();
    fPages->AddEnt(page);
}

bool tcadtext::ReadPages(tFileInterface& source, int count) {
    uint8_t page[kPageBytes];
    for (int i = 0; i < count; ++i) {
        if (!source.BlockRead(page, kPageBytes)) return false;
        AddPage(page);
    }
    return true;
}

bool tcadtext::WritePages(tFileInterface& writer) {
    FlushLines();
    for (int i = 1; i <= fPages->GetSize(); ++i)
        if (!writer.BlockWrite(fPages->GetEntPtr(i), kPageBytes)) return false;
    return true;
}

const tCadTextLine* tcadtext::ReadFirstLine() {
    FlushLines();
    fPage = 1;
    fOffset = 0;
    return ReadNextLine();
}

// Does not pack, because ExpandLines calls it while fLines is already set. The result points at
// fLine, which the next read overwrites. Before any ReadFirstLine or ExpandLines fPage is 0 and
// the result is null.
const tCadTextLine* tcadtext::ReadNextLine() {
    auto word = [this](int page, int offset) {
        uint16_t w;
        std::memcpy(&w, static_cast<const uint8_t*>(fPages->GetEntPtr(page)) + 2 * offset, 2);
        return w;
    };
    if (fOffset >= kPageWords) {
        ++fPage;
        fOffset = 0;
    }
    if (fPage < 1 || fPage > fPages->GetSize()) return nullptr;
    const uint16_t w = word(fPage, fOffset);
    // The end word is not consumed, so further calls stop at it again and keep returning null.
    if (w == kEndWord) return nullptr;
    ++fOffset;
    // A stored count may exceed the line: all its words are consumed, 160 kept.
    fLine.len = uint16_t(std::min<int>(w, kMaxLineChars));
    std::memset(fLine.chars, 0, sizeof(fLine.chars));
    // Runs to the stored count w, not to len; otherwise the leftover characters would be taken for
    // the next length word. With w = 509, 160 are kept and 349 skipped.
    for (int i = 0; i < w; ++i) {
        if (fOffset >= kPageWords) {
            ++fPage;
            fOffset = 0;
        }
        if (fPage > fPages->GetSize()) break;  // the stream ends inside the line
        const uint16_t c = word(fPage, fOffset++);
        if (i < kMaxLineChars) fLine.chars[i] = c;
    }
    return &fLine;
}

// The pages stay as they were at the last packing, so GetPageCount and Pages do not show later
// edits until FlushLines runs.
void tcadtext::ExpandLines() {
    if (fLines) return;
    fLines = std::make_unique<tOpenArray>(int(sizeof(tCadTextLine)), QStringLiteral("CADTEXT"));
    fPage = 1;
    fOffset = 0;
    while (const tCadTextLine* line = ReadNextLine()) fLines->AddEnt(line);
}

void tcadtext::FlushLines() {
    if (!fLines) return;
    fPages->Clear();
    uint16_t buffer[kPageWords] = {};
    int offset = 0;
    // Adds the page as soon as it is full and zeroes the buffer, so the last page is padded with
    // zeros.
    auto put = [&](uint16_t w) {
        buffer[offset++] = w;
        if (offset == kPageWords) {
            fPages->AddEnt(buffer);
            std::memset(buffer, 0, sizeof(buffer));
            offset = 0;
        }
    };
    for (int i = 1; i <= fLines->GetSize(); ++i) {
        const auto* line = static_cast<const tCadTextLine*>(fLines->GetEntPtr(i));
        const int n = std::min<int>(line->len, kMaxLineChars);
        put(uint16_t(n));
        for (int c = 0; c < n; ++c) put(line->chars[c]);
    }
    put(kEndWord);
    fLines.reset();
    // Offset 0 means the end word filled the last page exactly and put has already added it. An
    // empty list still gives one page, holding just the end word.
    if (offset > 0) fPages->AddEnt(buffer);
}

int tcadtext::GetLineCount() {
    ExpandLines();
    return fLines->GetSize();
}

void tcadtext::AddLine(const uint16_t* chars, int count) {
    ExpandLines();
    tCadTextLine line{};
    line.len = uint16_t(std::clamp(count, 0, kMaxLineChars));
    // With a count of 0 or less chars is not touched, and an empty line is stored.
    if (line.len > 0) std::memcpy(line.chars, chars, 2 * size_t(line.len));
    fLines->AddEnt(&line);
}

void tcadtext::AddLineText(const QString& text) {
    const int n = int(std::min<qsizetype>(text.size(), kMaxAddChars));
    AddLine(reinterpret_cast<const uint16_t*>(text.utf16()), n);
}

QString tcadtext::LineToText(const tCadTextLine& line) {
    QByteArray bytes;
    const int n = std::min<int>(std::min<int>(line.len, kMaxLineChars), 255);
    bytes.reserve(n);
    for (int i = 0; i < n; ++i) bytes.append(char(line.chars[i] & 0xFF));
    return AnsiBytesToText(bytes);
}

QString tcadtext::GetText() {
    ExpandLines();
    QString text;
    // No separator is added: SetText has stored CR and LF as characters of the records.
    for (int i = 1; i <= fLines->GetSize(); ++i)
        text += LineToText(*static_cast<const tCadTextLine*>(fLines->GetEntPtr(i)));
    return text;
}

void tcadtext::SetText(const QString& text) {
    ExpandLines();
    fLines->Clear();
    // The string list's splitting: CR, LF and CR LF end a line; a final line end adds none.
    QStringList lines;
    QString current;
    bool pending = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines.append(current);
            current.clear();
            pending = false;
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i;
        } else {
            current += c;
            pending = true;
        }
    }
    if (pending) lines.append(current);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (i + 1 < lines.size()) line += QStringLiteral("\r\n");
        // CR LF counts towards the 160: a line of 159 characters becomes 161, giving records of
        // 160 and 1 with the LF alone in the second. An empty last line gives no record.
        for (qsizetype p = 0; p < line.size(); p += kMaxLineChars)
            AddLineText(line.mid(p, kMaxLineChars));
    }
}

// Here n counts stored records, so one line of 400 characters answers to three numbers.
QString tcadtext::GetLine(int n) {
    ExpandLines();
    if (n < 1 || n > fLines->GetSize()) return QString();
    QString text = LineToText(*static_cast<const tCadTextLine*>(fLines->GetEntPtr(n)));
    text.remove(QLatin1Char('\n'));
    text.remove(QLatin1Char('\r'));
    return text;
}
