#pragma once

#include "DataProtection.h"

#include <utility>

// Password protection with libsodium's secretbox and a random per-user key, kept in the user's
// configuration folder with mode 0600 and created on first use. A key file found readable by
// others is made 0600, with a notice.
class SodiumDataProtection : public DataProtection
{
public:
    explicit SodiumDataProtection(QString keyFile);
    // The key file in the configuration folder.
    static QString keyFileIn(const QString& configurationFolder);

    QString protect(const QByteArray& plain) override;
    std::optional<QByteArray> unprotect(const QString& text) override;
    QString lastError() const override { return m_error; }
    QString takeNotice() override { return std::exchange(m_notice, QString()); }

private:
    bool loadKey(bool create);

    QString m_keyFile;
    QByteArray m_key;
    QString m_error;
    QString m_notice;
};
