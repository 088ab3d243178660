#include "cliprocess.h"
#include "testutil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLibraryInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using Result = testutil::CliResult;
using namespace Qt::StringLiterals;

// AddressSanitizer and ThreadSanitizer reserve their shadow memory, terabytes of address
// space, as a program starts, so a sanitized companion cannot start under a data limit: those
// builds run the hostile archives for the sanitizer's own checks, and the ordinary build checks
// the bound.
constexpr bool kDataLimitsWork = !testutil::kSanitized;

class TestCli : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void encryptDecryptRoundTrip();
    void helpIsRussian();
    void keyLengthOption_data();
    void keyLengthOption();
    void failures_data();
    void failures();
    void argumentsAsGiven_data();
    void argumentsAsGiven();
    void packListUnpack();
    void archiveIsAsPrivateAsItsMostPrivateMember();
    void unpackWritesOnlyWhenEveryMemberHasItsFile_data();
    void unpackWritesOnlyWhenEveryMemberHasItsFile();
    void unpackRefusesAnArchiveItCannotReadTwice();
    void packIsAllOrNothing();
    void namesThatReachOneFile_data();
    void namesThatReachOneFile();
    void oneFolderMountedTwice();
    void noThreadToSpare();
    void keyFiles();
    void keyFileFailures_data();
    void keyFileFailures();
    void progressOfAPipe_data();
    void progressOfAPipe();
    void hostileArchivesInBoundedMemory_data();
    void hostileArchivesInBoundedMemory();

private:
    // `dataLimit` (bytes, Unix only) caps the memory the companion may allocate.
    Result run(const QStringList &args, const QByteArray &input = {}, qint64 dataLimit = 0);
    QString path(const QString &name) const { return m_dir->filePath(name); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestCli::init()
{
    // The new folder is made before the assignment destroys the old object, which removes its
    // folder with all that is in it.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

Result TestCli::run(const QStringList &args, const QByteArray &input, qint64 dataLimit)
{
    return testutil::runCli(m_dir->path(), args, input, [dataLimit](QProcess &p) {
#ifdef Q_OS_UNIX
        // Zero means no limit. The modifier runs in the child between fork and exec, so the limit
        // binds the companion and not the test process.
        if (dataLimit > 0)
            p.setChildProcessModifier([dataLimit] {
                // Soft and hard limit are set alike, so an ordinary process cannot raise its own
                // again.
                const rlimit limit{ rlim_t(dataLimit), rlim_t(dataLimit) };
                setrlimit(RLIMIT_DATA, &limit);
            });
#else
        Q_UNUSED(p);
        Q_UNUSED(dataLimit);
#endif
    });
}

// The help in Russian throughout, the toolkit's words too, naming the program by its name and
// saying what --key-out does to the key file's rights on this system.
void TestCli::helpIsRussian()
{
    if (!QFile::exists(
            QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_ru.qm")))
        QSKIP("the toolkit's Russian translation is not installed");
    const Result r = run({ QStringLiteral("--help") });
    QCOMPARE(r.status, 0);
    QVERIFY2(r.out.startsWith(QStringLiteral("Использование: vanterel-cli [параметры] команда\n")),
        qPrintable(r.out));
    QVERIFY2(!r.out.contains(QLatin1String("--help-all")), qPrintable(r.out));
    for (const char *english : { "Usage", "Options", "Arguments", "Displays", "command" })
        QVERIFY2(!r.out.contains(QLatin1String(english)), english);
#ifdef Q_OS_WIN
    const QString rights = QStringLiteral("как у папки");
#else
    const QString rights = QStringLiteral("права 0600");
#endif
    const QString keyOut = r.out.mid(r.out.indexOf(QStringLiteral("--key-out <FILE>")));
    QVERIFY2(keyOut.simplified().contains(rights), qPrintable(keyOut));
}

void TestCli::encryptDecryptRoundTrip()
{
    const QByteArray data = testutil::pattern(100000);
    QVERIFY(testutil::writeAll(path(QStringLiteral("письмо.txt")), data));
    const Result enc = run(
        { QStringLiteral("encrypt"), QStringLiteral("письмо.txt"), QStringLiteral("шифр.bin") });
    QCOMPARE(enc.status, 0);
    // The key must be the only thing on standard output: six digits from 0 to 8 and a line break.
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-8]{6}\n$")).match(enc.out).hasMatch(),
        qPrintable(enc.out));
    QCOMPARE(enc.err, QString());
    const QByteArray key = enc.out.trimmed().toLatin1();

    // The line ends in CR LF here, and the CR must not count as a character of the key, whose
    // length decides which shift falls where.
    const Result dec = run(
        { QStringLiteral("decrypt"), QStringLiteral("шифр.bin"), QStringLiteral("снова.txt") },
        key + "\r\n");
    QCOMPARE(dec.status, 0);
    QCOMPARE(dec.out + dec.err, QString());
    QVERIFY(testutil::readAll(path(QStringLiteral("снова.txt"))) == data);

    // A key with one character more is another key: other bytes, same length, success.
    QCOMPARE(
        run({ QStringLiteral("decrypt"), QStringLiteral("шифр.bin"), QStringLiteral("other.txt") },
            key + "0\n")
            .status,
        0);
    // Nothing in the result tells a wrong key from the right one, which is why the run reports
    // success. The extra character changes the key's length, and with it the shift due at a
    // position.
    const QByteArray other = testutil::readAll(path(QStringLiteral("other.txt")));
    QCOMPARE(other.size(), data.size());
    QVERIFY(other != data);
}

void TestCli::keyLengthOption_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("length");
    // 3 and 200 are the ends of the accepted range, both included; 2 and 201 are refused in
    // `failures`.
    QTest::newRow("shortest") << "3" << 3;
    QTest::newRow("12") << "12" << 12;
    QTest::newRow("leading zeros") << "006" << 6;
    QTest::newRow("longest") << "200" << 200;
}

void TestCli::keyLengthOption()
{
    QFETCH(QString, text);
    QFETCH(int, length);
    QVERIFY(testutil::writeAll(path(QStringLiteral("a")), "abc"));
    const Result r = run({ QStringLiteral("encrypt"), QStringLiteral("--length"), text,
        QStringLiteral("a"), QStringLiteral("b") });
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out.trimmed().size(), length);
}

