/*
 * Tells whether a name can stand as one path component, and splits a list item at its marker into
 * the text on either side.
 */
#include "ChangeItem.h"

bool isPlainName(QStringView name)
{
    // These would name no entry, the folder itself or its parent.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char('\r') || c == QLatin1Char('\n')
            || c == QChar(0))
            return false;
    return true;
}

std::optional<ChangeItem> ChangeItem::parse(QStringView text)
{
    const qsizetype at = text.indexOf(marker());
    if (at < 0)
        return std::nullopt;
    return ChangeItem{text.left(at).toString(), text.mid(at + marker().size()).toString()};
}
