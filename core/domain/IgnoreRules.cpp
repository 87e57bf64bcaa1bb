/*
 * Compiles the user's ignore patterns and tells for a folder's entry whether they leave it out.
 * Text comes from read() through decode() into parse(), which cuts a line at its "/" and has
 * readName() and readSet() turn the parts into name patterns. inside() picks the patterns that can
 * matter in one folder, and Folder::leavesOut() tries a name against them from last to first. A
 * Folder only points at patterns owned by the IgnoreRules and its copies, so one of these must
 * outlive it.
 */
#include "IgnoreRules.h"

#include "TextFile.h"

#include <QStringDecoder>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace {

QChar folded(QChar c)
{
    return c.toCaseFolded();
}

// One character of a name part: a letter, "?", a set "[…]", or "*".
struct Token
{
    enum class Kind { Letter, AnyLetter, Set, Star } kind = Kind::Letter;
    QChar letter; // folded
    bool negated = false;
    std::vector<std::pair<QChar, QChar>> ranges; // folded bounds

    bool matches(QChar c) const
    {
        switch (kind) {
        case Kind::Letter: return c == letter || folded(c) == letter;
        case Kind::AnyLetter: return true;
        case Kind::Set: {
            const QChar f = folded(c);
            // The bounds are stored folded and, where folding changes them, also as written, so
            // the character is tried in both forms. "[A-C]" holds a-c and A-C: "B" folds to "b"
            // and lies in a-c.
            for (const auto& [low, high] : ranges)
                if ((f >= low && f <= high) || (c >= low && c <= high))
                    return !negated;
            return negated;
        }
        // globMatches() handles a star before it calls this, so a star matches no single character
        // here.
        case Kind::Star: break;
        }
        return false;
    }
};

// One name of a pattern, between its "/": mostly a plain name, "*.ext" or "name*", which are
// compared as they stand; otherwise matched character by character.
struct NamePattern
{
    enum class Kind { Exact, EndsWith, StartsWith, Glob, AnyFolders } kind = Kind::Glob;
    // The letters as written, with escapes resolved and the star left out; the comparisons ignore
    // case themselves. Stays empty for Glob and AnyFolders.
    QString literal;
    std::vector<Token> tokens;

    bool matches(QStringView name) const
    {
        switch (kind) {
        case Kind::Exact: return name.compare(literal, Qt::CaseInsensitive) == 0;
        // The star may stand for nothing: "*.txt" also takes a file named just ".txt".
        case Kind::EndsWith: return name.endsWith(literal, Qt::CaseInsensitive);
        case Kind::StartsWith: return name.startsWith(literal, Qt::CaseInsensitive);
        case Kind::Glob: return globMatches(name);
        // A "**" spans several names, so pathMatches() deals with it and a single name never
        // matches it.
        case Kind::AnyFolders: break;
        }
        return false;
    }

    // "*" takes any run of characters: on a mismatch the last "*" takes one more, so the
    // cost stays within the product of the two lengths.
    bool globMatches(QStringView name) const
    {
        const size_t count = tokens.size();
        size_t t = 0;
        qsizetype s = 0;
        // SIZE_MAX means that no star was met yet, so a mismatch is final.
        size_t starToken = SIZE_MAX;
        qsizetype starName = 0;
        while (s < name.size()) {
            if (t < count && tokens[t].kind == Token::Kind::Star) {
                starToken = t++;
                starName = s;
            } else if (t < count && tokens[t].matches(name[s])) {
                ++t;
                ++s;
            } else if (starToken != SIZE_MAX) {
                // Back to the token after the star, one character further on. "a*bc" against
                // "abxbc": "b" fits at 1, "c" fails at 2, so the star takes "b", then "x", and
                // "bc" fits from 3.
                t = starToken + 1;
                s = ++starName;
            } else {
                return false;
            }
        }
        // The name is used up: stars left over take nothing, while another token left over still
        // wants a character.
        while (t < count && tokens[t].kind == Token::Kind::Star)
            ++t;
        return t == count;
    }
};

} // namespace