void TestCli::failures_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message"); // a piece of standard error
    const auto l = [](const char *s) { return QString::fromUtf8(s).split(u' '); };
    QTest::newRow("no command") << QStringList() << QByteArray() << 2 << "команда";
    QTest::newRow("unknown command") << l("shred x") << QByteArray() << 2 << "shred";
    QTest::newRow("missing argument") << l("encrypt a.txt") << QByteArray() << 2 << "encrypt";
    QTest::newRow("unknown option")
        << l("encrypt --bogus a.txt b") << QByteArray() << 2 << "неизвестный параметр «--bogus»";
    // A companion without windows has no toolkit options to show, so no --help-all either.
    QTest::newRow("help with the toolkit's options")
        << l("--help-all") << QByteArray() << 2 << "неизвестный параметр «--help-all»";
    QTest::newRow("option without its value") << l("encrypt a.txt b --length") << QByteArray() << 2
                                              << "не указано значение параметра «--length»";
    QTest::newRow("value of an option without one")
        << l("--version=1") << QByteArray() << 2 << "параметр «--version» не принимает значения";
    QTest::newRow("length on decrypt")
        << l("decrypt --length 5 a.txt b") << QByteArray("1\n") << 2 << "--length";
    // A length that cannot be, or a key line that is not the digits of a key, is wrong usage.
    for (const char *length : { "abc", "0", "2", "-5", "", "3.5", "1000000000000", "201", "$10" })
        QTest::addRow("length «%s»", length)
            << QStringList{ QStringLiteral("encrypt"), QStringLiteral("--length"),
                   QString::fromLatin1(length), QStringLiteral("a.txt"), QStringLiteral("b") }
            << QByteArray() << 2 << "--length принимает целое число от 3 до 200";
    QTest::newRow("length of pack")
        << l("pack --length=201 b a.txt") << QByteArray() << 2 << "от 3 до 200";
    for (const char *key : { " 301484", "301484 ", "30x484", "ab", "301484\t" })
        QTest::addRow("key line «%s»", key)
            << l("decrypt a.txt b") << QByteArray(key) + '\n'
            << 2 << "Неверная строка ключа в «стандартный ввод»: знак";
    QTest::newRow("key file line")
        << l("unpack --key-file bad.key arc.bin b") << QByteArray() << 2 << "«bad.key»: знак 3 ";
    QTest::newRow("missing source")
        << l("encrypt нет.txt b") << QByteArray() << 1 << "«нет.txt»: нет такого файла";
    // A name with a line break or a terminal's escape is shown escaped, the message one line.
    QTest::newRow("name with a line break")
        << QStringList{ QStringLiteral("encrypt"), QStringLiteral("нет\nфайла"),
               QStringLiteral("b") }
        << QByteArray() << 1
#ifdef Q_OS_WIN
        << "«нет\\nфайла»: недопустимое имя файла"; // no Windows name holds a line break
#else
        << "«нет\\nфайла»: нет такого файла";
#endif
    QTest::newRow("name with an escape") << QStringList{ QStringLiteral("encrypt"),
        QStringLiteral("\x1b[2Jнет"), QStringLiteral("b") }
                                         << QByteArray() << 1 << "«\\x1b[2Jнет»";
    // Windows words it as missing rights; a folder is named as one, as for a destination.
    QTest::newRow("folder as the source")
        << l("encrypt . b") << QByteArray() << 1 << "«.»: это папка, а не файл";
    QTest::newRow("folder as the key file")
        << l("decrypt --key-file . a.txt b") << QByteArray() << 1 << "это папка, а не файл";
    QTest::newRow("empty key") << l("decrypt a.txt b") << QByteArray("\n") << 1 << "Ключ";
    QTest::newRow("no key at all") << l("decrypt a.txt b") << QByteArray() << 1 << "Ключ";
    QTest::newRow("output is input") << l("encrypt a.txt ./a.txt") << QByteArray() << 1 << "a.txt";
    QTest::newRow("not an archive")
        << l("list a.txt") << QByteArray() << 1 << "не является архивом";
    QTest::newRow("unpack into the archive")
        << l("unpack arc.bin arc.bin") << QByteArray("123\n") << 1 << "arc.bin";
    QTest::newRow("member count mismatch")
        << l("unpack arc.bin x y") << QByteArray("123\n") << 1 << "членов в архиве: 1";
    QTest::newRow("pack the archive into itself")
        << l("pack arc.bin a.txt arc.bin") << QByteArray() << 1 << "arc.bin";
}

