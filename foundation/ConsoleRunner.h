#pragma once
// ConsoleRunner: runs a console program without a window and collects its output lines.

#include <QString>
#include <QStringList>
#include <cstdint>

#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"

// The wait for a child that has closed its output ran out; the child was killed and reaped.
KARVELL_DECLARE_EXCEPTION(EProcessTimeOut, EInOutError);

// Reads the headers of an executable: kind 0 portable executable (subsystem from its optional
// header), 1 DOS, 2 16-bit Windows, 5 other new-executable, 6 linear executable, 7 library,
// 8 OS/2. EInOutError "Dos signature not present" / "File is not executable".
void GetExecutableKind(const QString& fileName, int& kind, int& subsystem);

// Splits output bytes (Windows-1252) into lines: CR returns to the start of the line, so a
// progress counter keeps only its last state; lines are cut at 256 characters.
class TOutputLineSplitter {
public:
    explicit TOutputLineSplitter(TStringList* output) : fOutput(output) {}
    void Add(const char* data, size_t size);
    // Delivers the unfinished last line.
    void Finish();

private:
    void EndLine();
    TStringList* fOutput;
    QString fLine;
    bool fNewLine = true;
    char fPrevious = 0;
};

// Starts the program with the argument vector (never through a shell), standard output and
// error on one pipe, no standard input, and collects the lines into output (may be null).
// Answers the exit code; 1 when the program could not be started. Refuses, before starting,
// with EInOutError: "<file> has invalid file extension", "Could not find file <file>",
// "Executable image is not a supported type". Native programs of this system (ELF, "#!"
// scripts) and batch files run directly. After the output closed, waits waitMs for the end;
// past that kills and reaps the child and raises EProcessTimeOut.
int32_t RunAndCaptureOutput(const QString& fileName, const QStringList& parameters,
                            TStringList* output, uint32_t& processId, int waitMs = 5000);
