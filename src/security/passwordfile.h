#pragma once

#include <QString>

namespace vanterel {

// The password file holds the lowercase hexadecimal MD5 digest of the password's UTF-8
// bytes followed by three letters drawn at random, 35 characters and no line break.
inline constexpr char kPasswordFileName[] = "md5";

// 32 lowercase hexadecimal digits of the MD5 digest of the text's UTF-8 bytes.
QString passwordDigest(const QString &password);

// The file the gates check a typed password against: the password file, unless the program's
// start chose another with setCheckedPasswordFile().
QString checkedPasswordFile();
// Makes the gates check typed passwords against `path`, which is only ever read: the
// installation's default, where the program's folder is closed for writing and holds no
// password file of its own.
void setCheckedPasswordFile(const QString &path);

// Compares the digest of `password` with the first line of the password file, less its last
// three characters. Throws Error naming the file by its full path when it cannot be read, or
// when its first line does not begin with 32 hexadecimal digits (no password could match:
// the message says the file is damaged and how to get the default password back).
bool verifyPassword(const QString &password, const QString &path = checkedPasswordFile());

// Replaces the password file atomically: a failed write leaves the old file in place.
// Throws Error naming the file by its full path and the reason.
void writePasswordFile(
    const QString &password, const QString &path = QString::fromLatin1(kPasswordFileName));

// Refuses `path` as a file to write when it is the password file, whatever name reaches it: the
// same file by another path, a link or a hard link, or the password file's own path while it
// is missing. Throws Error naming the file by its full path.
void refusePasswordFile(
    const QString &path, const QString &passwordFile = QString::fromLatin1(kPasswordFileName));

} // namespace vanterel
