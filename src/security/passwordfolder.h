#pragma once

#include <QString>

namespace vanterel {

// The folder that holds the password file, and what the user must be told about it.
struct PasswordFolder {
    QString path;
    // What keeps the password from being read or changed there and what to do about it, in
    // Russian; empty when nothing does.
    QString warning;
    // The file the gates check against when it is not the password file in `path`: the
    // default beside the program, read only, where that folder cannot take a password file.
    QString checkedFile;
};

// The installation's password file, kept beside the programs under a name of its own, so that
// unpacking a new version over an old one never puts back the default password.
inline constexpr char kDefaultPasswordFileName[] = "md5.default";
// What the installer leaves beside the programs, and so what tells an installed program from
// one unpacked from the zip.
inline constexpr char kUninstallerName[] = "uninstall.exe";

// Finds the folder of the password file of the program in `programFolder`: the user's own
// `userFolder` for an installed program, the program's folder for one unpacked from the zip.
// A missing folder is created, the user's one private to the user; a missing password file is
// copied from the default beside the program, and one already there is never replaced. A
// program folder closed for writing that has none is checked against the default itself.
// Where the launcher chose the working folder (Linux), that folder is the answer.
PasswordFolder preparePasswordFolder(const QString &programFolder, const QString &userFolder);

// The user's own folder for the program's data: %APPDATA%\Vanterel on Windows; elsewhere the
// working folder, which the launcher has made the user's.
QString userDataFolder();

} // namespace vanterel
