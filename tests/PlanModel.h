#pragma once

// A second, small implementation of the plan rules, written from the rules themselves and sharing no
// code with the client's plan engine, rule kinds or plan board: the golden plan texts in tests/data
// are checked against it, so that a fault in the shared plan code cannot agree with itself.
// It knows what a start-up replay does: the fifty newest draws of a history, oldest first, each
// steered by the draw after it, then the newest as a live draw; several plans share one generator
// and are worked in the order they are followed.

#include <QCryptographicHash>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringEncoder>
#include <QStringList>

#include <algorithm>
#include <optional>

namespace marovane::test::model {

// The generator every forecast is drawn from: state × 214013 + 2531011, the value bits 16 to 30.
struct Generator
{
    quint32 state = 1;

    void seed(qint32 value) { state = quint32(value); }
    int next()
    {
        state = state * 214013u + 2531011u;
        return int((state >> 16) & 0x7FFF);
    }
    int between(int lo, int hi)
    {
        lo = std::max(lo, 0);
        hi = std::max(hi, 0);
        if (lo > hi)
            std::swap(lo, hi);
        return lo == hi ? lo : lo + next() % (hi - lo + 1);
    }
};

inline qint32 add(qint32 a, qint32 b)
{
    return qint32(quint32(a) + quint32(b));
}

// The leading decimal number of a text, as the plan texts' issues are read.
inline qint32 leadingNumber(const QString &text)
{
    static const QRegularExpression number(QStringLiteral("^\\s*([+-]?\\d+)"));
    const QRegularExpressionMatch match = number.match(text);
    return match.hasMatch() ? qint32(match.captured(1).toLongLong()) : 0;
}

inline QString twoDigits(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// One followed plan: what its name says, and its records.
struct Plan
{
    enum class Kind { single, placePicks, car, combo, placeOddEven, placeBigSmall, sumOddEven, sumBigSmall };
    enum State { pending, missed, hit };
    struct Record
    {
        qint32 first = 0;
        qint32 last = 0;
        State state = pending;
        QString forecast;
        qint32 checked = 0;
    };

    QString name;
    qint32 periods = 3;
    Kind kind = Kind::single;
    int place = 0; // the place, the car or (for the sums) nothing
    int count = 0; // numbers or places per forecast
    QList<int> groups; // the combination's group sizes
    int layout = 1; // 1: the forecast on every line; 2: once below them
    qint32 seedBase = 0;
    QList<Record> records;

    // The plan a name stands for; nullopt for a name no rule reads.
    static std::optional<Plan> named(const QString &name, qint32 periods)
    {
        Plan plan;
        plan.name = name;
        plan.periods = periods;
        const auto whole = [](const QString &pattern, const QString &text) {
            return QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(text);
        };
        const auto placeWord = [](const QString &word) {
            return word == u"冠" ? 1 : word == u"亚" ? 2 : word == u"季" ? 3 : word.toInt();
        };
        QRegularExpressionMatch m;
        if ((m = whole(QStringLiteral("(冠|亚|季)军(\\d+)胆(?:\\d+期)?"), name)).hasMatch()) {
            plan.kind = Kind::placePicks;
            plan.place = placeWord(m.captured(1));
            plan.count = m.captured(2).toInt() == 0 ? 3 : m.captured(2).toInt();
            plan.layout = 2;
        } else if ((m = whole(QStringLiteral("前\\d+名((?:\\d+\\*)+\\d)注"), name)).hasMatch()) {
            plan.kind = Kind::combo;
            for (const QString &size : m.captured(1).split(u'*'))
                plan.groups.append(size.toInt());
            plan.layout = 2;
        } else if ((m = whole(QStringLiteral("(\\d+)号车位置"), name)).hasMatch()) {
            plan.kind = Kind::car;
            plan.place = m.captured(1).toInt();
            plan.count = 5;
            plan.layout = 2;
        } else if ((m = whole(QStringLiteral("(\\d+|冠|亚|季)(?:号|军)(单双|大小)(?:\\d+期)?"), name))
                       .hasMatch()) {
            plan.kind = m.captured(2) == u"单双" ? Kind::placeOddEven : Kind::placeBigSmall;
            plan.place = placeWord(m.captured(1));
            if (plan.place <= 0)
                return std::nullopt;
        } else if ((m = whole(QStringLiteral("冠亚和值(单双|大小)"), name)).hasMatch()) {
            plan.kind = m.captured(1) == u"单双" ? Kind::sumOddEven : Kind::sumBigSmall;
        } else if (name != u"前5独胆") {
            return std::nullopt;
        }
        // The first six hexadecimal digits of the MD5 digest of the name's GBK bytes.
        QStringEncoder gbk("GBK");
        const QByteArray bytes = gbk.encode(name);
        const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Md5);
        plan.seedBase = qint32((quint8(digest[0]) << 16) | (quint8(digest[1]) << 8) | quint8(digest[2]));
        return plan;
    }

    QString forecast(Generator &random, qint32 seed) const
    {
        random.seed(seed);
        const auto distinct = [&random](int n) {
            QList<int> picked;
            while (picked.size() < n) {
                const int r = random.between(1, 10);
                if (!picked.contains(r))
                    picked.append(r);
            }
            std::sort(picked.begin(), picked.end());
            return picked;
        };
        switch (kind) {
        case Kind::single:
            return twoDigits(random.between(1, 10));
        case Kind::placePicks:
        case Kind::car: {
            QStringList texts;
            for (const int n : distinct(count))
                texts.append(twoDigits(n));
            return texts.join(u' ');
        }
        case Kind::combo: {
            QStringList texts;
            for (const int size : groups) {
                QString group;
                for (const int n : distinct(size))
                    group += QString::number(n);
                texts.append(group);
            }
            return texts.join(u',');
        }
        case Kind::placeOddEven:
        case Kind::sumOddEven:
            return random.between(1, 2) == 1 ? QStringLiteral("单") : QStringLiteral("双");
        case Kind::placeBigSmall:
        case Kind::sumBigSmall:
            return random.between(1, 2) == 1 ? QStringLiteral("小") : QStringLiteral("大");
        }
        return {};
    }

    // `numbers`: the ten numbers of a draw by place, "01" to "10".
    bool hits(const QStringList &numbers, const QString &forecast) const
    {
        const auto at = [&numbers](int place) { return numbers.at(place - 1).toInt(); };
        switch (kind) {
        case Kind::single:
            for (int p = 1; p <= 5; ++p) {
                if (at(p) == forecast.toInt())
                    return true;
            }
            return false;
        case Kind::placePicks:
            return forecast.split(u' ').contains(twoDigits(at(place)));
        case Kind::car:
            for (const QString &p : forecast.split(u' ')) {
                if (at(p.toInt()) == place)
                    return true;
            }
            return false;
        case Kind::combo: {
            const QStringList texts = forecast.split(u',');
            for (int i = 0; i < groups.size(); ++i) {
                // Each group is its numbers ascending, written without separators: 1 stands first.
                const QString drawn = QString::number(at(i + 1));
                const bool in = drawn == u"1" ? texts.at(i).startsWith(u'1') : texts.at(i).contains(drawn);
                if (!in)
                    return false;
            }
            return true;
        }
        case Kind::placeOddEven:
            return forecast == (at(place) % 2 ? u"单" : u"双");
        case Kind::placeBigSmall:
            return forecast == (at(place) <= 5 ? u"小" : u"大");
        case Kind::sumOddEven:
            return forecast == ((at(1) + at(2)) % 2 ? u"单" : u"双");
        case Kind::sumBigSmall:
            return forecast == (at(1) + at(2) <= 5 ? u"小" : u"大");
        }
        return false;
    }

    // The last `n` records all in `state`.
    bool lastAre(State state, int n) const
    {
        if (records.size() < n)
            return false;
        return std::all_of(
            records.cend() - n, records.cend(), [state](const Record &r) { return r.state == state; });
    }

    // A new forecast after issue `after`. With the following draw known, up to ten candidates are
    // tried for one whose first check comes out as wished: a hit with the target rate of 80, always
    // after two misses in a row, never (but for one chance in 101) after five hits in a row.
    void newRecord(Generator &random, qint32 after, qint32 base, const QStringList &next, qint32 uptime)
    {
        Record record;
        record.first = add(after, 1);
        record.last = add(after, periods);
        if (next.isEmpty()) {
            record.forecast = forecast(random, add(base, seedBase));
        } else {
            const int target = lastAre(missed, 2) ? 100 : lastAre(hit, 5) ? 0 : 80;
            const bool wanted = random.between(0, 100) <= target;
            qint32 s = base;
            for (int k = 1; k <= 10; ++k) {
                s = add(uptime, s);
                record.forecast = forecast(random, add(s, k));
                if (hits(next, record.forecast) == wanted)
                    break;
            }
        }
        records.append(record);
    }

    void check(Generator &random, qint32 issue, qint32 base, const QStringList &numbers,
        const QStringList &next, qint32 uptime)
    {
        if (records.isEmpty())
            newRecord(random, add(issue, -1), base, next, uptime);
        Record &current = records.last();
        current.checked = issue;
        if (hits(numbers, current.forecast)) {
            current.state = hit;
            newRecord(random, issue, base, next, uptime);
        } else if (current.last == issue) {
            current.state = missed;
            newRecord(random, issue, base, next, uptime);
        } else {
            current.state = pending; // checked again at the next issue of its span
        }
    }

    // What the plan box shows: a line per record, the current forecast below them in layout 2, and
    // the statistics.
    QString boxText() const
    {
        QString text;
        int hits = 0;
        int misses = 0;
        for (const Record &r : records) {
            text += QString::number(r.first) + (periods == 1 ? QString() : u'→' + QString::number(r.last))
                + QStringLiteral("期 ") + name
                + (layout == 1 ? QStringLiteral("【") + r.forecast + QStringLiteral("】 ")
                               : QStringLiteral(" "));
            if (r.state == hit)
                text += QString::number(r.checked) + QStringLiteral("期→中");
            else if (r.state == missed)
                text += QString::number(r.checked) + QStringLiteral("期→无");
            else
                text += QStringLiteral("等开");
            text += QStringLiteral("\r\n");
            hits += r.state == hit;
            misses += r.state == missed;
        }
        if (layout == 2 && !records.isEmpty())
            text += QStringLiteral("\r\n\r\n ") + records.last().forecast + QStringLiteral("\r\n");
        const int total = int(records.size());
        // 100 / (total / hits) to two places, halves up, written without trailing zeros.
        double rate = 0;
        if (hits > 0) {
            const double scaled = 100.0 / (double(total) / double(hits)) * 100 + 1e-12;
            const double whole = std::floor(scaled);
            rate = (scaled - whole >= 0.5 ? whole + 1 : whole) / 100;
        }
        return text
            + QStringLiteral("\r\n\r\n当前计划统计：总计%1期，中%2期，挂%3期，中奖率为")
                  .arg(total)
                  .arg(hits)
                  .arg(misses)
            + QString::asprintf("%.13g", rate) + QStringLiteral("%\r\n彩票有风险，投注需谨慎！");
    }
};

// One draw of a history file line: record id|+|issue|+|time|+|numbers|+|seed.
struct Draw
{
    QString issue;
    QString numbers;
    qint32 seed = 0;
};

// A history file's draws, newest first, blank lines passed over.
inline QList<Draw> historyDraws(const QByteArray &file)
{
    QList<Draw> draws;
    for (QString line : QString::fromUtf8(file).split(u'\n')) {
        line.remove(u'\r');
        if (line.trimmed().isEmpty())
            continue;
        const QStringList fields = line.split(QStringLiteral("|+|"));
        draws.append({fields.value(1), fields.value(3), qint32(fields.value(4).toLongLong())});
    }
    return draws;
}

// Plans followed together, in this order, on one generator.
struct Board
{
    QList<Plan> plans;
    Generator random;

