#include "terminal.h"

#include "base/amount.h"
#include "base/error.h"
#include "base/speed.h"
#include "console.h"
#include "streams.h"
#include "terminalecho.h"

#include <QElapsedTimer>

#include <cstdio>
#include <memory>

namespace vanterel::cli {

namespace {

const QString kStandardOutputName = QStringLiteral("стандартный вывод");
const QString kStandardInputName = QStringLiteral("стандартный ввод");

constexpr int kStandardError = 2;

// The length of the progress line showing, 0 while none is.
qsizetype g_progressWidth = 0;

void writeError(const QString &text)
{
    if (writeToConsole(kStandardError, text))
        return;
    const QByteArray bytes = streamBytes(text);
    std::fwrite(bytes.data(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

// Erases a progress line that is showing, before anything else is printed on the terminal.
void endProgressLine()
{
    if (g_progressWidth > 0) {
        writeError(progressLineErase(g_progressWidth));
        g_progressWidth = 0;
    }
}

} // namespace

void printOut(const QString &line)
{
    endProgressLine();
    if (writeToConsole(kStandardOutput, line + u'\n'))
        return;
    writeAll(kStandardOutput, streamBytes(line + u'\n'),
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
    writeError(line + u'\n');
}

const QString &standardInputName()
{
    return kStandardInputName;
}

QByteArray readKeyFromStdin()
{
    if (!isTerminal(kStandardInput))
        return readKeyLine(kStandardInput, kStandardInputName);
    endProgressLine();
    QByteArray key;
    {
        const EchoOff echoOff; // before the prompt: what is typed after it is never shown
        writeError(QStringLiteral("Ключ (ввод не отображается): "));
        key = readKeyLine(kStandardInput, kStandardInputName);
    }
    writeError(QStringLiteral("\n")); // the line break that was typed without echo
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
    if (!isTerminal(kStandardError))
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
        const QString text
            = QStringLiteral("%1: %2 (%3)").arg(state->label, amount, speedText(done, elapsed));
        writeError(u'\r' % text % progressLineEnd(text.size(), g_progressWidth));
        g_progressWidth = text.size();
        return true;
    };
}

} // namespace vanterel::cli
