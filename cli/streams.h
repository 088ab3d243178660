#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace vanterel::cli {

// Standard input, output and error used through their descriptors, with no buffer of the C
// library in between, so that every failure is seen and reported with its reason. The
// functions below take any descriptor: a key file is read and written the same way.
inline constexpr int kStandardInput = 0;
inline constexpr int kStandardOutput = 1;

// Gives each standard descriptor the program was started without a stand-in that fails
// every use (/dev/null opened the other way round). Otherwise the first file the program
// opens would take that number, and a key printed to standard output would land in it.
// Called before anything else opens a file.
void guardStandardStreams();

// Writes all of `bytes` to `fd`, resuming after short writes. Throws Error
// "<what> «<name>»: <reason>", or Cancelled when a signal asked the program to stop while
// the write waited.
void writeAll(int fd, QByteArrayView bytes, const QString &what, const QString &name);
// Makes sure that what was written to `fd` was taken: a regular file is forced onto the
// disk, and since a file on a network share may report a failed write only when a
// descriptor of it is closed, a duplicate is closed. Throws Error as writeAll() does.
void confirmWritten(int fd, const QString &what, const QString &name);

// The longest key line read, without its line break: far more than any key typed or
// generated, and a bound on what hostile input can make the program hold.
inline constexpr qsizetype kMaxKeyLine = 64 * 1024;

// The first line read from `fd`, without its line break (LF or CR LF); a line longer than
// kMaxKeyLine is refused. What follows the line is left unread where `fd` can tell where
// the line ended (a file; a pipe or a terminal is read a byte at a time). Throws Error
// naming `name`, or Cancelled when a signal asked the program to stop while it waited.
QByteArray readKeyLine(int fd, const QString &name);

} // namespace vanterel::cli