void TestCli::failures()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, input);
    QFETCH(int, status);
    QFETCH(QString, message);
    QVERIFY(testutil::writeAll(path(QStringLiteral("a.txt")), "source text"));
    // A member is its bytes followed by the marker `|end|`, so this is an archive of one member of
    // three bytes, and naming two files for it is a mismatch.
    QVERIFY(testutil::writeAll(path(QStringLiteral("arc.bin")), "xyz|end|"));
    QVERIFY(testutil::writeAll(path(QStringLiteral("bad.key")), "12 3\n"));
    const Result r = run(args, input);
    QCOMPARE(r.status, status);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    // A key printed by a failed command would be taken for the key of a result that does not
    // exist.
    QCOMPARE(r.out, QString());
    QCOMPARE(testutil::readAll(path(QStringLiteral("a.txt"))), QByteArray("source text"));
    QCOMPARE(testutil::readAll(path(QStringLiteral("arc.bin"))), QByteArray("xyz|end|"));
    // `entryList` sorts by name, and comparing the whole list also catches an output file left
    // behind, such as "b" or "x".
    const QStringList left = QDir(m_dir->path()).entryList(QDir::Files);
    QCOMPARE(left,
        (QStringList{
            QStringLiteral("a.txt"), QStringLiteral("arc.bin"), QStringLiteral("bad.key") }));
}

void TestCli::argumentsAsGiven_data()
{
    // A shell script, since only a shell passes on bytes that are not text; "$CLI" is the
    // companion, and the script prints what became of the files.
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("message"); // a piece of standard error
    // Octal 376 and 377 are the bytes FE and FF, which occur in no UTF-8 text. The shell leaves
    // `m*` as it stands when nothing matches, so seeing it printed means that no output file was
    // made.
    QTest::newRow("names that are not UTF-8")
        << R"sh("$CLI" unpack two.arc "$(printf 'm\376')" "$(printf 'm\377')"; echo $?; echo m*)sh"
        << "2\nm*\n"
        << QStringLiteral("«m\\xFE» не является текстом в UTF-8");
    // The three octal bytes are EF BB BF. The file must exist under the name with the mark, and
    // not under plain "a".
    QTest::newRow("a name that starts with a byte-order mark")
        << R"sh("$CLI" encrypt s "$(printf '\357\273\277a')" >/dev/null; echo $?;)sh"
           R"sh( test -s "$(printf '\357\273\277a')" && echo kept; test -e a || echo "no a")sh"
        << "0\nkept\nno a\n"
        << QString();
    // An octal escape takes at most three digits, so the final 5 is the character 5. Without the
    // mark it would be a valid length, hence status 2 shows that the mark was not dropped.
    QTest::newRow("a number that starts with a byte-order mark")
        << R"sh("$CLI" encrypt --length "$(printf '\357\273\2775')" s k; echo $?; echo k*)sh"
        << "2\nk*\n"
        << QStringLiteral("--length принимает целое число");
}

// Arguments reach the program unaltered: a name is used exactly as given, or refused before
// anything is written.
void TestCli::argumentsAsGiven()
{
    QFETCH(QString, script);
    QFETCH(QString, out);
    QFETCH(QString, message);
#ifdef Q_OS_WIN
    QSKIP("names as bytes and a POSIX shell are matters of POSIX systems");
#endif
    QVERIFY(testutil::writeAll(path(QStringLiteral("s")), "source"));
    QVERIFY(testutil::writeAll(path(QStringLiteral("two.arc")), "ab|end|cd|end|"));
    // The hook replaces the program by the shell, which gets `-c` and the script as arguments. The
    // exit status in `r` is then the shell's own, so the companion's is printed by the script and
    // compared as part of the output.
    const Result r
        = testutil::runCli(m_dir->path(), { QStringLiteral("-c"), script }, {}, [](QProcess &p) {
              QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
              env.insert(QStringLiteral("CLI"), QStringLiteral(VANTEREL_CLI));
              p.setProcessEnvironment(env);
              p.setProgram(QStringLiteral("/bin/sh"));
          });
    QCOMPARE(r.out, out);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
}

void TestCli::packListUnpack()
{
    QVERIFY(testutil::writeAll(path(QStringLiteral("один")), "1234"));
    QVERIFY(testutil::writeAll(path(QStringLiteral("два")), ""));
    QVERIFY(testutil::writeAll(path(QStringLiteral("три")), "1234567"));
    const Result p = run({ QStringLiteral("pack"), QStringLiteral("архив"), QStringLiteral("один"),
        QStringLiteral("два"), QStringLiteral("три") });
    QCOMPARE(p.status, 0);
    // 4 + 0 + 7 bytes of members and three markers of 5 bytes make 26: the archive has no header
    // or table.
    QCOMPARE(QFileInfo(path(QStringLiteral("архив"))).size(), 26);

    const Result l = run({ QStringLiteral("list"), QStringLiteral("архив") });
    QCOMPARE(l.status, 0);
    QCOMPARE(l.out, QStringLiteral("1\t4\n2\t0\n3\t7\n"));

    const Result u = run({ QStringLiteral("unpack"), QStringLiteral("архив"), QStringLiteral("1"),
                             QStringLiteral("2"), QStringLiteral("3") },
        p.out.toLatin1());
    QCOMPARE(u.status, 0);
    QCOMPARE(testutil::readAll(path(QStringLiteral("1"))), QByteArray("1234"));
    QVERIFY(QFile::exists(path(QStringLiteral("2"))));
    QCOMPARE(testutil::readAll(path(QStringLiteral("2"))), QByteArray());
    QCOMPARE(testutil::readAll(path(QStringLiteral("3"))), QByteArray("1234567"));

    // Overlapping markers: the second member would have a negative length.
    QVERIFY(testutil::writeAll(path(QStringLiteral("damaged")), "|end|end|"));
    // The markers share the middle bar: the first covers bytes 0 to 4, the second 4 to 8, so
    // member 2 would start at 5 and end at 4. Member 1 is sound, yet nothing may be listed.
    const Result damaged = run({ QStringLiteral("list"), QStringLiteral("damaged") });
    QCOMPARE(damaged.status, 1);
    QCOMPARE(damaged.out, QString());
    QVERIFY2(damaged.err.contains(QStringLiteral("№2")), qPrintable(damaged.err));
}