struct IgnoreRules::Pattern
{
    // One name for a pattern that matches at any depth; the path's names for one below the root.
    std::vector<NamePattern> names;
    // An unanchored pattern holds exactly one name. With `anyFolders`, which implies `anchored`,
    // leavesOut() has to match the whole path instead of the last name alone.
    bool anchored = false, foldersOnly = false, negated = false, anyFolders = false;
};

namespace {

using Names = QVarLengthArray<QStringView, 8>;

// The path (the folder's names and the entry's) against the pattern's names from `p` and `s`
// on. "**" takes any number of folders; at the pattern's end at least one name: everything
// inside the folder, not the folder itself.
bool pathMatches(const std::vector<NamePattern>& pattern, size_t p, const Names& path, qsizetype s)
{
    while (p < pattern.size()) {
        if (pattern[p].kind == NamePattern::Kind::AnyFolders) {
            if (p + 1 == pattern.size())
                return s < path.size();
            for (qsizetype k = s; k <= path.size(); ++k)
                if (pathMatches(pattern, p + 1, path, k))
                    return true;
            return false;
        }
        if (s >= path.size() || !pattern[p].matches(path[s]))
            return false;
        ++p;
        ++s;
    }
    return s == path.size();
}

QString lineError(int number, QStringView line, const QString& why)
{
    // Line and reason go in with one arg() call, so a "%3" in the user's line stays as it is.
    return QStringLiteral("Zeile %1: „%2“ – %3").arg(number).arg(line, why);
}

// A set from the "[" at `at`: its tokens go to `token`; the index past its "]", or -1 with
// the reason in `why`.
qsizetype readSet(QStringView text, qsizetype at, Token& token, QString& why)
{
    token.kind = Token::Kind::Set;
    qsizetype i = at + 1;
    if (i < text.size() && (text[i] == QLatin1Char('!') || text[i] == QLatin1Char('^'))) {
        token.negated = true;
        ++i;
    }
    // A "]" in this first place is a member of the set, not its end: "[]a]" takes "]" or "a".
    const qsizetype first = i;
    while (i < text.size()) {
        QChar c = text[i];
        if (c == QLatin1Char(']') && i > first)
            return i + 1;
        if (c == QLatin1Char('[') && i + 1 < text.size() && text[i + 1] == QLatin1Char(':')) {
            why = QStringLiteral("Zeichenklassen wie „[:alpha:]“ werden nicht unterstützt");
            return -1;
        }
        if (c == QLatin1Char('\\')) {
            if (++i >= text.size())
                break;
            c = text[i];
        }
        QChar high = c;
        // A "-" just before the "]" is an ordinary member: "[a-]" takes "a" and "-".
        if (i + 2 < text.size() && text[i + 1] == QLatin1Char('-') && text[i + 2] != QLatin1Char(']')) {
            i += 2;
            if (text[i] == QLatin1Char('\\') && i + 1 < text.size())
                ++i;
            high = text[i];
            if (high < c) {
                why = QStringLiteral("der Bereich „%1-%2“ ist leer").arg(c).arg(high);
                return -1;
            }
        }
        token.ranges.emplace_back(folded(c), folded(high));
        // Folding can turn a range round: "[A-_]" becomes a (97) to _ (95), which holds nothing.
        // The bounds as written, 65 to 95, still take "B".
        if (folded(c) != c || folded(high) != high)
            token.ranges.emplace_back(c, high);
        ++i;
    }
    why = QStringLiteral("die eckige Klammer „[“ wird nicht geschlossen");
    return -1;
}

// One name of a pattern; nothing, with the reason in `why`, when it cannot be read.
std::optional<NamePattern> readName(QStringView text, QString& why)
{
    NamePattern name;
    QString plain; // the name with its escapes resolved, while it has no wildcard
    bool onlyLetters = true;
    for (qsizetype i = 0; i < text.size();) {
        Token token;
        const QChar c = text[i];
        if (c == QLatin1Char('\\')) {
            if (i + 1 >= text.size()) {
                why = QStringLiteral("nach dem letzten „\\“ folgt kein Zeichen");
                return std::nullopt;
            }
            token.letter = folded(text[i + 1]);
            plain += text[i + 1];
            i += 2;
        } else if (c == QLatin1Char('*')) {
            token.kind = Token::Kind::Star;
            // "**" inside a name is a "*".
            while (i < text.size() && text[i] == QLatin1Char('*'))
                ++i;
        } else if (c == QLatin1Char('?')) {
            token.kind = Token::Kind::AnyLetter;
            ++i;
        } else if (c == QLatin1Char('[')) {
            i = readSet(text, i, token, why);
            if (i < 0)
                return std::nullopt;
        } else {
            token.letter = folded(c);
            plain += c;
            ++i;
        }
        onlyLetters = onlyLetters && token.kind == Token::Kind::Letter;
        name.tokens.push_back(std::move(token));
    }
    // Escapes are resolved by now, so "\." is refused too; a name with a wildcard, such as ".*",
    // is not.
    if (onlyLetters && (plain == QLatin1String(".") || plain == QLatin1String(".."))) {
        why = QStringLiteral("„.“ und „..“ nennen keinen Namen");
        return std::nullopt;
    }
    // The common forms are compared as they stand.
    const auto& t = name.tokens;
    const auto isLetter = [](const Token& token) { return token.kind == Token::Kind::Letter; };
    if (onlyLetters) {
        name.kind = NamePattern::Kind::Exact;
        // An escaped wildcard is a letter like the others: "\*" becomes an exact name of one star.
        // A lone "*" has no letters to compare and stays a Glob, as does "*a*".
        name.literal = plain;
    } else if (t.size() > 1 && t.front().kind == Token::Kind::Star && std::all_of(t.begin() + 1, t.end(), isLetter)) {
        name.kind = NamePattern::Kind::EndsWith;
        name.literal = plain;
    } else if (t.size() > 1 && t.back().kind == Token::Kind::Star && std::all_of(t.begin(), t.end() - 1, isLetter)) {
        name.kind = NamePattern::Kind::StartsWith;
        name.literal = plain;
    }
    return name;
}

// Trailing blanks do not count, unless a "\" keeps one.
QStringView withoutTrailingBlanks(QStringView line)
{
    while (line.endsWith(QLatin1Char(' ')) && !line.chopped(1).endsWith(QLatin1Char('\\')))
        line.chop(1);
    return line;
}

} // namespace

