#pragma once

#include <QRegularExpression>
#include <QString>

// Whether a detailed listing line in the Unix form is the entry of the folder itself or of its
// parent, which listings with hidden entries carry: a folder whose name after the time or year
// is exactly "." or "..", not one whose name merely ends so ("weiter ..").
inline bool isSelfOrParentLine(const QString& line)
{
    static const QRegularExpression selfOrParent(QStringLiteral(R"(^d.*\s(?:\d{1,2}:\d{2}|\d{4}) \.\.?$)"));
    return selfOrParent.match(line).hasMatch();
}
