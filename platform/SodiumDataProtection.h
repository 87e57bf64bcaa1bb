#pragma once

#include "DataProtection.h"
#include "FileSystem.h"
#include "PosixFileSystem.h"

#include <memory>
#include <utility>

// Password protection with libsodium's secretbox and a random per-user key, kept in the user's
// configuration folder with mode 0600 and created on first use. A key file found readable by
// others is made 0600, with a notice. The key is put onto the disk before anything is
// protected with it, and a key file is never replaced: one found damaged is moved aside under
// a free name, and the user is told that the passwords it protected must be entered again.
class SodiumDataProtection : public DataProtection
{
public:
    explicit SodiumDataProtection(QString keyFile, std::shared_ptr<FileSystem> fs = std::make_shared<PosixFileSystem>());
    // The key file in the configuration folder.
    static QString keyFileIn(const QString& configurationFolder);

    QString protect(const QByteArray& plain) override;
    std::optional<QByteArray> unprotect(const QString& text) override;
    QString lastError() const override { return m_error; }
    QString takeNotice() override { return std::exchange(m_notice, QString()); }

private:
    bool loadKey(bool create);
    bool isDamaged() const;
    void keepDamagedKeyAside();

    QString m_keyFile;
    std::shared_ptr<FileSystem> m_fs;
    QByteArray m_key;
    QString m_error;
    QString m_notice;
    // Where a damaged key file was moved; empty when none was.
    QString m_keptAside;
};
