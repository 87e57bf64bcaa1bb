#include "ChangeItem.h"

#include "FtpClient.h"

bool isPlainName(QStringView name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !breaksFtpCommand(name);
}

std::optional<ChangeItem> ChangeItem::parse(QStringView text)
{
    const qsizetype at = text.indexOf(marker());
    if (at < 0)
        return std::nullopt;
    return ChangeItem{text.left(at).toString(), text.mid(at + marker().size()).toString()};
}

QStringList ChangeItem::texts(const QList<ChangeItem>& items)
{
    QStringList shown;
    shown.reserve(items.size());
    for (const ChangeItem& item : items)
        shown.append(item.text());
    return shown;
}