IgnoreRules IgnoreRules::parse(QStringView text)
{
    IgnoreRules rules;
    const QStringList lines = TextFile::splitLines(text);
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QStringView line = withoutTrailingBlanks(lines[n]);
        // Only a "#" in first place starts a comment; "\#a" begins with the escape and so names
        // "#a".
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        auto pattern = std::make_shared<Pattern>();
        QStringView body = line;
        if (body.startsWith(QLatin1Char('!'))) {
            pattern->negated = true;
            body = body.mid(1);
        }
        if (body.endsWith(QLatin1Char('/')) && !body.chopped(1).endsWith(QLatin1Char('\\'))) {
            pattern->foldersOnly = true;
            body.chop(1);
        }
        // Asked after the closing "/" is gone and before the leading one goes: "a/" is a name at
        // any depth, "/a" a path of one name, found in the root only.
        pattern->anchored = body.contains(QLatin1Char('/'));
        if (body.startsWith(QLatin1Char('/')))
            body = body.mid(1);
        QString why;
        if (body.isEmpty())
            why = QStringLiteral("das Muster nennt keinen Namen");
        // The cut ignores brackets, so a set cannot hold a "/": "[a/b]" fails at its first part,
        // "[a", as not closed.
        const QList<QStringView> parts = body.split(QLatin1Char('/'));
        for (qsizetype i = 0; why.isEmpty() && i < parts.size(); ++i) {
            if (parts[i].isEmpty()) {
                why = QStringLiteral("zwei „/“ hintereinander");
            } else if (parts[i] == QLatin1String("**") && parts.size() > 1) {
                pattern->names.push_back({NamePattern::Kind::AnyFolders, {}, {}});
                pattern->anyFolders = true;
            } else if (std::optional<NamePattern> name = readName(parts[i], why)) {
                pattern->names.push_back(std::move(*name));
            }
        }
        if (!why.isEmpty()) {
            // Later lines are still read, so the user gets all faulty lines at once. The number
            // counts blank and comment lines too.
            rules.m_errors.append(lineError(static_cast<int>(n + 1), line, why));
            continue;
        }
        rules.m_patterns.append(std::move(pattern));
    }
    return rules;
}

