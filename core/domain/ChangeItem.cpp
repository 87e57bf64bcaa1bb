/*
 * Builds an item's single string from directory, marker and name, and splits such a text back into
 * an item.
 */
#include "ChangeItem.h"

#include "FtpClient.h"

bool isPlainName(QStringView name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !breaksFtpCommand(name);
}

ChangeItem::ChangeItem(QStringView directory, QStringView name, bool isSeen)
    : m_nameAt(directory.size() + kMarkerSize), m_isSeen(isSeen)
{
    // The member starts out as the bare marker; without clearing it the text would begin with "<>"
    // and `m_nameAt` would point at the wrong place. For "/a/" and "b" the text is "/a/<>b", with
    // the name at 5.
    m_text.clear();
    m_text.reserve(m_nameAt + name.size());
    m_text.append(directory).append(marker()).append(name);
}

QString ChangeItem::path() const
{
    QString joined;
    joined.reserve(m_text.size() - kMarkerSize);
    joined.append(directory()).append(name());
    return joined;
}

std::optional<ChangeItem> ChangeItem::parse(QStringView text)
{
    const qsizetype at = text.indexOf(marker());
    if (at < 0)
        return std::nullopt;
    return ChangeItem(text.left(at), text.mid(at + kMarkerSize));
}

QStringList ChangeItem::texts(const QList<ChangeItem>& items)
{
    QStringList shown;
    shown.reserve(items.size());
    for (const ChangeItem& item : items)
        shown.append(item.text());
    return shown;
}
