#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// A single entry name that addresses exactly that entry: not empty, not "." or "..", without a
// separator, and without characters that would inject FTP commands. Names from server listings
// and registries that are not plain are passed over.
bool isPlainName(QStringView name);

// One item of the change lists: a directory and a name. The directory ends with a separator:
// the local folder holding the entry (local separator) or its server folder ("/"). It is
// empty only in the item that names the server directory itself. An item keeps the text a
// list shows, "<directory><><name>", with where its name begins: a site's worth of items takes
// one string each, which the window's lists share.
class ChangeItem
{
public:
    ChangeItem() = default;
    // `isSeen`: what the change search knew of a local item, that the entry was on the disk as
    // what its name says (a regular file, a folder), so the name check need not look again.
    ChangeItem(QStringView directory, QStringView name, bool isSeen = false);

    static QString marker() { return QStringLiteral("<>"); }
    // Splits at the first marker; nothing when the text has none.
    static std::optional<ChangeItem> parse(QStringView text);
    // The texts of items, as a list of the window shows them.
    static QStringList texts(const QList<ChangeItem>& items);

    QStringView directory() const { return QStringView(m_text).left(m_nameAt - kMarkerSize); }
    QStringView name() const { return QStringView(m_text).mid(m_nameAt); }
    bool isSeen() const { return m_isSeen; }
    // As a list shows it: "<directory><><name>".
    const QString& text() const { return m_text; }
    // The entry's own path: directory and name joined.
    QString path() const;
    // The directory without its closing separator.
    QString folder() const
    {
        const QStringView d = directory();
        return d.chopped(d.isEmpty() ? 0 : 1).toString();
    }

    // The same entry, whatever the search knew of it.
    friend bool operator==(const ChangeItem& a, const ChangeItem& b)
    {
        return a.m_nameAt == b.m_nameAt && a.m_text == b.m_text;
    }

private:
    static constexpr qsizetype kMarkerSize = 2;
    QString m_text = marker();
    qsizetype m_nameAt = kMarkerSize;
    bool m_isSeen = false;
};