void TestCli::archiveIsAsPrivateAsItsMostPrivateMember()
{
#ifndef Q_OS_UNIX
    QSKIP("permission bits are a POSIX matter");
#else
    // With mask 022 a new file normally gets 0644, so the 0600 checked at the end has to come from
    // the private member. The mask belongs to the whole process and the child inherits it, hence
    // the guard that restores it even when a check returns early.
    const mode_t savedMask = ::umask(022);
    const auto restoreMask = qScopeGuard([savedMask] { ::umask(savedMask); });
    for (const char *member : { "open1", "private", "open2" })
        QVERIFY(testutil::writeAll(path(QString::fromLatin1(member)), member));
    // The private member stands between two open ones, so a rule that looks at just the first or
    // the last would fail.
    QVERIFY(::chmod(QFile::encodeName(path(QStringLiteral("private"))).constData(), 0600) == 0);
    const Result r = run({ QStringLiteral("pack"), QStringLiteral("archive"),
        QStringLiteral("open1"), QStringLiteral("private"), QStringLiteral("open2") });
    QCOMPARE(r.status, 0);
    struct stat st { };
    QCOMPARE(::stat(QFile::encodeName(path(QStringLiteral("archive"))).constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, mode_t(0600));
#endif
}

void TestCli::unpackWritesOnlyWhenEveryMemberHasItsFile_data()
{
    QTest::addColumn<QByteArray>("archive");
    QTest::addColumn<int>("files");
    QTest::addColumn<QString>("error"); // empty: every member unpacked
    // More members than the extraction keeps waiting for the count.
    QByteArray forty;
    // Member i is i copies of one letter, from 0 to 39 bytes long, so a member written to the
    // wrong file or cut short would show in the comparison.
    for (int i = 0; i < 40; ++i)
        forty += QByteArray(i, char('a' + i % 26)) + "|end|";
    QTest::newRow("as many files as members") << forty << 40 << QString();
    QTest::newRow("one file too few") << forty << 39 << QStringLiteral("членов в архиве: 40");
    QTest::newRow("one file too many") << forty << 41 << QStringLiteral("членов в архиве: 40");
    // Member 32 overlaps member 31's marker, after many members that could be written.
    QTest::newRow("a damaged member late")
        << QByteArray("a|end|").repeated(30) + "|end|end|" << 32 << QStringLiteral("№32");
}

void TestCli::unpackWritesOnlyWhenEveryMemberHasItsFile()
{
    QFETCH(QByteArray, archive);
    QFETCH(int, files);
    QFETCH(QString, error);
    QVERIFY(testutil::writeAll(path(QStringLiteral("arc")), archive));
    QStringList command{ QStringLiteral("unpack"), QStringLiteral("arc") };
    for (int i = 1; i <= files; ++i)
        command.append(QString::number(i));
    // A key of zeros leaves every byte as it is.
    const Result r = run(command, QByteArray("0\n"));
    const QStringList left = QDir(m_dir->path()).entryList(QDir::Files);
    if (!error.isEmpty()) {
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains(error), qPrintable(r.err));
        // The archive alone is left: in the row with late damage not even the 31 sound members
        // before it may have been written.
        QCOMPARE(left, QStringList{ QStringLiteral("arc") });
        return;
    }
    QCOMPARE(r.status, 0);
    QCOMPARE(left.size(), files + 1);
    // Putting the marker after each file rebuilds the archive, so one comparison covers the
    // content, the order and the count of the members.
    QByteArray joined;
    for (int i = 1; i <= files; ++i)
        joined += testutil::readAll(path(QString::number(i))) + "|end|";
    QCOMPARE(joined, archive);
}

void TestCli::unpackRefusesAnArchiveItCannotReadTwice()
{
#ifndef Q_OS_UNIX
    QSKIP("named pipes are a POSIX matter");
#else
    // The members are counted and extracted in two readings: a pipe is refused at once,
    // before the key is asked for, instead of waiting for a writer.
    QVERIFY(::mkfifo(QFile::encodeName(path(QStringLiteral("pipe"))).constData(), 0600) == 0);
    // An ordinary open of a named pipe for reading blocks until a writer comes, and there is none
    // here, so the refusal has to be made without waiting for one.
    const Result r
        = run({ QStringLiteral("unpack"), QStringLiteral("pipe"), QStringLiteral("x") }, "0\n");
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains(QStringLiteral("pipe")) && r.err.contains(QStringLiteral("канал")),
        qPrintable(r.err));
    QVERIFY(!QFile::exists(path(QStringLiteral("x"))));
#endif
}

void TestCli::packIsAllOrNothing()
{
    QVERIFY(testutil::writeAll(path(QStringLiteral("a")), "aaaa"));
    QVERIFY(testutil::writeAll(path(QStringLiteral("old.arc")), "old archive"));
    // One archive name exists and the other does not, and the missing member comes second, after
    // one that can be read. The old archive must keep its bytes and the new one must not appear.
    for (const QString &archive : { QStringLiteral("old.arc"), QStringLiteral("new.arc") }) {
        const Result r = run(
            { QStringLiteral("pack"), archive, QStringLiteral("a"), QStringLiteral("нет-файла") });
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains(QStringLiteral("нет-файла")), qPrintable(r.err));
        QCOMPARE(r.out, QString());
    }
    QCOMPARE(testutil::readAll(path(QStringLiteral("old.arc"))), QByteArray("old archive"));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files).size(), 2);
}

