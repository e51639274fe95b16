#pragma once
// AdvHint: the office-style hint a control keeps beside its plain hint: a bold title over
// lines of notes. Controls store it, copy it in and hand it on; shown as the tooltip.

#include <QString>
#include <QStringList>

struct TAdvHintInfo {
    QString Title;
    QStringList Notes;
    bool ShowHelp = false;

    bool IsEmpty() const { return Title.isEmpty() && Notes.isEmpty(); }
    // Rich text for a tooltip: the title in bold, then each note on its own line.
    QString ToolTipText() const;
    bool operator==(const TAdvHintInfo&) const = default;
};
