/*
 * Turns the text of a server address into protocol, host and port, or into a German message.
 * Blanks and closing slashes go first, then a known prefix picks protocol and default port, the
 * last colon splits off an explicit port, and what remains must pass the host name check. Every
 * refusal leaves through one helper, so a caller gets a complete address or none.
 */
#include "ServerAddress.h"

#include <array>

namespace {

struct Scheme
{
    const char* prefix;
    ServerAddress::Protocol protocol;
    int defaultPort;
};

// No prefix is the beginning of another, since each runs up to its "://", so the order of the
// entries does not matter.
constexpr std::array<Scheme, 4> kSchemes{{
    {"ftp://", ServerAddress::Protocol::Ftp, 21},
    {"ftpes://", ServerAddress::Protocol::FtpExplicitTls, 21},
    {"ftps://", ServerAddress::Protocol::FtpImplicitTls, 990},
    {"sftp://", ServerAddress::Protocol::Sftp, 22},
}};

// A host name or IPv4 address: no blanks, no control characters, nothing that would make it a
// path, a login or a query.
bool isHostName(const QString& host)
{
    for (const QChar c : host) {
        // The colon is refused too: parse() cuts at the last one only, so "a:b:21" leaves "a:b",
        // which fails here.
        if (c.isSpace() || c.category() == QChar::Other_Control || QStringView(u"/\\@?#[]%:").contains(c))
            return false;
    }
    return !host.isEmpty();
}

std::optional<ServerAddress> refuse(QString* problem, const QString& why)
{
    if (problem)
        *problem = why;
    return std::nullopt;
}

} // namespace

std::optional<ServerAddress> ServerAddress::parse(const QString& text, QString* problem)
{
    QString rest = text.trimmed();
    while (rest.endsWith(QLatin1Char('/')))
        rest.chop(1);
    if (rest.isEmpty())
        return refuse(problem, QStringLiteral("Keine Serveradresse angegeben!"));
    ServerAddress address;
    int defaultPort = 21;
    for (const Scheme& scheme : kSchemes) {
        if (rest.startsWith(QLatin1String(scheme.prefix), Qt::CaseInsensitive)) {
            address.protocol = scheme.protocol;
            defaultPort = scheme.defaultPort;
            rest = rest.mid(qsizetype(std::char_traits<char>::length(scheme.prefix)));
            break;
        }
    }
    // A known prefix is cut off by now, so a "://" still here means an unknown scheme or a second
    // prefix.
    if (rest.contains(QLatin1String("://")))
        return refuse(problem, QStringLiteral("Unbekannte Art der Serveradresse! Möglich sind: name oder name:port "
                                              "(FTP), ftpes://name (FTP über TLS), ftps://name (implizites TLS), sftp://name (SFTP)."));
    const qsizetype colon = rest.lastIndexOf(QLatin1Char(':'));
    address.host = colon < 0 ? rest : rest.left(colon);
    address.port = defaultPort;
    if (colon >= 0) {
        const QString digits = rest.mid(colon + 1);
        bool ok = false;
        const int port = digits.toInt(&ok);
        // toInt() would accept "+21", hence the separate test for the sign. "name:" leaves no
        // digits, and toInt() fails on the empty text.
        if (!ok || digits.startsWith(QLatin1Char('+')) || port < 1 || port > 65535)
            return refuse(problem, QStringLiteral("Der Port der Serveradresse muss eine Zahl von 1 bis 65535 sein!"));
        address.port = port;
    }
    if (!isHostName(address.host))
        return refuse(problem, QStringLiteral("Die Serveradresse ist ungültig! Möglich sind: name oder name:port "
                                              "(FTP), ftpes://name (FTP über TLS), ftps://name (implizites TLS), sftp://name (SFTP)."));
    return address;
}