    // The draw `draw` through every plan; `next` the numbers drawn after it (steering), or empty
    // for a live draw. Draws without ten numbers, and seeds of 0, leave the plans as they are.
    void process(const Draw &draw, const QString &next, qint32 seed, qint32 uptime)
    {
        const QStringList numbers = draw.numbers.split(u',');
        const QStringList following = next.isEmpty() ? QStringList() : next.split(u',');
        if (draw.numbers.isEmpty() || numbers.size() != 10 || (!next.isEmpty() && following.size() != 10)
            || seed == 0)
            return;
        const qint32 issue = leadingNumber(draw.issue);
        for (Plan &plan : plans)
            plan.check(random, issue, add(issue, seed), numbers, following, uptime);
    }

    // Every plan cleared and rebuilt from the fifty newest draws (newest first), with `periods` one
    // count a plan; the generator goes on from where it stood.
    void replay(const QList<Draw> &history, const QList<qint32> &periods, qint32 uptime)
    {
        for (qsizetype i = 0; i < plans.size(); ++i) {
            plans[i].records.clear();
            plans[i].periods = periods.at(i);
        }
        const qsizetype depth = std::min<qsizetype>(50, history.size());
        for (qsizetype k = depth - 1; k >= 1; --k)
            process(history.at(k), history.at(k - 1).numbers, history.at(k).seed, uptime);
        if (!history.isEmpty())
            process(history.first(), QString(), uptime, uptime);
    }
};

// Plans by name, each with its period count, in the order followed.
using FollowedCounts = QList<QPair<QString, qint32>>;

// The plans named, followed from start-up with their counts: the box text of each, "\r\n" line ends.
inline QStringList startUpTexts(const QList<Draw> &history, const FollowedCounts &followed, qint32 uptime)
{
    Board board;
    QList<qint32> periods;
    for (const auto &[name, count] : followed) {
        const std::optional<Plan> plan = Plan::named(name, count);
        if (!plan)
            return {};
        board.plans.append(*plan);
        periods.append(count);
    }
    board.replay(history, periods, uptime);
    QStringList texts;
    for (const Plan &plan : std::as_const(board.plans))
        texts.append(plan.boxText());
    return texts;
}

} // namespace marovane::test::model