// The key written to a new private file instead of standard output, and read back from one.
void TestCli::namesThatReachOneFile_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("standardOutput"); // a file it is appended to, or none
    QTest::addColumn<QString>("message");
    const auto l = [](const char *s) { return QString::fromUtf8(s).split(u' '); };
    const QString twice = QStringLiteral("указан дважды");
    QTest::newRow("unpack, one name twice") << l("unpack two.arc out out") << QString() << twice;
    QTest::newRow("unpack, with ./") << l("unpack two.arc out ./out") << QString() << twice;
    QTest::newRow("unpack, a hard link") << l("unpack two.arc b.txt link") << QString() << twice;
    QTest::newRow("unpack, a symbolic link")
        << l("unpack two.arc b.txt symlink") << QString() << twice;
    // A link to a name not there yet leads where that name puts its file.
    QTest::newRow("unpack, a link to a new name")
        << l("unpack two.arc new toNew") << QString() << twice;
    QTest::newRow("unpack, a new name and a link to it")
        << l("unpack two.arc toNew new") << QString() << twice;
    QTest::newRow("encrypt, key into the result")
        << l("encrypt a.txt b.txt") << QStringLiteral("b.txt") << "это файл результата «b.txt»";
    QTest::newRow("encrypt, key into the source")
        << l("encrypt a.txt new") << QStringLiteral("a.txt") << "это исходный файл «a.txt»";
    QTest::newRow("pack, key into the archive")
        << l("pack b.txt a.txt") << QStringLiteral("b.txt") << "это файл результата «b.txt»";
}

// Two names that reach one file are refused before anything is written: one member would
// overwrite the other, or the key would be printed into a file that is then replaced.
void TestCli::namesThatReachOneFile()
{
    QFETCH(QStringList, args);
    QFETCH(QString, standardOutput);
    QFETCH(QString, message);
#ifdef Q_OS_WIN
    QSKIP("links and /dev/stdout are POSIX cases");
#else
    QVERIFY(testutil::writeAll(path(QStringLiteral("a.txt")), "first"));
    QVERIFY(testutil::writeAll(path(QStringLiteral("b.txt")), "second"));
    const Result packed = run({ QStringLiteral("pack"), QStringLiteral("two.arc"),
        QStringLiteral("a.txt"), QStringLiteral("b.txt") });
    QCOMPARE(packed.status, 0);
    QVERIFY(testutil::writeAll(path(QStringLiteral("key")), packed.out.toLatin1()));
    QVERIFY(QFile::link(QStringLiteral("b.txt"), path(QStringLiteral("symlink"))));
    QVERIFY(QFile::link(QStringLiteral("new"), path(QStringLiteral("toNew"))));
    QVERIFY(::link(QFile::encodeName(path(QStringLiteral("b.txt"))).constData(),
                QFile::encodeName(path(QStringLiteral("link"))).constData())
        == 0);
    const QByteArray archive = testutil::readAll(path(QStringLiteral("two.arc")));
    const QStringList before = QDir(m_dir->path()).entryList(QDir::Files | QDir::System);

    const Result r = testutil::runCli(m_dir->path(), args, packed.out.toLatin1(), [&](QProcess &p) {
        if (!standardOutput.isEmpty())
            p.setStandardOutputFile(path(standardOutput), QIODevice::Append);
    });
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::System), before);
    QCOMPARE(testutil::readAll(path(QStringLiteral("a.txt"))), QByteArray("first"));
    QCOMPARE(testutil::readAll(path(QStringLiteral("b.txt"))), QByteArray("second"));
    QCOMPARE(testutil::readAll(path(QStringLiteral("two.arc"))), archive);
#endif
}

// One folder under two paths (a bind mount): the same name in both is one file.
void TestCli::oneFolderMountedTwice()
{
#ifndef Q_OS_LINUX
    QSKIP("bind mounts are Linux's");
#else
    if (::geteuid() != 0)
        QSKIP("only root mounts a folder a second time");
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("b1"))
        && QDir(m_dir->path()).mkpath(QStringLiteral("b2")));
    if (QProcess::execute(QStringLiteral("mount"),
            { QStringLiteral("--bind"), path(QStringLiteral("b1")), path(QStringLiteral("b2")) })
        != 0)
        QSKIP("mount --bind is not allowed here");
    const auto unmount = qScopeGuard(
        [this] { QProcess::execute(QStringLiteral("umount"), { path(QStringLiteral("b2")) }); });
    QVERIFY(testutil::writeAll(path(QStringLiteral("a.txt")), "first"));
    QVERIFY(testutil::writeAll(path(QStringLiteral("b.txt")), "second"));
    const Result packed = run({ QStringLiteral("pack"), QStringLiteral("two.arc"),
        QStringLiteral("a.txt"), QStringLiteral("b.txt") });
    QCOMPARE(packed.status, 0);
    const Result r = testutil::runCli(m_dir->path(),
        { QStringLiteral("unpack"), QStringLiteral("two.arc"), QStringLiteral("b1/x"),
            QStringLiteral("b2/x") },
        packed.out.toLatin1());
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains(QStringLiteral("указан дважды «b2/x»")), qPrintable(r.err));
    QCOMPARE(QDir(path(QStringLiteral("b1"))).entryList(QDir::Files | QDir::System), QStringList());
#endif
}