IgnoreRules IgnoreRules::read(const FileSystem& fs, const QString& root)
{
    const QString file = path(root, fs.separator());
    // A missing file gives usable rules without patterns; an unreadable one below gives an error,
    // so that isUsable() is false.
    if (!fs.isFile(file))
        return {};
    const std::optional<QByteArray> bytes = fs.readFile(file);
    if (!bytes) {
        IgnoreRules rules;
        rules.m_errors.append(QStringLiteral("Die Datei %1 kann nicht gelesen werden.").arg(file));
        return rules;
    }
    return parse(decode(*bytes));
}

QString IgnoreRules::decode(const QByteArray& bytes)
{
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        return TextFile::decode(bytes).lines.join(QLatin1Char('\n'));
    // Left in place, the mark would become the first character of the first line and spoil its
    // pattern.
    const QByteArray text = bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Assigning to a QString is what runs the decoder, so hasError() has to be asked afterwards.
    // Stateless makes a sequence cut off at the end count as an error.
    QString decoded = utf8(text);
    if (utf8.hasError())
        return TextFile::fromAnsi(text);
    return decoded;
}

IgnoreRules::Folder IgnoreRules::inside(const QString& folder) const
{
    Folder rules;
    // Set before the early return, because leavesOut() needs it for the rules' own file even
    // without patterns.
    rules.m_isRoot = folder.isEmpty();
    if (m_patterns.isEmpty())
        return rules;
    rules.m_path = folder;
    // The names are views into the Folder's own `m_path`, not into the caller's string, so
    // `m_path` must not change afterwards.
    for (const QStringView name : QStringView(rules.m_path).split(QLatin1Char('/'), Qt::SkipEmptyParts))
        rules.m_names.append(name);
    const qsizetype depth = rules.m_names.size();
    for (const std::shared_ptr<const Pattern>& pattern : m_patterns) {
        // A path below the root without "**" names entries of one folder only.
        if (pattern->anchored && !pattern->anyFolders) {
            const auto& names = pattern->names;
            // "bilder/alt/x" has three names and so applies only at depth 2. The folders' names
            // are settled here, which leaves leavesOut() just the last one to compare.
            if (static_cast<qsizetype>(names.size()) != depth + 1)
                continue;
            bool here = true;
            for (qsizetype i = 0; here && i < depth; ++i)
                here = names[static_cast<size_t>(i)].matches(rules.m_names[i]);
            if (!here)
                continue;
        }
        rules.m_patterns.append(pattern.get());
    }
    return rules;
}

bool IgnoreRules::Folder::leavesOut(QStringView name, bool isFolder) const
{
    // Comes before the patterns, so "!.webkisteignore" cannot take the file back in.
    if (m_isRoot && name.compare(IgnoreRules::fileName(), Qt::CaseInsensitive) == 0)
        return true;
    // Backwards, so the first hit is the last matching line: with "*.log" followed by "!keep.log",
    // keep.log meets the second and stays in. Only the entry itself is judged: "bilder/" leaves
    // out that folder, but says nothing here about a file inside it.
    for (qsizetype i = m_patterns.size() - 1; i >= 0; --i) {
        const Pattern& pattern = *m_patterns[i];
        if (pattern.foldersOnly && !isFolder)
            continue;
        bool matches = false;
        if (pattern.anyFolders) {
            Names path = m_names;
            path.append(name);
            matches = pathMatches(pattern.names, 0, path, 0);
        } else {
            matches = pattern.names.back().matches(name);
        }
        if (matches)
            return !pattern.negated;
    }
    return false;
}
