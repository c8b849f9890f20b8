// SPDX-License-Identifier: MIT
#include "core/console/loaders.h"

#include "core/console/sauce.h"

#include <QFileInfo>

#include <time.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace kpx::console {

namespace {

constexpr int kMaxNumber = 99999;   // larger numbers are no position or colour anyway
constexpr int kMaxParams = 16;
constexpr int kMaxStringLength = 256;

int hex_digit(std::uint8_t c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The reader's eye on the clock and on the Cancel button: looked at once every kCheckEvery
// bytes of the file, so it costs nothing a byte.
class Watch {
public:
    explicit Watch(const std::atomic<bool> *cancel = nullptr) : m_cancel(cancel), m_start(thread_cpu_ms()) {}

    // True when the read must stop at `position` of the file (then `reason` says why).
    bool stopAt(qsizetype position)
    {
        if (position < m_next) return false;
        m_next = position + kCheckEvery;
        if (m_cancel && m_cancel->load(std::memory_order_relaxed)) m_reason = ReadStop::Cancelled;
        else if (thread_cpu_ms() - m_start > kConsoleReadCpuMs) m_reason = ReadStop::TooSlow;
        return m_reason != ReadStop::None;
    }
    ReadStop reason() const { return m_reason; }

private:
    static constexpr qsizetype kCheckEvery = 16 * 1024;
    static qint64 thread_cpu_ms()
    {
        timespec t{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
    }

    const std::atomic<bool> *m_cancel;
    qint64 m_start;
    qsizetype m_next = kCheckEvery;
    ReadStop m_reason = ReadStop::None;
};

// The C0 controls a DOS console acts on; every other byte is a glyph.
void text(Terminal &t, std::uint8_t c)
{
    switch (c) {
    case '\r': t.carriageReturn(); break;
    case '\n': t.lineFeed(); break;
    case '\t': t.tab(); break;
    case 0x08: t.backspace(); break;
    case 0x07: break;   // bell
    default: t.put(c); break;
    }
}

// ---------------------------------------------------------------------------------------------
// ANSI (and PCBoard, which is ANSI's text with @X codes in it)

class AnsiReader {
public:
    AnsiReader(bool pcbCodes, Watch &watch) : m_pcbCodes(pcbCodes), m_watch(watch) {}

    Screen read(QByteArrayView bytes)
    {
        const qsizetype n = bytes.size();
        for (qsizetype i = 0; i < n; ++i) {
            if (m_watch.stopAt(i)) break;
            const std::uint8_t c = std::uint8_t(bytes[i]);
            switch (m_state) {
            case State::Text:
                if (c == 0x1B) m_state = State::Escape;
                else if (c == 0x1A) return m_t.takeScreen();
                else if (c == '@' && m_pcbCodes) i += pcbCode(bytes.sliced(i)) - 1;
                else text(m_t, c);
                break;
            case State::Escape:
                if (c == '[') {
                    m_state = State::Csi;
                    m_count = 0;
                    m_current = -1;
                    m_private = false;
                } else if (c == ']') {
                    m_state = State::String;   // OSC: a title or the like for a terminal
                    m_stringLength = 0;
                } else if (c != 0x1B) {
                    m_state = State::Text;     // a two-byte sequence: nothing a text screen shows
                }
                break;
            case State::String:
                // Ends at BEL or at the ESC of its terminator ESC "\"; one that does not end
                // soon was no such string, and the text goes on after it.
                if (c == 0x07 || ++m_stringLength > kMaxStringLength) m_state = State::Text;
                else if (c == 0x1B) m_state = State::Escape;
                break;
            case State::Csi:
                if (c >= '0' && c <= '9') {
                    m_current = std::min(std::max(m_current, 0) * 10 + (c - '0'), kMaxNumber);
                } else if (c == ';') {
                    pushParam();
                } else if ((c >= 0x3C && c <= 0x3F) || (c >= 0x20 && c <= 0x2F)) {
                    m_private = true;        // private or intermediate bytes: not ours
                } else if (c >= 0x40 && c <= 0x7E) {
                    pushParam();
                    if (!m_private) execute(c);
                    m_state = State::Text;
                } else {
                    // Cut short by any other byte: the sequence is dropped and the byte read
                    // as text (or as the start of the next sequence).
                    m_state = State::Text;
                    --i;
                }
                break;
            }
        }
        return m_t.takeScreen();
    }

private:
    enum class State { Text, Escape, Csi, String };

    void pushParam()
    {
        if (m_count < kMaxParams) m_params[m_count++] = m_current;
        m_current = -1;
    }
    // Parameter i, or `otherwise` when it is missing or empty.
    int param(int i, int otherwise) const { return i < m_count && m_params[i] >= 0 ? m_params[i] : otherwise; }
    // A count of a cursor move: missing, empty and 0 all mean 1.
    int steps(int i) const { return std::max(1, param(i, 1)); }

    void execute(std::uint8_t final)
    {
        switch (final) {
        case 'm': {
            int values[kMaxParams];
            const int count = (m_count == 1 && m_params[0] < 0) ? 0 : m_count;
            for (int i = 0; i < count; ++i) values[i] = param(i, 0);
            m_t.selectGraphicRendition(values, count);
            break;
        }
        case 'A': m_t.moveBy(-steps(0), 0); break;
        case 'B': m_t.moveBy(steps(0), 0); break;
        case 'C': m_t.moveBy(0, steps(0)); break;
        case 'D': m_t.moveBy(0, -steps(0)); break;
        case 'H':
        case 'f': m_t.moveTo(steps(0) - 1, steps(1) - 1); break;
        case 'G': m_t.moveTo(m_t.line(), steps(0) - 1); break;
        case 'J':
            if (param(0, 0) == 2) m_t.clearScreen();
            break;
        case 'K':
            if (param(0, 0) == 0) m_t.eraseToLineEnd();
            break;
        case 's': m_t.saveCursor(); break;
        case 'u': m_t.restoreCursor(); break;
        default: break;
        }
    }

    // At an '@': the length of the PCBoard code that starts here (after acting on it), or 1
    // when it is plain text.
    int pcbCode(QByteArrayView at)
    {
        if (at.size() >= 4 && (at[1] == 'X' || at[1] == 'x')) {
            const int bg = hex_digit(std::uint8_t(at[2])), fg = hex_digit(std::uint8_t(at[3]));
            if (bg >= 0 && fg >= 0) {
                m_t.setColors(fg, bg);
                return 4;
            }
        }
        if (at.size() >= 5 && QByteArrayView(at.first(5)).compare("@CLS@", Qt::CaseInsensitive) == 0) {
            m_t.clearScreen();
            return 5;
        }
        text(m_t, '@');
        return 1;
    }

    Terminal m_t;
    bool m_pcbCodes;
    Watch &m_watch;
    State m_state = State::Text;
    int m_params[kMaxParams] = {};
    int m_count = 0;
    int m_current = -1;   // -1: no digit yet
    bool m_private = false;
    int m_stringLength = 0;
};

// ---------------------------------------------------------------------------------------------
// BASIC

class BasicLine {
public:
    // `at`: where the line starts in the file.
    BasicLine(QByteArrayView line, qsizetype at, Terminal &t, Watch &watch) : m_s(line), m_at(at), m_t(t), m_watch(watch) {}

    void run()
    {
        skipSpaces();
        while (m_p < m_s.size() && isDigit(peek())) ++m_p;   // a line number
        while (m_p < m_s.size() && !m_watch.stopAt(m_at + m_p)) {
            statement();
            skipToStatementEnd();
            if (m_p < m_s.size()) ++m_p;   // the ':'
        }
    }

private:
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }
    static bool isWordChar(char c)
    {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || isDigit(c) || c == '_' || c == '$' || c == '.';
    }
    char peek() const { return m_p < m_s.size() ? m_s[m_p] : '\0'; }
    bool atStatementEnd() const { return m_p >= m_s.size() || m_s[m_p] == ':' || m_s[m_p] == '\''; }
    void skipSpaces()
    {
        while (m_p < m_s.size() && (m_s[m_p] == ' ' || m_s[m_p] == '\t')) ++m_p;
    }
    bool accept(char c)
    {
        skipSpaces();
        if (peek() != c) return false;
        ++m_p;
        return true;
    }
    QByteArray word()
    {
        skipSpaces();
        const qsizetype start = m_p;
        while (m_p < m_s.size() && isWordChar(m_s[m_p])) ++m_p;
        return m_s.sliced(start, m_p - start).toByteArray().toUpper();
    }
    // Skips what is left of the statement, strings included.
    void skipToStatementEnd()
    {
        while (m_p < m_s.size() && m_s[m_p] != ':') {
            if (m_s[m_p] == '\'') {
                m_p = m_s.size();
                return;
            }
            if (m_s[m_p] == '"') {
                const qsizetype close = m_s.indexOf('"', m_p + 1);
                m_p = close < 0 ? m_s.size() : close + 1;
            } else {
                ++m_p;
            }
        }
    }
    // An integer literal, optionally negative; nothing when something else stands here.
    std::optional<int> number()
    {
        skipSpaces();
        bool negative = false;
        if (peek() == '-' || peek() == '+') negative = m_s[m_p++] == '-';
        skipSpaces();
        if (!isDigit(peek())) return std::nullopt;
        int v = 0;
        while (isDigit(peek())) v = std::min(v * 10 + (m_s[m_p++] - '0'), kMaxNumber);
        return negative ? -v : v;
    }
    // "a, b, ..." where each item may be missing ("COLOR , 1"); an item that is no plain
    // number counts as missing.
    std::vector<std::optional<int>> numberList()
    {
        std::vector<std::optional<int>> items;
        while (!atStatementEnd()) {
            std::optional<int> v = number();
            skipSpaces();
            if (!atStatementEnd() && peek() != ',') {
                v.reset();
                while (!atStatementEnd() && peek() != ',') ++m_p;
            }
            items.push_back(v);
            if (!accept(',')) break;
            if (atStatementEnd()) items.push_back(std::nullopt);
        }
        return items;
    }
    static std::optional<int> item(const std::vector<std::optional<int>> &items, std::size_t i)
    {
        return i < items.size() ? items[i] : std::nullopt;
    }

    void statement()
    {
        skipSpaces();
        if (peek() == '?') {
            ++m_p;
            print();
            return;
        }
        const QByteArray keyword = word();
        if (keyword == "REM") {
            m_p = m_s.size();
        } else if (keyword == "CLS") {
            m_t.clearScreen();
        } else if (keyword == "COLOR") {
            const auto items = numberList();
            if (const auto fg = item(items, 0)) m_t.setForeground(*fg & 15);
            if (const auto bg = item(items, 1)) m_t.setBackground(*bg & 7);
        } else if (keyword == "PRINT") {
            print();
        } else if (keyword == "LOCATE") {
            const auto items = numberList();
            m_t.moveTo(item(items, 0).value_or(m_t.line() + 1) - 1, item(items, 1).value_or(m_t.column() + 1) - 1);
        } else if (keyword == "WIDTH") {
            const auto items = numberList();
            if (const auto columns = item(items, 0); columns && *columns != m_t.screen().columns())
                m_t.setColumns(*columns);
        }
    }

    void printText(QByteArrayView s)
    {
        for (char c : s) m_t.put(std::uint8_t(c));
    }

    void print()
    {
        bool joined = false;   // the statement ended in ';' or ','
        while (true) {
            skipSpaces();
            if (atStatementEnd()) break;
            const char c = peek();
            joined = false;
            if (c == '"') {
                const qsizetype close = m_s.indexOf('"', m_p + 1);
                const qsizetype end = close < 0 ? m_s.size() : close;
                printText(m_s.sliced(m_p + 1, end - m_p - 1));
                m_p = close < 0 ? end : end + 1;
            } else if (c == ';') {
                ++m_p;
                joined = true;
            } else if (c == ',') {
                ++m_p;
                const int zone = (m_t.column() / 14 + 1) * 14;
                if (zone >= m_t.screen().columns()) m_t.lineFeed();
                else m_t.moveTo(m_t.line(), zone);
                joined = true;
            } else if (isDigit(c) || c == '-' || c == '.') {
                const auto v = number();
                if (!v) {
                    ++m_p;
                    continue;
                }
                // Numbers print with a sign place (a blank when not negative) and one blank after.
                printText(QByteArray::number(*v).prepend(*v < 0 ? "" : " ").append(' '));
            } else if (isWordChar(c)) {
                const QByteArray function = word();
                int argument = 0;
                bool given = false;
                if (accept('(')) {
                    if (const auto v = number()) argument = *v, given = true;
                    accept(')');
                }
                if (!given) continue;
                if (function == "CHR$") m_t.put(std::uint8_t(argument));
                else if (function == "SPC") printText(QByteArray(std::clamp(argument, 0, 255), ' '));
                else if (function == "TAB") m_t.moveTo(m_t.line(), argument - 1);
            } else {
                ++m_p;   // an expression this reader does not evaluate
            }
        }
        if (!joined) m_t.lineFeed();
    }

    QByteArrayView m_s;
    qsizetype m_at;
    qsizetype m_p = 0;
    Terminal &m_t;
    Watch &m_watch;
};

} // namespace

std::optional<FileKind> file_kind_for(const QString &fileName)
{
    const QString suffix = QFileInfo(fileName).suffix().toUpper();
    if (suffix == QLatin1String("ANS")) return FileKind::Ansi;
    if (suffix == QLatin1String("PCB")) return FileKind::PCBoard;
    if (suffix == QLatin1String("BAS")) return FileKind::Basic;
    return std::nullopt;
}

namespace {

Screen run_basic(QByteArrayView bytes, Watch &watch)
{
    Terminal t;
    qsizetype start = 0;
    while (start < bytes.size() && !watch.stopAt(start)) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0) end = bytes.size();
        QByteArrayView line = bytes.sliced(start, end - start);
        if (line.endsWith('\r')) line.chop(1);
        BasicLine(line, start, t, watch).run();
        start = end + 1;
    }
    return t.takeScreen();
}