// The system makes no thread for the helpers (the user's limit on processes is reached): each
// command does their work itself, or says in Russian which file it could not work on.
void TestCli::noThreadToSpare()
{
#ifndef Q_OS_LINUX
    QSKIP("a limit on processes that counts threads is Linux's");
#else
    // For root the limit holds for nobody else: the companion runs as the user nobody.
    const bool asNobody = ::geteuid() == 0;
    QTemporaryDir shared;
    QVERIFY(shared.isValid());
    QVERIFY(QFile::setPermissions(shared.path(), QFileDevice::Permissions(0x7777)));
    const auto at
        = [&shared](const char *name) { return shared.filePath(QString::fromUtf8(name)); };
    const QByteArray big = testutil::pattern(9 * 1024 * 1024 + 3); // blocks enough for every helper
    QVERIFY(testutil::writeAll(at("big"), big));
    QVERIFY(testutil::writeAll(at("small"), "small"));
    // Nobody may not enter the folders of the build (a checkout in root's home): a copy in the
    // shared folder runs instead. The companion needs no library of the build.
    const QString companion = asNobody ? at("vanterel-cli") : QStringLiteral(VANTEREL_CLI);
    QVERIFY(!asNobody || QFile::copy(QStringLiteral(VANTEREL_CLI), companion));
    const auto limited = [asNobody, &companion](QProcess &p) {
        p.setProgram(companion);
        // The leak check at a sanitized program's end needs a thread of its own.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"ASAN_OPTIONS"_s, env.value(u"ASAN_OPTIONS"_s) + u":detect_leaks=0"_s);
        p.setProcessEnvironment(env);
        p.setChildProcessModifier([asNobody] {
            if (asNobody
                && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
                ::_exit(126);
            const rlimit one{ 1, 1 };
            ::setrlimit(RLIMIT_NPROC, &one);
        });
    };
    const auto run = [&](const QStringList &args, const QByteArray &input = {}) {
        return testutil::runCli(shared.path(), args, input, limited);
    };

    const Result encrypted = run({ u"encrypt"_s, u"big"_s, u"big.enc"_s });
    QVERIFY2(encrypted.status == 0, qPrintable(encrypted.err));
    const Result decrypted = testutil::runCli(
        shared.path(), { u"decrypt"_s, u"big.enc"_s, u"big.dec"_s }, encrypted.out.toLatin1());
    QVERIFY2(decrypted.status == 0, qPrintable(decrypted.err));
    QVERIFY(testutil::readAll(at("big.dec")) == big);

    const Result packed = run({ u"pack"_s, u"arc"_s, u"small"_s, u"big"_s });
    QVERIFY2(packed.status == 0, qPrintable(packed.err));
    const Result listed = run({ u"list"_s, u"arc"_s });
    QCOMPARE(listed.status, 0);
    QCOMPARE(listed.out, u"1\t5\n2\t%1\n"_s.arg(big.size()));
    // The count that unpack waits for comes from a scan of its own: refused, nothing written.
    const Result unpacked = run({ u"unpack"_s, u"arc"_s, u"m1"_s, u"m2"_s }, packed.out.toLatin1());
    QCOMPARE(unpacked.status, 1);
    QVERIFY2(unpacked.err.contains(u"Не удалось начать проверку архива «arc»"_s),
        qPrintable(unpacked.err));
    QVERIFY(!QFileInfo::exists(at("m1")) && !QFileInfo::exists(at("m2")));
#endif
}

void TestCli::keyFiles()
{
    const QByteArray data = testutil::pattern(5000);
    QVERIFY(testutil::writeAll(path(QStringLiteral("a")), data));
    const Result enc = run({ QStringLiteral("encrypt"), QStringLiteral("--key-out"),
        QStringLiteral("ключ"), QStringLiteral("a"), QStringLiteral("a.enc") });
    QCOMPARE(enc.status, 0);
    QCOMPARE(enc.out + enc.err, QString());
#ifndef Q_OS_WIN // there the file gets the access list its folder hands down
    // Exact equality, so no right for the group or others is allowed. Qt reports the rights of the
    // owner and of the current user apart, and here they are the same, hence four flags.
    QCOMPARE(QFile::permissions(path(QStringLiteral("ключ"))),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
            | QFileDevice::WriteUser);
#endif
    const QByteArray key = testutil::readAll(path(QStringLiteral("ключ")));
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-8]{6}\n$"))
                 .match(QString::fromLatin1(key))
                 .hasMatch(),
        key.constData());

    // CR LF and whatever follows the first line are not the key's.
    QVERIFY(testutil::writeAll(path(QStringLiteral("k2")), key.trimmed() + "\r\nnot the key\n"));
    // The text on standard input is no valid key, so the run would fail if it were read in place
    // of the file.
    const Result dec = run({ QStringLiteral("decrypt"), QStringLiteral("--key-file"),
                               QStringLiteral("k2"), QStringLiteral("a.enc"), QStringLiteral("b") },
        "stdin is not read\n");
    QCOMPARE(dec.status, 0);
    QCOMPARE(testutil::readAll(path(QStringLiteral("b"))), data);

    const Result pack
        = run({ QStringLiteral("pack"), QStringLiteral("--key-out"), QStringLiteral("arc.key"),
            QStringLiteral("arc"), QStringLiteral("a"), QStringLiteral("b") });
    QCOMPARE(pack.status, 0);
    QCOMPARE(pack.out, QString());
    const Result unpack
        = run({ QStringLiteral("unpack"), QStringLiteral("--key-file"), QStringLiteral("arc.key"),
            QStringLiteral("arc"), QStringLiteral("1"), QStringLiteral("2") });
    QCOMPARE(unpack.status, 0);
    QCOMPARE(testutil::readAll(path(QStringLiteral("1"))), data);
    QCOMPARE(testutil::readAll(path(QStringLiteral("2"))), data);

    // The longest line taken: 64 KiB without its line break.
    QVERIFY(testutil::writeAll(path(QStringLiteral("long")), QByteArray(64 * 1024, '1') + "\r\n"));
    // 65,536 digits are accepted, with CR LF not counted; one digit more is refused in
    // `keyFileFailures`. The key is not the one the file was encrypted with, so only the status is
    // checked.
    QCOMPARE(run({ QStringLiteral("decrypt"), QStringLiteral("--key-file"), QStringLiteral("long"),
                     QStringLiteral("a.enc"), QStringLiteral("c") })
                 .status,
        0);
}

