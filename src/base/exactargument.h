#pragma once

#include <QByteArrayView>
#include <QString>

namespace vanterel {

// A command-line argument that arrived as bytes (on Unix), read as UTF-8 with a leading
// byte-order mark kept (Qt's own decoding drops it, and "\uFEFFa" would name the file "a").
QString argumentText(QByteArrayView bytes);
// Whether argumentText() names the same file as the bytes once turned back into bytes. An
// argument that is not UTF-8 would name another file, so it is refused instead.
bool isExactArgument(QByteArrayView bytes);

// The argument for a message: each character that is UTF-8 as it is, every other byte and
// every control character as \xHH, so that the message shows what was given and no more.
QString shownArgument(QByteArrayView bytes);

// Why an argument that exactArgument() refused is refused, showing it.
QString notExactMessage(QByteArrayView bytes);

} // namespace vanterel
