#include "terminal.h"

#include "cipher/amount.h"
#include "cipher/error.h"
#include "cipher/speed.h"
#include "streams.h"
#include "terminalecho.h"

#include <QElapsedTimer>

#include <cstdio>
#include <memory>

#ifdef Q_OS_WIN
#include <io.h>
#define VANTEREL_ISATTY _isatty
#define VANTEREL_FILENO _fileno
#else
#include <unistd.h>
#define VANTEREL_ISATTY isatty
#define VANTEREL_FILENO fileno
#endif

namespace vanterel::cli {

namespace {

const QString kStandardOutputName = QStringLiteral("стандартный вывод");
const QString kStandardInputName = QStringLiteral("стандартный ввод");

bool g_progressShown = false;

// Erases a progress line that is showing, before anything else is printed on the terminal.
void endProgressLine()
{
    if (g_progressShown) {
        std::fputs("\r\033[K", stderr);
        g_progressShown = false;
    }
}

void writeError(QByteArrayView bytes)
{
    std::fwrite(bytes.data(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

} // namespace

void printOut(const QString &line)
{
    endProgressLine();
    writeAll(kStandardOutput, QByteArray(line.toUtf8() + '\n'),
        QStringLiteral("Не удалось вывести текст в"), kStandardOutputName);
}

void printKey(const QByteArray &key)
{
    endProgressLine();
    const QString what = QStringLiteral("Не удалось вывести ключ в");
    try {
        writeAll(kStandardOutput, QByteArray(key + '\n'), what, kStandardOutputName);
        confirmWritten(kStandardOutput, what, kStandardOutputName);
    } catch (const Error &e) {
        throw Error(e.message() + QStringLiteral("; без ключа результат не сохранён"));
    }
}

void finishOutput()
{
    confirmWritten(
        kStandardOutput, QStringLiteral("Не удалось вывести текст в"), kStandardOutputName);
}

void printError(const QString &line)
{
    endProgressLine();
    writeError(QByteArray(line.toUtf8() + '\n'));
}

const QString &standardInputName()
{
    return kStandardInputName;
}

QByteArray readKeyFromStdin()
{
    if (!VANTEREL_ISATTY(kStandardInput))
        return readKeyLine(kStandardInput, kStandardInputName);
    endProgressLine();
    QByteArray key;
    {
        const EchoOff echoOff; // before the prompt: what is typed after it is never shown
        writeError(QStringLiteral("Ключ (ввод не отображается): ").toUtf8());
        key = readKeyLine(kStandardInput, kStandardInputName);
    }
    writeError("\n"); // the line break that was typed without echo
    return key;
}

struct ProgressLine::State {
    QString label;
    qint64 total = 0;
    QElapsedTimer clock;
    qint64 shownAt = 0; // nothing for work shorter than the first interval
};

ProgressLine::ProgressLine(const QString &label, qint64 total)
{
    if (!VANTEREL_ISATTY(VANTEREL_FILENO(stderr)))
        return;
    m_state = std::make_shared<State>();
    m_state->label = label;
    m_state->total = total;
    m_state->clock.start();
}

ProgressLine::~ProgressLine()
{
    endProgressLine();
}

ProgressHook ProgressLine::hook(qint64 offset) const
{
    if (!m_state)
        return {};
    return [state = m_state, offset](qint64 partDone) {
        const qint64 elapsed = state->clock.elapsed();
        if (elapsed - state->shownAt < 200)
            return true;
        state->shownAt = elapsed;
        const qint64 done = offset + partDone;
        // Of a source whose size is unknown (a pipe) only the amount so far can be told.
        const QString amount = state->total < 0
            ? amountText(done)
            : QStringLiteral("%1%").arg(state->total > 0 ? done * 100 / state->total : 100, 3);
        const QString text = QStringLiteral("\r%1: %2 (%3)\033[K")
                                 .arg(state->label, amount, speedText(done, elapsed));
        const QByteArray bytes = text.toUtf8();
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
        g_progressShown = true;
        return true;
    };
}

} // namespace vanterel::cli