void TestCli::keyFileFailures_data()
{
    QTest::addColumn<QString>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message"); // a piece of standard error
    const auto row = [](const char *name, const char *args, int status, const char *message) {
        QTest::newRow(name) << QString::fromUtf8(args) << status << QString::fromUtf8(message);
    };
    row("key-out exists", "encrypt --key-out old.key a.txt out", 1,
        "old.key»: такой файл уже есть");
    // It may be the key of a pass that a power cut ended before its output was saved.
    row("key-out exists, maybe unfinished", "encrypt --key-out old.key a.txt out", 1,
        "ключ незаконченного прохода");
    row("key-out is a dangling link", "encrypt --key-out dangling a.txt out", 1, "уже есть");
    row("key-out is the output", "encrypt --key-out out a.txt out", 1, "файлом ключа");
    row("key-out in a missing folder", "encrypt --key-out нет/k a.txt out", 1,
        "k»: нет такого файла");
    row("key-out, source missing", "encrypt --key-out new.key нет.txt out", 1, "нет.txt");
    row("key-out, a member missing", "pack --key-out new.key out a.txt нет.txt", 1, "нет.txt");
    row("key-out, archive is the key", "pack --key-out out out a.txt", 1, "файлом ключа");
    // The key file made first would be read as the source: the key inside its own output.
    row("key-out is the source", "encrypt --key-out new.key new.key out", 1,
        "Исходный файл совпадает с файлом ключа «new.key»");
    row("key-out is a member", "pack --key-out new.key out a.txt new.key", 1,
        "Исходный файл совпадает с файлом ключа «new.key»");
    row("key-file missing", "decrypt --key-file нет.key a.txt out", 1,
        "нет.key»: нет такого файла");
    row("key-file line too long", "decrypt --key-file long.key a.txt out", 1, "65536");
    row("key-file is the source", "decrypt --key-file a.txt a.txt out", 1, "Файл ключа");
    row("key-file is the output", "decrypt --key-file old.key a.txt old.key", 1, "Файл ключа");
    row("key-file on encrypt", "encrypt --key-file old.key a.txt out", 2, "--key-file");
    row("key-out on unpack", "unpack --key-out new.key a.txt out", 2, "--key-out");
    row("key-out on list", "list --key-out new.key a.txt", 2, "--key-out");
}

// Each refusal names the file and leaves every file as it was, and no new one behind.
void TestCli::keyFileFailures()
{
    QFETCH(QString, args);
    QFETCH(int, status);
    QFETCH(QString, message);
    const QByteArray longLine = QByteArray(64 * 1024 + 1, '2') + '\n';
    QVERIFY(testutil::writeAll(path(QStringLiteral("a.txt")), "source text"));
    QVERIFY(testutil::writeAll(path(QStringLiteral("old.key")), "123\n"));
    QVERIFY(testutil::writeAll(path(QStringLiteral("long.key")), longLine));
    QVERIFY(QFile::link(QStringLiteral("nowhere"), path(QStringLiteral("dangling"))));
    // `QDir::System` is needed for the dangling link, which is not listed among ordinary files.
    const QStringList before = QDir(m_dir->path()).entryList(QDir::Files | QDir::System);

    const Result r = run(args.split(u' '));
    QCOMPARE(r.status, status);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QCOMPARE(r.out, QString());
    // The same list as before means no `out`, no `new.key` and no `nowhere` made through the link.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::System), before);
    QCOMPARE(testutil::readAll(path(QStringLiteral("a.txt"))), QByteArray("source text"));
    QCOMPARE(testutil::readAll(path(QStringLiteral("old.key"))), QByteArray("123\n"));
    QCOMPARE(testutil::readAll(path(QStringLiteral("long.key"))), longLine);
}

void TestCli::progressOfAPipe_data()
{
    QTest::addColumn<bool>("onTerminal");
    QTest::newRow("standard error is a terminal") << true;
    QTest::newRow("standard error is a pipe") << false;
}

