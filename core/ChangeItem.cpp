#include "ChangeItem.h"

std::optional<ChangeItem> ChangeItem::parse(QStringView text)
{
    const qsizetype at = text.indexOf(marker());
    if (at < 0)
        return std::nullopt;
    return ChangeItem{text.left(at).toString(), text.mid(at + marker().size()).toString()};
}
