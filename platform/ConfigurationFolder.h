#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Where the program keeps the user's projects (server.ifo), its settings and the key that
// protects the passwords. In this order: the folder named by `--config-dir DIR`; the program's
// own folder when a server.ifo stands there and the folder is writable (a portable copy, on a
// stick say); the user's configuration folder ($XDG_CONFIG_HOME/Webkiste, as a rule
// ~/.config/Webkiste).
struct ConfigurationFolder
{
    enum class Source { Option, Portable, User };

    QString path;
    Source source = Source::User;

    // Nothing when `--config-dir` is given without a folder; `error` then says so.
    static std::optional<ConfigurationFolder> choose(const QStringList& arguments, const QString& programFolder,
                                                     QString* error = nullptr);
    static QString userFolder();
    // The key that protects the passwords, in the folder. A portable copy that earlier versions
    // used from the program's folder has its passwords protected by the user's key: that one
    // serves as long as none lies beside the program.
    QString keyFile() const;
};
