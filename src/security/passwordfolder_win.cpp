#include "base/error.h"
#include "passwordfolder.h"
#include "security/passwordfile.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

// windows.h first: the other two need its definitions.
// clang-format off
#include <windows.h>
#include <sddl.h>
#include <shlobj.h>
// clang-format on

#include <memory>

namespace vanterel {

namespace {

LPCWSTR wide(const QString &text)
{
    return reinterpret_cast<LPCWSTR>(text.utf16());
}

QString native(const QString &path)
{
    return QDir::toNativeSeparators(QDir::cleanPath(path));
}

// The current user's security identifier as text ("S-1-5-21-…"), empty when it cannot be read.
QString currentUserSid()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    QString sid;
    auto buffer = std::make_unique<unsigned char[]>(size);
    if (size > 0 && GetTokenInformation(token, TokenUser, buffer.get(), size, &size)) {
        LPWSTR text = nullptr;
        if (ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER *>(buffer.get())->User.Sid, &text)) {
            sid = QString::fromWCharArray(text);
            LocalFree(text);
        }
    }
    CloseHandle(token);
    return sid;
}

// Creates `folder` with access for the user and the system alone, inherited by what is made in
// it and not by the rights of the folder above: the password file's digest is the user's.
void createPrivateFolder(const QString &folder)
{
    const QString what = QStringLiteral("Не удалось создать папку для файла пароля");
    const QString parent = QFileInfo(folder).absolutePath();
    if (!QDir().mkpath(parent))
        throw Error(fileMessage(what, native(parent)));
    const QString sid = currentUserSid();
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!sid.isEmpty()) {
        const QString sddl = QStringLiteral("D:P(A;OICI;FA;;;%1)(A;OICI;FA;;;SY)").arg(sid);
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(
                wide(sddl), SDDL_REVISION_1, &descriptor, nullptr))
            descriptor = nullptr;
    }
    SECURITY_ATTRIBUTES attributes{ sizeof(SECURITY_ATTRIBUTES), descriptor, FALSE };
    const bool made = CreateDirectoryW(wide(native(folder)), descriptor ? &attributes : nullptr);
    const DWORD reason = GetLastError();
    if (descriptor)
        LocalFree(descriptor);
    // A folder made meanwhile by a second start is as good as our own.
    if (!made && reason != ERROR_ALREADY_EXISTS)
        throw Error(systemMessage(what, native(folder), int(reason)));
}

// Whether a file can be made in `folder`: a file left there at once by the test itself.
bool writable(const QString &folder)
{
    QTemporaryFile probe(folder + QStringLiteral("/md5.XXXXXX"));
    return probe.open();
}

// Copies the installation's password file `from` to `file` so that it appears only whole, even
// after a power cut: into a name of this process beside it, flushed, then renamed into place
// with the rename written through before it returns. A file that another start put there
// meanwhile is kept. Returns 0 or the system's error number (ERROR_FILE_EXISTS for that file).
DWORD copyWhole(const QString &from, const QString &file)
{
    const QString beside = file + QStringLiteral(".new-%1").arg(GetCurrentProcessId());
    if (!CopyFileW(wide(from), wide(beside), FALSE))
        return GetLastError();
    // Flushing takes a handle open for writing; the copy is the user's file to change.
    if (const DWORD attributes = GetFileAttributesW(wide(beside));
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        SetFileAttributesW(wide(beside), attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
    DWORD reason = 0;
    const HANDLE copy = CreateFileW(
        wide(beside), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (copy == INVALID_HANDLE_VALUE || !FlushFileBuffers(copy))
        reason = GetLastError();
    if (copy != INVALID_HANDLE_VALUE)
        CloseHandle(copy);
    if (reason == 0 && !MoveFileExW(wide(beside), wide(file), MOVEFILE_WRITE_THROUGH))
        reason = GetLastError();
    if (reason != 0)
        DeleteFileW(wide(beside));
    return reason == ERROR_ALREADY_EXISTS ? ERROR_FILE_EXISTS : reason;
}

// What a user of the unpacked zip does when its folder is closed for writing.
QString moveAdvice()
{
    return QStringLiteral("Распакуйте архив в папку, куда у вас есть право записи (например, "
                          "в «Документы»), или установите программу установщиком: тогда пароль "
                          "хранится в вашей собственной папке.");
}

} // namespace

PasswordFolder preparePasswordFolder(const QString &programFolder, const QString &userFolder)
{
    const bool installed
        = QFileInfo::exists(programFolder + u'/' % QLatin1String(kUninstallerName));
    const QString folder = native(installed ? userFolder : programFolder);
    const QString file = folder + u'\\' % QLatin1String(kPasswordFileName);
    const QString fallback = native(programFolder + u'/' % QLatin1String(kDefaultPasswordFileName));
    PasswordFolder result{ folder, {}, {} };
    try {
        if (installed && userFolder.isEmpty())
            throw Error(QStringLiteral("Не удалось найти папку данных пользователя (%APPDATA%), "
                                       "где хранится файл пароля"));
        if (!QFileInfo(folder).isDir())
            createPrivateFolder(folder);
        // A file there, even one that is not a regular file, is the user's: the gates say
        // what is wrong with it.
        const QFileInfo existing(file);
        if (!existing.exists() && !existing.isSymLink()) {
            // Fails rather than replace a file that a second start copied meanwhile.
            if (const DWORD reason = copyWhole(fallback, file); reason != 0) {
                if (reason == ERROR_FILE_NOT_FOUND || reason == ERROR_PATH_NOT_FOUND)
                    throw Error(
                        fileMessage(QStringLiteral("Нет файла пароля новой установки"), fallback,
                            QStringLiteral("без него программе не с чем сверить пароль; распакуйте "
                                           "архив или установите программу заново")));
                const QString refused = systemMessage(
                    QStringLiteral("Не удалось создать файл пароля"), file, int(reason));
                if (reason != ERROR_FILE_EXISTS && !installed) {
                    // The zip unpacked where it cannot be written: the gates read the default
                    // where it is, and the user learns why the password cannot change.
                    result.checkedFile = fallback;
                    result.warning = refused
                        % QStringLiteral(". Пароль проверяется по файлу пароля новой установки "
                                         "«%1», а новый пароль здесь сохранить нельзя. ")
                              .arg(fallback)
                        % moveAdvice();
                    return result;
                }
                if (reason != ERROR_FILE_EXISTS)
                    throw Error(refused);
            }
        }
        if (!installed && !writable(folder))
            result.warning = fileMessage(QStringLiteral("Папка программы закрыта для записи"),
                                 folder, QStringLiteral("пароль здесь нельзя будет изменить"))
                % QStringLiteral(". ") % moveAdvice();
    } catch (const Error &e) {
        result.warning = e.message();
    }
    return result;
}

QString userDataFolder()
{
    PWSTR roaming = nullptr;
    QString folder;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &roaming)))
        folder = QString::fromWCharArray(roaming) + QStringLiteral("\\Vanterel");
    CoTaskMemFree(roaming);
    return folder;
}

} // namespace vanterel
