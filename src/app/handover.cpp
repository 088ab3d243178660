#include "handover.h"

#include "base/error.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

namespace vanterel::gui {

namespace {

const QByteArray kMagic = QByteArrayLiteral("VANTEREL-FILES-1");
constexpr int kAnswerMs = 15000; // the running program answers between two blocks of a pass
constexpr int kMaxSenders = 8;
constexpr char kTaken = 1;

} // namespace

QString handOverKey(const QString &sessionParts)
{
    const QByteArray parts = (sessionParts + QChar(0) + QDir::currentPath()).toUtf8();
    return QString::fromLatin1(
        QCryptographicHash::hash(parts, QCryptographicHash::Sha256).toHex().left(24));
}

QByteArray handOverMessage(const QList<HandedFile> &files)
{
    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    out.writeRawData(kMagic.constData(), int(kMagic.size()));
    out << quint32(files.size());
    for (const HandedFile &file : files) {
        const QByteArray path = file.path.toUtf8();
        out << quint8(file.window) << quint32(path.size());
        out.writeRawData(path.constData(), int(path.size()));
    }
    return message;
}

std::optional<QList<HandedFile>> readHandOverMessage(const QByteArray &message)
{
    if (message.size() > kMaxHandOverMessage || !message.startsWith(kMagic))
        return std::nullopt;
    QDataStream in(message.sliced(kMagic.size()));
    quint32 count = 0;
    in >> count;
    // Each file takes at least its window, its length and one byte of its path.
    if (in.status() != QDataStream::Ok || count > quint32(message.size() / 6))
        return std::nullopt;
    QList<HandedFile> files;
    for (quint32 i = 0; i < count; ++i) {
        quint8 window = 0;
        quint32 length = 0;
        in >> window >> length;
        if (in.status() != QDataStream::Ok || length == 0 || length > kMaxHandOverPath
            || (window != quint8(FileWindow::CryptFile)
                && window != quint8(FileWindow::UncryptFile)))
            return std::nullopt;
        QByteArray bytes(qsizetype(length), Qt::Uninitialized);
        if (in.readRawData(bytes.data(), int(length)) != int(length))
            return std::nullopt;
        const QString path = QString::fromUtf8(bytes);
        // Only text that is UTF-8 as it stands, and only full paths.
        if (path.toUtf8() != bytes || path.contains(QChar(0)) || !QDir::isAbsolutePath(path))
            return std::nullopt;
        files.append({ FileWindow(window), path });
    }
    if (!in.atEnd())
        return std::nullopt;
    return files;
}

RunningProgram::RunningProgram(std::unique_ptr<QLocalServer> server, Receiver receive)
    : m_server(std::move(server))
    , m_receive(std::move(receive))
{
    connect(m_server.get(), &QLocalServer::newConnection, this, &RunningProgram::takeConnection);
}

RunningProgram::RunningProgram(
    const HandOverPlace &place, std::unique_ptr<HandOverLock> lock, Receiver receive)
    : m_place(place)
    , m_lock(std::move(lock))
    , m_receive(std::move(receive))
{
}

RunningProgram::~RunningProgram() = default;

bool RunningProgram::listen()
{
    if (m_server)
        return true;
    if (!m_place)
        return false;
    const HandOverPlace place = *std::exchange(m_place, std::nullopt);
    const std::unique_ptr<HandOverLock> lock = std::move(m_lock);
    // Nobody listens: a socket left by a program that ended goes.
    QLocalServer::removeServer(place.serverName);
    auto server = std::make_unique<QLocalServer>();
    if (!place.inPrivateFolder)
        server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(place.serverName))
        return false;
    m_server = std::move(server);
    connect(m_server.get(), &QLocalServer::newConnection, this, &RunningProgram::takeConnection);
    return true;
}

void RunningProgram::takeConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (findChildren<QLocalSocket *>(Qt::FindDirectChildrenOnly).size() > kMaxSenders
            || !startedByThisUser(*socket)) {
            socket->abort();
            continue;
        }
        // Each sender gets a few seconds for its message, and no more than the limit.
        QTimer::singleShot(kHandOverSenderMs, socket, [socket] { socket->abort(); });
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, socket, [this, socket, buffer] {
            *buffer += socket->read(4 + kMaxHandOverMessage - buffer->size());
            if (buffer->size() < 4)
                return;
            QDataStream lengthIn(buffer->first(4));
            quint32 length = 0;
            lengthIn >> length;
            if (length > kMaxHandOverMessage || buffer->size() > 4 + qsizetype(length)) {
                socket->abort();
                return;
            }
            if (buffer->size() < 4 + qsizetype(length))
                return;
            const std::optional<QList<HandedFile>> files = readHandOverMessage(buffer->sliced(4));
            if (!files) {
                socket->abort();
                return;
            }
            // One message per connection. The sender closes its end once it has read the
            // answer (or the time runs out): closing this end first could drop the answer
            // unread, as a Windows pipe does.
            disconnect(socket, &QLocalSocket::readyRead, socket, nullptr);
            socket->write(&kTaken, 1);
            socket->flush();
            // Handed on once this handler has returned: whatever the files lead to (a window
            // to the front, a refusal shown) must not run inside the socket's own signal, which
            // the socket, closed by its sender meanwhile, may not outlive.
            QMetaObject::invokeMethod(
                this, [this, taken = *files] { m_receive(taken); }, Qt::QueuedConnection);
        });
    }
}

namespace {

// Sends `files` to the program listening on `socket`; throws Error unless it took them.
void send(QLocalSocket &socket, const QList<HandedFile> &files)
{
    const QByteArray message = handOverMessage(files);
    if (message.size() > kMaxHandOverMessage)
        throw Error(QStringLiteral("Программа Vanterel уже запущена, а файлов выбрано слишком "
                                   "много, чтобы передать их за один раз: выберите меньше"));
    QByteArray framed;
    QDataStream(&framed, QIODevice::WriteOnly) << quint32(message.size());
    framed += message;
    socket.write(framed);
    const auto refused = [&socket] {
        return Error(QStringLiteral("Программа Vanterel уже запущена, но не приняла файлы: %1")
                         .arg(socket.errorString()));
    };
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(kAnswerMs))
            throw refused();
    char answer = 0;
    if (!socket.waitForReadyRead(kAnswerMs) || socket.read(&answer, 1) != 1 || answer != kTaken)
        throw refused();
}

} // namespace

StartRole handOverOrRun(const QList<HandedFile> &files, RunningProgram::Receiver receive,
    const std::optional<HandOverPlace> &place, bool listenLater)
{
    if (!place)
        return {};
    // Held until this start either handed over or listens, so that of two starts at once one
    // runs and the other hands over to it.
    std::unique_ptr<HandOverLock> lock = lockHandOver(place->lockPath, kAnswerMs);
    if (!lock)
        return {};
    QLocalSocket socket;
    switch (connectToRunningProgram(socket, place->serverName)) {
    case RunningProgramFound::Connected:
        send(socket, files);
        return { true, nullptr };
    case RunningProgramFound::Unsafe:
        return {};
    case RunningProgramFound::NoneListens:
        break;
    }
    auto running = std::make_unique<RunningProgram>(*place, std::move(lock), std::move(receive));
    if (!listenLater && !running->listen())
        return {};
    return { false, std::move(running) };
}

} // namespace vanterel::gui
