#pragma once
// The shared UI-state document "AUTOSAVE.XML". It is never edited in place: a local working
// copy is read and written, and copied back over the shared file only once it reads back as
// well-formed XML; the shared file keeps three backups (".bak", ".bk1", ".bk2").

#include <QString>
#include <memory>

#include "storage/xml/quorxmlneu.h"

class TAutosaveXml : public TObject {
public:
    // The local copy lies in the local working folder under the shared file's name.
    explicit TAutosaveXml(const QString& path);
    TAutosaveXml(const QString& path, const QString& localFolder);
    TAutosaveXml(const TAutosaveXml&) = delete;
    TAutosaveXml& operator=(const TAutosaveXml&) = delete;
    // Frees the document without saving.
    ~TAutosaveXml() override;

    // Load the document on first use.
    TQuorXMLDocument* Document();
    TQuorXMLNode* DocumentNode();
    // Writes the local copy and, when it reads back well-formed, copies it over the shared
    // file after rotating its backups. Nothing happens before the document was loaded, nor
    // when both files already hold the state.
    void Save();

    const QString& RemoteFileName() const { return fRemoteFileName; }
    const QString& LocalFilename() const { return fLocalFilename; }
    bool Loaded() const { return fXml != nullptr; }

private:
    void Load();

    std::unique_ptr<TQuorXMLNeu> fXml;
    QString fPath;
    QString fRemoteFileName;
    QString fLocalFilename;
};

// The program-wide document, for the shared file in the current company's preferences.
TAutosaveXml* GetAutosaveXml();
