/*
 * Keeps an INI-style file in memory as a list of raw lines and answers lookups by scanning them.
 * The constructor loads the lines, SectionRange and FindKey locate a place in them, and the read
 * and write methods work on the index found. Changes stay in memory until Save writes all lines
 * back. Since comments and unknown lines remain in the list, they survive a save.
 */
#include "platform/win/ProfileFile.h"

#include <QFile>

#include "platform/rtl/AnsiCodePage.h"
#include "platform/win/WinFile.h"
#include "platform/win/WinPath.h"

namespace {

bool IsComment(const QString& trimmed) {
    return trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';'));
}

// The name of a "[name]" line, or a null text.
QString SectionName(const QString& line) {
    const QString t = line.trimmed();
    if (t.size() < 2 || !t.startsWith(QLatin1Char('[')) || !t.endsWith(QLatin1Char(']')))
        return QString();
    return t.mid(1, t.size() - 2).trimmed();
}

bool SameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

}  // namespace

// A file that cannot be opened leaves an empty profile and raises nothing; fExisted is set only
// after a successful open.
TProfileFile::TProfileFile(const QString& fileName) : fFileName(WinNativePath(fileName)) {
    QFile file(fFileName);
    if (!file.open(QIODevice::ReadOnly)) return;
    fExisted = true;
    const QString text = AnsiBytesToText(file.readAll());
    if (text.isEmpty()) return;
    fEndsWithLineBreak = text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r'));
    QString body = text;
    // CR LF must go first, or its CR would become a second line break.
    body.replace(QLatin1String("\r\n"), QLatin1String("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
    fLines = body.split(QLatin1Char('\n'));
    // Text ending in a break splits into one empty element too many: "a\nb\n" gives "a", "b" and
    // "". Save puts the break back from the flag.
    if (fEndsWithLineBreak) fLines.removeLast();
}

// Returns the lines below the header as a half-open range, with first = -1 when the section is
// absent. For "[A]", "x=1", "[B]", section A gives {1, 2} and B gives {3, 3}. Any later header
// ends the range, even one of the same name, so the first of two equal sections counts.
std::pair<int, int> TProfileFile::SectionRange(const QString& section) const {
    int first = -1;
    for (int i = 0; i < fLines.size(); ++i) {
        const QString name = SectionName(fLines[i]);
        if (name.isNull()) continue;
        if (first >= 0) return {first, i};
        if (SameName(name, section)) first = i + 1;
    }
    return {first, int(fLines.size())};
}

int TProfileFile::FindKey(const QString& section, const QString& key) const {
    const auto [first, end] = SectionRange(section);
    if (first < 0) return -1;
    for (int i = first; i < end; ++i) {
        const QString t = fLines[i].trimmed();
        if (IsComment(t)) continue;
        const int eq = t.indexOf(QLatin1Char('='));
        // Requires a name before "=", and the first of duplicate keys wins. An index returned here
        // therefore belongs to a line with "=", which ReadString relies on.
        if (eq > 0 && SameName(t.left(eq).trimmed(), key)) return i;
    }
    return -1;
}

QString TProfileFile::ReadString(const QString& section, const QString& key,
                                 const QString& def) const {
    const int i = FindKey(section, key);
    if (i < 0) return def;
    const QString& line = fLines[i];
    // Cuts at the first "=", so "a=b=c" reads as "b=c". A key with nothing behind it gives an
    // empty text, not def.
    return line.mid(line.indexOf(QLatin1Char('=')) + 1).trimmed();
}

int TProfileFile::ReadInteger(const QString& section, const QString& key, int def) const {
    const QString v = ReadString(section, key, QString());
    // Like the profile functions: the leading digits count, anything else gives the default.
    int end = 0;
    if (end < v.size() && (v[end] == QLatin1Char('-') || v[end] == QLatin1Char('+'))) ++end;
    while (end < v.size() && v[end].isDigit()) ++end;
    bool ok = false;
    // "12abc" gives 12, while a lone sign, a missing key or a number too large for int gives def.
    const int n = v.left(end).toInt(&ok);
    return ok ? n : def;
}

std::vector<std::pair<QString, QString>> TProfileFile::ReadSectionValues(
    const QString& section) const {
    std::vector<std::pair<QString, QString>> r;
    const auto [first, end] = SectionRange(section);
    if (first < 0) return r;
    for (int i = first; i < end; ++i) {
        const QString t = fLines[i].trimmed();
        if (IsComment(t)) continue;
        const int eq = t.indexOf(QLatin1Char('='));
        // A line without "=" is listed as a name with an empty value. Blanks right after "=" are
        // kept here, unlike in ReadString: "a= 1" gives " 1".
        if (eq < 0)
            r.emplace_back(t, QString());
        else
            r.emplace_back(t.left(eq).trimmed(), t.mid(eq + 1));
    }
    return r;
}

void TProfileFile::WriteString(const QString& section, const QString& key, const QString& value) {
    const QString line = key + QLatin1Char('=') + value;
    const int at = FindKey(section, key);
    if (at >= 0) {
        // Replaces the whole line, so the key takes on the caller's spelling.
        fLines[at] = line;
        return;
    }
    auto [first, end] = SectionRange(section);
    if (first < 0) {
        fLines << QLatin1Char('[') + section + QLatin1Char(']');
        fLines << line;
        return;
    }
    // After the section's last key, before the blank lines that separate it from the next.
    int insert = end;
    while (insert > first && fLines[insert - 1].trimmed().isEmpty()) --insert;
    // For "[A]", "x=1", "", "[B]" the range is {1, 3} and the new line goes in at 2. In an empty
    // section it lands right below the header.
    fLines.insert(insert, line);
}

// Lines are joined with CR LF whatever breaks the file had before.
bool TProfileFile::Save() const {
    QString text = fLines.join(QLatin1String("\r\n"));
    if (fEndsWithLineBreak && !fLines.isEmpty()) text += QLatin1String("\r\n");
    return WinSaveFileAtomic(fFileName, TextToAnsiBytes(text));
}
