#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vanterel::gui {

// The windows a file can be handed to: the program's start puts it into the source box.
enum class FileWindow : quint8 { CryptFile = 1, UncryptFile = 2 };

// A file handed to the program, from its command line or by a later start, and the window it
// is for.
struct HandedFile {
    FileWindow window = FileWindow::CryptFile;
    QString path; // in full
    friend bool operator==(const HandedFile &, const HandedFile &) = default;
};

// The program's command line exactly as given: the name it was started by, and every argument,
// each of which can only ever name a file. An argument that is not text in the system's
// encoding is refused here, since any text made of it would name another file.
struct CommandLine {
    QString programName;
    QStringList arguments;
    QStringList refusals; // messages, in Russian, naming each argument refused
};
CommandLine readCommandLine(int argc, char *argv[]);

// The window the program's name asks for: "vanterel-encrypt" Crypt file, "vanterel-decrypt"
// Uncrypt file, on Windows with ".exe" too; nothing for any other name.
std::optional<FileWindow> windowOfProgramName(const QString &programName);
// The window for `path`: the one the name asks for, and otherwise Uncrypt file for a name
// ending in ".enc", as the program names what it encrypts, and Crypt file for any other.
FileWindow windowFor(std::optional<FileWindow> asked, const QString &path);

// The files a command line hands to the program, in the order given, each in full (a relative
// one from the current folder, the rest of the name as given), each checked by checkedFile();
// those refused add their messages to `refusals`.
QList<HandedFile> handedFiles(const CommandLine &commandLine, QStringList &refusals);

// Throws Error, naming the file and the reason, unless `path` is a full path to an existing
// regular file that can be read. Nothing but a regular file is ever opened: a device or a pipe
// is refused by its kind alone.
void checkHandedFile(const QString &path);

} // namespace vanterel::gui
