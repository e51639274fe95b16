/*
 * File access for XML documents: checking, setting aside, reading, decoding to text and saving.
 * Failures to open or save are raised as exceptions, while MoveAside reports its result as a bool.
 */
#include "storage/xml/XmlFileIO.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include "platform/rtl/AnsiCodePage.h"
#include "platform/rtl/SysUtils.h"

namespace xmlfileio {

bool FileExists(const QString& fileName) {
    return !fileName.isEmpty() && QFileInfo(fileName).isFile();
}

bool MoveAside(const QString& fileName) {
    const QString aside = fileName + QStringLiteral(".err");
    // QFile::rename does not overwrite, so an older ".err" file has to go first.
    QFile::remove(aside);
    return QFile::rename(fileName, aside);
}

QByteArray ReadFileShared(const QString& fileName) {
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EFOpenError(
            QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, f.errorString()));
    return f.readAll();
}

QString DecodeTextFile(const QByteArray& bytes) {
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF") ||
        bytes.startsWith("\xEF\xBB\xBF")) {
        auto enc = QStringConverter::encodingForData(bytes);
        // The flag keeps the byte order mark in the output, and the code below removes it.
        QStringDecoder dec(enc.value_or(QStringConverter::Utf8),
                           QStringDecoder::Flag::ConvertInitialBom);
        QString s = dec(bytes);
        if (s.startsWith(QChar(0xFEFF))) s.remove(0, 1);
        return s;
    }
    QStringDecoder utf8(QStringConverter::Utf8);
    QString s = utf8(bytes);
    // hasError is meaningful only after decoding.
    if (!utf8.hasError()) return s;
    return AnsiBytesToText(bytes);
}

void SaveFileAtomic(const QString& fileName, const QByteArray& bytes, bool rotateBackups) {
    (void)rotateBackups;
    QSaveFile f(fileName);
    // The target is replaced only by commit, so a failed write leaves the former file.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw EFCreateError(f.errorString());
}

}  // namespace xmlfileio
