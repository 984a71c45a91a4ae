// ParseLeadingNumber on any text: no crash or undefined behaviour, blanks anywhere change
// nothing, a minus sign negates, and plain decimal texts agree with strtod wherever a double
// is precise enough to tell.
#include "files/FileAccess.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace
{

std::optional<std::int32_t> parse(const QString &text)
{
    try {
        return FileAccess::ParseLeadingNumber(text);
    } catch (const Failure &) {
        return std::nullopt;
    }
}

void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

QString spreadBlanks(const QString &text)
{
    static const char fillers[] = {' ', '\t', '\n'};
    QString spread;
    int next = 0;
    for (QChar c : text) {
        spread += QLatin1Char(fillers[next++ % 3]);
        spread += c;
    }
    return spread;
}

void compareWithStrtod(const QByteArray &bytes, std::optional<std::int32_t> result)
{
    if (bytes.isEmpty())
        return;
    for (char c : bytes) {
        if ((c < '0' || c > '9') && !std::strchr("+-.eE", c))
            return;
    }
    errno = 0;
    char *end = nullptr;
    const double value = std::strtod(bytes.constData(), &end);
    if (end != bytes.constData() + bytes.size() || errno == ERANGE)
        return;
    // A correctly rounded double is off by far less than this below 2^31.
    if (std::fabs(value - std::floor(value) - 0.5) < 1e-6)
        return;
    if (std::fabs(value) < 2147483647.0)
        check(result == std::int32_t(std::nearbyint(value)), "agrees with strtod");
    else if (std::fabs(value) > 2147483649.0)
        check(!result, "too large fails");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = QString::fromLatin1(bytes);
    const std::optional<std::int32_t> result = parse(text);

    check(parse(spreadBlanks(text)) == result, "blanks are ignored");
    if (!bytes.isEmpty() && ((bytes[0] >= '0' && bytes[0] <= '9') || bytes[0] == '.')) {
        const std::optional<std::int32_t> negated = parse(QLatin1Char('-') + text);
        if (result)
            check(negated == -std::int64_t(*result), "minus negates");
        else
            check(!negated || *negated == INT32_MIN, "minus of too large fails");
    }
    compareWithStrtod(bytes, result);
    return 0;
}
