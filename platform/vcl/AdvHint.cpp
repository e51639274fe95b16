/*
 * Builds the tooltip's rich text, escaping title and notes so that markup characters in them show
 * literally.
 */
#include "platform/vcl/AdvHint.h"

QString TAdvHintInfo::ToolTipText() const {
    QStringList parts;
    if (!Title.isEmpty()) parts << QStringLiteral("<b>%1</b>").arg(Title.toHtmlEscaped());
    for (const QString& note : Notes) parts << note.toHtmlEscaped();
    return parts.join(QStringLiteral("<br>"));
}
