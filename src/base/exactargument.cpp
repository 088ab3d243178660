/*
 * Decodes argument bytes to text and accepts them only if encoding that text again gives the same
 * bytes. The message for a refused argument applies this test piece by piece.
 */
#include "exactargument.h"

#include <QFile>
#include <QStringBuilder>
#include <QStringDecoder>

namespace vanterel {

QString argumentText(QByteArrayView bytes)
{
    // Stateless turns a sequence cut off at the end into a replacement character instead of
    // holding it back, so the round trip fails.
    QStringDecoder utf8(QStringDecoder::Utf8,
        QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    return utf8(bytes);
}

bool isExactArgument(QByteArrayView bytes)
{
    return QFile::encodeName(argumentText(bytes)) == bytes;
}

QString shownArgument(QByteArrayView bytes)
{
    QString text;
    for (qsizetype i = 0; i < bytes.size();) {
        qsizetype length = 0; // of the character that starts here, 0 when it is none
        // Control bytes would pass the round trip, so they skip the search and keep length 0.
        if (const auto lead = uchar(bytes[i]); lead >= 0x20 && lead != 0x7F)
            for (qsizetype n = 1; n <= 4 && i + n <= bytes.size() && length == 0; ++n)
                if (isExactArgument(bytes.sliced(i, n)))
                    length = n;
        // For bytes 61 FF, "a" is copied, then FF matches at no length and becomes \xFF.
        if (length > 0) {
            text += argumentText(bytes.sliced(i, length));
        } else {
            text += u"\\x" % QString::number(uchar(bytes[i]), 16).toUpper().rightJustified(2, u'0');
            length = 1;
        }
        i += length;
    }
    return text;
}

QString notExactMessage(QByteArrayView bytes)
{
    return QStringLiteral("аргумент «%1» не является текстом в UTF-8: имя файла используется "
                          "только в точности таким, как дано")
        .arg(shownArgument(bytes));
}

} // namespace vanterel