// A source read from a pipe has no size: the progress line tells the amount and the speed,
// and only on a terminal.
void TestCli::progressOfAPipe()
{
    QFETCH(bool, onTerminal);
#ifndef Q_OS_UNIX
    Q_UNUSED(onTerminal);
    QSKIP("a pseudo-terminal and /dev/stdin are POSIX ones");
#else
    // The test holds the master end and the companion gets the other as its standard error.
    // `O_NOCTTY` keeps the terminal from becoming the test's controlling one. The other end can be
    // opened only after `grantpt` and `unlockpt`.
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    QVERIFY(terminal >= 0);
    QVERIFY(grantpt(terminal) == 0 && unlockpt(terminal) == 0);
    const int side = ::open(ptsname(terminal), O_RDWR | O_NOCTTY);
    QVERIFY(side >= 0);

    QProcess p;
    p.setWorkingDirectory(m_dir->path());
    // The modifier runs after `QProcess` has set up the child's streams, so `dup2` replaces the
    // pipe on standard error. In the other row the pipe stays and Qt collects what is written.
    if (onTerminal)
        p.setChildProcessModifier([side] { ::dup2(side, STDERR_FILENO); });
    p.start(QStringLiteral(VANTEREL_CLI),
        { QStringLiteral("encrypt"), QStringLiteral("/dev/stdin"), QStringLiteral("out") });
    QVERIFY(p.waitForStarted(testutil::kProgramWait));
    ::close(side);
    // Two pieces a while apart, so that the work lasts longer than the interval before a
    // progress line: each pause starts once the companion has taken the piece before it, not
    // when the piece was handed over, as a companion slow to start would take both at once.
    const QByteArray piece = testutil::pattern(3'000'000);
    for (int i = 0; i < 2; ++i) {
        // `write` may only queue the bytes; the loop then pushes them into the pipe. A pipe
        // normally holds far less than 3,000,000 bytes, so an empty queue means the companion has
        // taken nearly all of the piece.
        p.write(piece);
        while (p.bytesToWrite() > 0)
            QVERIFY(p.waitForBytesWritten(testutil::kProgramWait));
        QTest::qWait(400);
    }
    // Ends the companion's input; without it the companion would wait for more and never finish.
    p.closeWriteChannel();
    QVERIFY(p.waitForFinished(testutil::kProgramWait));
    QCOMPARE(p.exitCode(), 0);
    QCOMPARE(QFileInfo(path(QStringLiteral("out"))).size(), 2 * piece.size());

    QByteArray shown = p.readAllStandardError();
    ::fcntl(terminal, F_SETFL, O_NONBLOCK);
    char buffer[4096];
    // The descriptor was made non-blocking, so `read` gives 0 or -1 when nothing is left and the
    // loop ends instead of waiting.
    for (ssize_t n; (n = ::read(terminal, buffer, sizeof buffer)) > 0;)
        shown.append(buffer, n);
    ::close(terminal);
    const QString text = QString::fromUtf8(shown);
    if (!onTerminal) {
        QCOMPARE(text, QString());
        return;
    }
    QVERIFY2(QRegularExpression(QStringLiteral("\\rШифрование: [0-9.]+ МБ \\([0-9.]+ МБ/с\\)"))
                 .match(text)
                 .hasMatch(),
        qPrintable(text));
    // A percentage would need a total, which a pipe does not give.
    QVERIFY2(!text.contains(u'%'), qPrintable(text));
    // CR takes the cursor to the start of the line and ESC [ K erases to its end.
    QVERIFY2(text.endsWith(QStringLiteral("\r\033[K")), qPrintable(text)); // erased at the end
#endif
}

void TestCli::hostileArchivesInBoundedMemory_data()
{
    QTest::addColumn<QByteArray>("archive");
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("lastLine");
    QTest::addColumn<QString>("error");
    // 1 << 22 is 4,194,304, so this is 20,971,520 bytes of markers and nothing else.
    const QByteArray empty = QByteArray("|end|").repeated(1 << 22); // 4 Mi empty members
    // Each marker shares a bar with the next, so member 2 already has length -1. The closing bar
    // completes the last of the 4,194,304 markers.
    const QByteArray bars = QByteArray("|end").repeated(1 << 22) + '|'; // markers 4 bytes apart
    const QStringList list{ QStringLiteral("list"), QStringLiteral("arc") };
    const QStringList unpack{ QStringLiteral("unpack"), QStringLiteral("arc"), QStringLiteral("a"),
        QStringLiteral("b") };
    QTest::newRow("empty members, list")
        << empty << list << 0 << QStringLiteral("4194304\t0") << QString();
    QTest::newRow("empty members, unpack")
        << empty << unpack << 1 << QString() << QStringLiteral("членов в архиве: 4194304");
    QTest::newRow("markers four bytes apart, list")
        << bars << list << 1 << QString() << QStringLiteral("№2");
    // The same archive as in the row above, but with two files named: the count is told ahead of
    // the damage, so the markers have to be counted to the end.
    QTest::newRow("markers four bytes apart, unpack")
        << bars << unpack << 1 << QString() << QStringLiteral("членов в архиве: 4194304");
}

void TestCli::hostileArchivesInBoundedMemory()
{
#ifndef Q_OS_UNIX
    QSKIP("needs a limit on the companion's memory");
#endif
    QFETCH(QByteArray, archive);
    QFETCH(QStringList, command);
    QFETCH(int, status);
    QFETCH(QString, lastLine);
    QFETCH(QString, error);
    QVERIFY(testutil::writeAll(path(QStringLiteral("arc")), archive));
    // Far less than a table of the markers, or the listing, would take.
    if (!kDataLimitsWork)
        qInfo("the memory bound is not checked under AddressSanitizer");
    // 32 MiB is 33,554,432 bytes. A table of 4,194,304 offsets of 8 bytes would fill it alone, and
    // the full listing runs to about 40.8 million bytes, so neither can be held whole.
    const Result r = run(command, QByteArray("123\n"), kDataLimitsWork ? 32 * 1024 * 1024 : 0);
    QCOMPARE(r.status, status);
    QVERIFY2(r.err.contains(error), qPrintable(r.err));
    if (lastLine.isEmpty()) {
        // In the refused rows not even the line of a sound first member may appear.
        QCOMPARE(r.out, QString());
    } else {
        QVERIFY(r.out.endsWith(lastLine + u'\n'));
        QCOMPARE(r.out.count(u'\n'), 1 << 22);
    }
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{ QStringLiteral("arc") });
}

// No application object is made; `progressOfAPipe` drives its `QProcess` with the blocking
// `waitFor` calls, which need no event loop.
QTEST_APPLESS_MAIN(TestCli)
#include "tst_cli.moc"
