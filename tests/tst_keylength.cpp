/*
 * Runs two tables of typed text through the key-length parsing. The first pins the integer that
 * toInt32OrZero gives for each text, the second the length and the optional replacement text that
 * readKeyLength gives. Qt Test calls each _data method before its test, then runs the test once
 * per row, fetching the columns by name.
 */
#include "cipher/keylength.h"

#include <QTest>

using namespace vanterel;

class TestKeyLength : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void conversion_data();
    void conversion();
    void clamp_data();
    void clamp();
};

void TestKeyLength::conversion_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    // A bad character anywhere makes the whole result 0, with no partial number: "12a" gives 0,
    // not 12. The sign comes before the base prefix, so "-$10" is -(1 * 16) = -16. Values outside
    // the int range give 0 and do not wrap or saturate.
    const struct {
        const char *text;
        int value;
    } cases[] = {
        { "6", 6 },
        { "007", 7 },
        { "  \t42", 42 },
        { "+15", 15 },
        { "-5", -5 },
        { "$1F", 31 },
        { "x10", 16 },
        { "X10", 16 },
        { "0x10", 16 },
        { "0X10", 0 }, // only a lower-case x follows the 0
        { "-$10", -16 },
        { "%101", 5 },
        { "&17", 15 },
        { "$ff", 255 },
        { "", 0 },
        { " ", 0 },
        { "abc", 0 },
        { "12 ", 0 },
        { "12a", 0 },
        { "1.5", 0 },
        { "+", 0 },
        { "-", 0 },
        { "$", 0 },
        { "0x", 0 },
        { "%102", 0 },
        { "&8", 0 },
        { "+-1", 0 },
        { "1e3", 0 },
        { "2147483647", 2147483647 },
        { "-2147483648", -2147483647 - 1 },
        { "2147483648", 0 },
        { "99999999999", 0 },
        { "$7FFFFFFF", 2147483647 },
        { "$100000000", 0 },
        { "\n5", 0 },
        { "٣", 0 },
    };
    for (const auto &c : cases)
        QTest::newRow(c.text[0] ? c.text : "(empty)") << QString::fromUtf8(c.text) << c.value;
}

void TestKeyLength::conversion()
{
    QFETCH(QString, text);
    QFETCH(int, value);
    QCOMPARE(toInt32OrZero(text), value);
}

void TestKeyLength::clamp_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("correction"); // empty: the box is left alone
    // Too large for an int differs from merely too long: "99999" is cut to 200, but "4294967296"
    // ends at 3, consistent with a conversion to 0. Accepted text is not tidied, so " 6" and "$C8"
    // need no correction.
    const struct {
        const char *text;
        int length;
        const char *correction;
    } cases[] = {
        { "6", 6, "" },
        { "3", 3, "" },
        { "200", 200, "" },
        { " 6", 6, "" },
        { "$C8", 200, "" },
        { "1", 3, "3" },
        { "2", 3, "3" },
        { "0", 3, "3" },
        { "abc", 3, "3" },
        { "", 3, "3" },
        { "-5", 3, "3" },
        { "201", 200, "200" },
        { "250", 200, "200" },
        { "99999", 200, "200" },
        { "4294967296", 3, "3" },
        { "$FFFFFFFF", 3, "3" },
    };
    for (const auto &c : cases)
        QTest::newRow(c.text[0] ? c.text : "(empty)")
            << QString::fromUtf8(c.text) << c.length << QString::fromUtf8(c.correction);
}

void TestKeyLength::clamp()
{
    QFETCH(QString, text);
    QFETCH(int, length);
    QFETCH(QString, correction);
    const KeyLength result = readKeyLength(text);
    QCOMPARE(result.value, length);
    QCOMPARE(result.correction.value_or(QString()), correction);
    // The comparison above turns a missing correction into an empty string; this one tells the two
    // apart.
    QCOMPARE(result.correction.has_value(), !correction.isEmpty());
}

QTEST_APPLESS_MAIN(TestKeyLength)
#include "tst_keylength.moc"
