#pragma once
// Windows profile files ("[Section]" and "key=value" lines) as the framework reads and writes
// them: Windows-1252 text with CR LF line ends, section and key names compared without regard
// to case. A file written back keeps every line it does not change (comments, blank lines,
// unknown sections) as it was.

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

class TProfileFile {
public:
    // Reads the file when it exists; a missing file is an empty profile.
    explicit TProfileFile(const QString& fileName);

    bool Exists() const { return fExisted; }
    const QString& FileName() const { return fFileName; }

    // The value's leading integer; def when the key is missing or holds no number.
    int ReadInteger(const QString& section, const QString& key, int def) const;
    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    // The key and value lines of a section in file order: the text before the first "=" and
    // the text after it (a line without "=" has an empty value). Comments are left out.
    std::vector<std::pair<QString, QString>> ReadSectionValues(const QString& section) const;
    // Replaces the key's value in place, or adds the key at the end of its section (the
    // section is appended when missing).
    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, int value) {
        WriteString(section, key, QString::number(value));
    }
    // Writes the whole file (a temporary file renamed over it); false when that fails.
    bool Save() const;

private:
    // The line range [first, end) of the section's body; first = -1 when missing.
    std::pair<int, int> SectionRange(const QString& section) const;
    int FindKey(const QString& section, const QString& key) const;

    QString fFileName;
    QStringList fLines;
    bool fExisted = false;
    bool fEndsWithLineBreak = true;
};