Screen read_with(QByteArrayView bytes, FileKind kind, Watch &watch)
{
    bytes = sauce_content(bytes);   // a SAUCE record describes the screen; it is not part of it
    switch (kind) {
    case FileKind::Ansi: return AnsiReader(false, watch).read(bytes);
    case FileKind::PCBoard: return AnsiReader(true, watch).read(bytes);
    case FileKind::Basic: return run_basic(bytes, watch);
    }
    return Screen();
}

} // namespace

Screen read_ansi(QByteArrayView bytes)
{
    return read_console_file(bytes, FileKind::Ansi);
}

Screen read_pcboard(QByteArrayView bytes)
{
    return read_console_file(bytes, FileKind::PCBoard);
}

Screen read_basic(QByteArrayView bytes)
{
    return read_console_file(bytes, FileKind::Basic);
}

Screen read_console_file(QByteArrayView bytes, FileKind kind)
{
    Watch unwatched;
    return read_with(bytes, kind, unwatched);
}

ConsoleRead read_console_file(QByteArrayView bytes, FileKind kind, const std::atomic<bool> *cancel)
{
    Watch watch(cancel);
    ConsoleRead read{read_with(bytes, kind, watch)};
    read.stop = watch.reason();
    return read;
}

} // namespace kpx::console
