#pragma once

#include <QString>
#include <QStringList>

#include <span>
#include <vector>

class QCommandLineParser;

namespace vanterel::cli {

// The program's arguments exactly as given (see isExactArgument()), each turned into text only
// when it is asked for: a command line of a hundred thousand names stays where the system put
// it, once, rather than as a list of texts beside it.
class CommandLine {
public:
    // Refuses an argument that is not UTF-8 with UsageError before anything is done.
    CommandLine(int argc, char *argv[]);

    qsizetype size() const;
    QString at(qsizetype i) const;

private:
    int m_argc = 0;
    char **m_argv = nullptr;
    QStringList m_text; // where the system hands the arguments over as text
};

// What a QCommandLineParser made of a command line, its positional arguments given as places in
// the command line. An argument that does not start with '-' (or is "-" alone) is positional or
// the value of the option right before it, and one that follows such an argument can only be
// positional: the parser is handed only the first of each run of them, so that what it keeps
// takes the same memory however many names follow.
class ParsedArguments {
public:
    // False where the parser refused the command line (usageErrorText() says why).
    bool parse(QCommandLineParser &parser, const CommandLine &line);

    // The places of the positional arguments in the command line, in order.
    const std::vector<int> &positional() const { return m_positional; }
    // The value of the option `name` as given, or its default.
    QString value(const QCommandLineParser &parser, const QString &name) const;

private:
    const CommandLine *m_line = nullptr;
    std::vector<int> m_positional;
};

// Some arguments of a command line, each turned into text when it is used.
class Names {
public:
    Names(const CommandLine &line, std::span<const int> places)
        : m_line(&line)
        , m_places(places)
    {
    }

    qsizetype size() const { return qsizetype(m_places.size()); }
    QString operator[](qsizetype i) const { return m_line->at(m_places[size_t(i)]); }
    // The names from the one at `first` on.
    Names from(qsizetype first) const { return Names(*m_line, m_places.subspan(size_t(first))); }

    class Iterator {
    public:
        Iterator(const Names &names, qsizetype i)
            : m_names(&names)
            , m_i(i)
        {
        }
        QString operator*() const { return (*m_names)[m_i]; }
        Iterator &operator++()
        {
            ++m_i;
            return *this;
        }
        bool operator!=(const Iterator &other) const { return m_i != other.m_i; }

    private:
        const Names *m_names;
        qsizetype m_i;
    };
    Iterator begin() const { return Iterator(*this, 0); }
    Iterator end() const { return Iterator(*this, size()); }

private:
    const CommandLine *m_line;
    std::span<const int> m_places;
};

// What was wrong with the command line that `parser` refused, in Russian (Qt's own text is
// English).
QString usageErrorText(const QCommandLineParser &parser);

} // namespace vanterel::cli
