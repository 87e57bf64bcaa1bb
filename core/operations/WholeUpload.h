#pragma once

#include "Status.h"

#include <QString>

class FtpClient;

// Uploads that arrive whole. The bytes go to a temporary name beside the target; the server's
// size for that file must equal the local one; only then does it take the target's name. A
// visitor meanwhile gets the old page, and a cancel or a broken connection leaves it standing.
namespace WholeUpload {

// The temporary name of an upload: the target's name behind a prefix with a blank, a name the
// name check refuses, so that no site holds it and no search ever meets it.
QString temporaryName(const QString& name);
// Whether a server entry is one of the program's own names in passing: an upload's temporary
// name, or where an old page waited while the new one took its name. One left standing (a run
// killed on its way) is the program's to remove.
bool isLeftover(QStringView name);

// Sends localPath (localSize bytes) to `name` in the connection's current folder. A failure
// the server's answers to the check gave says so in its text, which then starts with
// unconfirmed().
Status send(FtpClient& ftp, const QString& localPath, qint64 localSize, const QString& name);
QString unconfirmed();

// The round trips an upload over FTP takes: passive mode, the transfer's opening and closing
// replies, the size check, and RNFR and RNTO for the rename.
constexpr int kRoundTrips = 6;

} // namespace WholeUpload
