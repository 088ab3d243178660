// The key on the Windows clipboard, as other programs see it through the system: plain text,
// and the three registered formats that keep it out of clipboard history, the cloud
// clipboard and clipboard monitors, each a DWORD 0. Runs on the real windows platform.

#include "app/clipboard.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>

#include <windows.h>

#include <cstring>

class TestClipboardWin : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void keyIsMarkedForOtherPrograms();
};

namespace {

// The bytes another program gets for a registered format, or nothing when it is not there.
QByteArray clipboardData(const wchar_t *format)
{
    const UINT id = RegisterClipboardFormatW(format);
    QByteArray bytes;
    if (!OpenClipboard(nullptr))
        return bytes;
    if (const HANDLE data = GetClipboardData(id)) {
        if (const void *p = GlobalLock(data)) {
            bytes = QByteArray(static_cast<const char *>(p), qsizetype(GlobalSize(data)));
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return bytes;
}

QString clipboardText()
{
    QString text;
    if (!OpenClipboard(nullptr))
        return text;
    if (const HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto *p = static_cast<const wchar_t *>(GlobalLock(data))) {
            text = QString::fromWCharArray(p);
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

} // namespace

void TestClipboardWin::keyIsMarkedForOtherPrograms()
{
    vanterel::gui::copySecret(QStringLiteral("90817263"));
    QCOMPARE(clipboardText(), QStringLiteral("90817263"));
    for (const wchar_t *format : { L"ExcludeClipboardContentFromMonitorProcessing",
             L"CanIncludeInClipboardHistory", L"CanUploadToCloudClipboard" }) {
        const QByteArray data = clipboardData(format);
        QVERIFY2(data.size() >= 4, qPrintable(QString::fromWCharArray(format)));
        DWORD value = 1;
        std::memcpy(&value, data.constData(), sizeof value);
        QCOMPARE(value, DWORD(0));
    }
}

QTEST_MAIN(TestClipboardWin)
#include "tst_clipboard_win.moc"
