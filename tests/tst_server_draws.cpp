/*
 * Runs the server's draw pipeline against a controllable clock. DrawStore keeps draws in an SQLite
 * file or in :memory:, and DrawGenerator turns a QRandomGenerator into permutations. DrawSchedule
 * decides from the clock and ScheduleSettings which interval slots are due, stores their draws
 * once the publish delay has passed and announces the next one. Service bundles the three over one
 * file, so several instances can share it to mimic restarts or services running side by side.
 * Tests move test::TestClock's seconds and call update() to advance, then read results back
 * through the store, latest(), upcoming() and nextPublishAt().
 */
#include "DrawGenerator.h"
#include "DrawSchedule.h"
#include "DrawStore.h"
#include "ServerTestSupport.h"

#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <ctime>
#include <limits>
#include <memory>

using namespace marovane;

namespace {

// 2026-03-01 12:00:00 in Shanghai (UTC+8, no daylight saving time), a draw slot for 300 s.
constexpr qint64 noon = 1772337600;

// One service's view of a draw file: store, generator and schedule.
struct Service
{
    // Members are built in declaration order, store, random, generator and schedule, so the
    // generator gets the already seeded random and the schedule gets the store before open() runs
    // in the body; opened records whether opening succeeded.
    Service(const QString &file, const Clock &clock, ScheduleSettings settings, quint32 seed = 7)
        : random(seed)
        , generator(random)
        , schedule(store, generator, clock, settings)
    {
        opened = store.open(file);
    }

    // A very large count returns every stored draw, newest first; a failed read becomes an empty
    // list, so failures show up as size mismatches.
    QList<StoredDraw> all() { return store.newest(1000000).value_or(QList<StoredDraw>()); }

    DrawStore store;
    QRandomGenerator random;
    DrawGenerator generator;
    DrawSchedule schedule;
    bool opened = false;
};

// Defaults used by most tests: 300 s slots, a 5 s publish delay, 60 draws created on a first run,
// and at most 1000 missed slots caught up.
ScheduleSettings settings(qint64 interval = 300, qint64 delay = 5, int initial = 60, int limit = 1000)
{
    ScheduleSettings s;
    s.interval = interval;
    s.publishDelay = delay;
    s.initialDraws = initial;
    s.catchUpLimit = limit;
    return s;
}

// Newest first, consecutive issues and record ids, one interval apart.
void verifyConsecutive(const QList<StoredDraw> &draws, qint64 interval)
{
    // Only neighbours are compared, so an empty or one-element list passes, and a gap in issue,
    // record id or time fails at the pair where it occurs.
    for (qsizetype i = 1; i < draws.size(); ++i) {
        QCOMPARE(draws.at(i).issue, draws.at(i - 1).issue - 1);
        QCOMPARE(draws.at(i).recordId, draws.at(i - 1).recordId - 1);
        QCOMPARE(draws.at(i).scheduledAt, draws.at(i - 1).scheduledAt - interval);
    }
}

} // namespace

class TstServerDraws : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;
    // Each test names its own file inside the temporary folder, which QTemporaryDir removes when
    // the test object is destroyed.
    QString file(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }

private Q_SLOTS:
    void initTestCase()
    {
        // Draw times are local texts; fix the zone so that the expected texts are known.
        qputenv("TZ", "Asia/Shanghai");
        // tzset makes the C library read TZ again, so local time conversions from here on use
        // Shanghai time.
        tzset();
        QVERIFY(dir.isValid());
    }

    void initialDraws_data()
    {
        QTest::addColumn<qint64>("now");
        QTest::addColumn<qint64>("newestSlot");
        // At noon + 7 the noon slot's publish time, noon + 5, has passed, so noon is the newest
        // stored slot.
        QTest::newRow("result of the noon draw out") << noon + 7 << noon;
        // Publishing is inclusive: at exactly noon + 5 the noon draw is stored.
        QTest::newRow("exactly at its publish time") << noon + 5 << noon;
        // One second earlier, the newest stored slot is the one before noon.
        QTest::newRow("noon draw still due") << noon + 4 << noon - 300;
    }

    void initialDraws()
    {
        QFETCH(qint64, now);
        QFETCH(qint64, newestSlot);
        test::TestClock clock(now);
        Service service(QStringLiteral(":memory:"), clock, settings());
        QVERIFY2(service.opened, qPrintable(service.store.errorText()));
        // An empty store gets the 60 initial draws on the first update.
        QVERIFY(service.schedule.update());

        const QList<StoredDraw> draws = service.all();
        QCOMPARE(draws.size(), 60);
        verifyConsecutive(draws, 300);
        QCOMPARE(draws.first().scheduledAt, newestSlot);
        // The oldest draw carries the default first issue and record id 1, and both count up from
        // there.
        QCOMPARE(draws.last().issue, ScheduleSettings().firstIssue);
        QCOMPARE(draws.last().recordId, 1);
        for (const StoredDraw &draw : draws) {
            QVERIFY2(isPermutation(draw.numbers), qPrintable(draw.numbers));
            // seed is the value stored with each draw; these tests only require it to be positive.
            QVERIFY(draw.seed > 0);
            QCOMPARE(draw.drawTime, DrawSchedule::localTimeText(draw.scheduledAt));
            QVERIFY(isDrawTimeText(draw.drawTime));
        }
        if (newestSlot == noon)
            QCOMPARE(draws.first().drawTime, QStringLiteral("2026-03-01 12:00:00"));

        // upcoming() describes the next slot with no numbers yet, and nextPublishAt is that slot
        // plus the 5 s delay.
        const StoredDraw next = service.schedule.upcoming();
        QCOMPARE(next.issue, draws.first().issue + 1);
        QCOMPARE(next.recordId, draws.first().recordId + 1);
        QCOMPARE(next.scheduledAt, newestSlot + 300);
        QVERIFY(next.numbers.isEmpty());
        QCOMPARE(service.schedule.nextPublishAt(), newestSlot + 305);
    }

    // A due draw stays unpublished for the publish delay, then appears exactly as announced.
    void publishDelay()
    {
        test::TestClock clock(noon + 10);
        Service service(QStringLiteral(":memory:"), clock, settings());
        QVERIFY(service.schedule.update());
        // At noon + 10 the noon draw is the latest, and the announced draw is the noon + 300 slot.
        const StoredDraw before = *service.schedule.latest();
        const StoredDraw announced = service.schedule.upcoming();

        // Four seconds after the slot, still within the delay, update stores nothing and the
        // announcement stays as it was.
        clock.seconds = announced.scheduledAt + 4;
        QVERIFY(service.schedule.update());
        QCOMPARE(*service.schedule.latest(), before);
        QCOMPARE(service.schedule.upcoming(), announced);

        // At the publish time the draw is stored with the issue, record id and time text announced
        // earlier; only its numbers are new.
        clock.seconds = announced.scheduledAt + 5;
        QVERIFY(service.schedule.update());
        const StoredDraw published = *service.schedule.latest();
        QCOMPARE(published.issue, announced.issue);
        QCOMPARE(published.recordId, announced.recordId);
        QCOMPARE(published.drawTime, announced.drawTime);
        QVERIFY(isPermutation(published.numbers));
        // 61 is the 60 initial draws plus this one.
        QCOMPARE(service.all().size(), 61);
    }

    void missedIntervals_data()
    {
        QTest::addColumn<int>("missed");
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("added");
        QTest::newRow("one") << 1 << 1000 << 1;
        QTest::newRow("several") << 7 << 1000 << 7;
        // With 25 slots missed and a limit of 10, only the 10 newest slots are drawn.
        QTest::newRow("more than the limit") << 25 << 10 << 10;
    }

    // Intervals that passed while nobody asked (or the service was down) are drawn afterwards;
    // beyond the limit only the most recent ones, with issue numbers still consecutive.
    void missedIntervals()
    {
        QFETCH(int, missed);
        QFETCH(int, limit);
        QFETCH(int, added);
        test::TestClock clock(noon + 10);
        Service service(QStringLiteral(":memory:"), clock, settings(300, 5, 60, limit));
        QVERIFY(service.schedule.update());
        const StoredDraw before = *service.schedule.latest();

        // The clock lands exactly on the publish time of the last missed slot, so that slot is due
        // and the one after it is not.
        clock.seconds = before.scheduledAt + qint64(missed) * 300 + 5;
        QVERIFY(service.schedule.update());
        const QList<StoredDraw> draws = service.all();
        QCOMPARE(draws.size(), 60 + added);
        // The newest slot is the last missed one even under a limit: with 25 missed and a limit of
        // 10 it lies 7500 s after before, with issue before.issue + 10.
        QCOMPARE(draws.first().scheduledAt, before.scheduledAt + qint64(missed) * 300);
        QCOMPARE(draws.first().issue, before.issue + added);
        // The previous newest draw comes right after the added ones, unchanged.
        QCOMPARE(draws.at(added), before);
        // Only the added draws are checked as consecutive, because under a limit the time gap down
        // to before is longer than one interval.
        verifyConsecutive(draws.first(added), 300);
    }

    // Restarts keep every stored draw as it was and never store one twice, even with two services
    // writing one file.
    void restartsKeepDraws()
    {
        const QString path = file("restart.sqlite");
        test::TestClock clock(noon + 10);
        QList<StoredDraw> first;
        {
            // Each run uses a different seed, so a regenerated history would show up as different
            // numbers.
            Service service(path, clock, settings(), 1);
            QVERIFY(service.opened);
            QVERIFY(service.schedule.update());
            first = service.all();
        }
        {
            Service again(path, clock, settings(), 2);
            QVERIFY(again.opened);
            QVERIFY(again.schedule.update());
            // The second run reads the first run's draws unchanged and adds none, since the clock
            // has not moved.
            QCOMPARE(again.all(), first);
        }

        // Two intervals later, two services on the same file update in turn, and together they add
        // only the two due draws.
        clock.seconds += 2 * 300;
        Service one(path, clock, settings(), 3);
        Service two(path, clock, settings(), 4);
        QVERIFY(one.schedule.update());
        QVERIFY(two.schedule.update());
        const QList<StoredDraw> now = two.all();
        QCOMPARE(now.size(), first.size() + 2);
        QCOMPARE(now.mid(2), first);
        QCOMPARE(*two.schedule.latest(), *one.schedule.latest());

        // A second copy of a stored issue is refused and nothing of the batch is kept.
        StoredDraw copy = now.first();
        // copy repeats an existing issue with a new record id and time, while fresh is valid on
        // its own.
        copy.recordId += 100;
        copy.scheduledAt += 100000;
        StoredDraw fresh = copy;
        fresh.issue += 100;
        fresh.recordId += 1;
        fresh.scheduledAt += 1;
        // append receives an optional draw and returns the batch to store; fresh comes first, so
        // its absence afterwards shows the whole batch was undone.
        QVERIFY(!one.store.append([&](const std::optional<StoredDraw> &) {
            return QList<StoredDraw> {fresh, copy};
        }));
        // The error text carries SQLite's unique constraint message.
        QVERIFY(one.store.errorText().contains(QLatin1String("UNIQUE")));
        QCOMPARE(one.all(), now);
    }

    // A restart with another interval goes on from the last stored draw.
    void intervalChangedBetweenRuns()
    {
        const QString path = file("interval.sqlite");
        test::TestClock clock(noon + 10);
        StoredDraw last;
        {
            // The first run uses 300 s slots; the second reopens the same file with 60 s slots and
            // a 3 s delay.
            Service service(path, clock, settings(300));
            QVERIFY(service.schedule.update());
            last = *service.schedule.latest();
        }
        Service service(path, clock, settings(60, 3));
        QVERIFY(service.schedule.update());
        // The next slot is counted from the last stored draw's time plus the new 60 s interval.
        QCOMPARE(service.schedule.upcoming().scheduledAt, last.scheduledAt + 60);
        // At that slot plus 3 s the new delay has passed, so exactly one more issue is stored.
        clock.seconds = last.scheduledAt + 60 + 3;
        QVERIFY(service.schedule.update());
        QCOMPARE(service.schedule.latest()->issue, last.issue + 1);
    }

    void issuesStayWithin32Bits()
    {
        test::TestClock clock(noon + 10);
        ScheduleSettings s = settings(300, 5, 5);
        // Starting three below the qint32 maximum leaves room for only four issues, max - 3
        // through max, although five initial draws are asked for.
        s.firstIssue = std::numeric_limits<qint32>::max() - 3;
        Service service(QStringLiteral(":memory:"), clock, s);
        QVERIFY(service.schedule.update());
        QCOMPARE(service.all().size(), 4);
        QCOMPARE(service.schedule.latest()->issue, std::numeric_limits<qint32>::max());
        // Ten more intervals pass, yet no issue beyond the maximum is stored, and update still
        // reports success.
        clock.seconds += 3000;
        QVERIFY(service.schedule.update());
        QCOMPARE(service.all().size(), 4);
    }

    void unusableFiles()
    {
        const QString garbage = file("garbage.sqlite");
        // 4096 bytes of x are not an SQLite database, so open must fail and name the file in its
        // error.
        QVERIFY(test::writeBytes(garbage, QByteArray(4096, 'x')));
        DrawStore store;
        QVERIFY(!store.open(garbage));
        QVERIFY(store.errorText().contains(garbage));

        const QString newer = file("newer.sqlite");
        {
            // The scope closes this handle before removeDatabase, since Qt expects no open handle
            // to a connection when it is removed.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("newer"));
            db.setDatabaseName(newer);
            QVERIFY(db.open());
            QVERIFY(QSqlQuery(db).exec(QStringLiteral("PRAGMA user_version = 9")));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("newer"));
        DrawStore later;
        // A file whose user_version is 9 is refused.
        QVERIFY(!later.open(newer));
        QVERIFY(later.errorText().contains(QLatin1String("newer")));

        DrawStore nowhere;
        // A path in a folder that does not exist cannot be opened, and some error text is set.
        QVERIFY(!nowhere.open(file("no/such/folder/draws.sqlite")));
        QVERIFY(!nowhere.errorText().isEmpty());
    }

    // Every number is equally likely in every place; a fixed seed keeps the test repeatable.
    void numbersAreUniform()
    {
        // A fixed seed makes the counts, and with them the chi-square value, the same on every
        // run.
        QRandomGenerator random(20260301);
        DrawGenerator generator(random);
        constexpr int draws = 20000;
        int counts[10][10] = {};
        for (int i = 0; i < draws; ++i) {
            const QString numbers = generator.numbers();
            QVERIFY(isPermutation(numbers));
            const QStringList places = numbers.split(QLatin1Char(','));
            // counts is indexed by place, then by number - 1, so numbers 1 to 10 fill indexes 0 to
            // 9.
            for (int place = 0; place < 10; ++place)
                ++counts[place][places.at(place).toInt() - 1];
            const qint32 seed = generator.seed();
            QVERIFY(seed >= 1);
        }
        // Chi-square over the 100 cells: 81 degrees of freedom, 99.9th percentile about 128.
        const double expected = draws / 10.0;
        // With 20000 draws each cell expects 2000; a cell at 2100 adds 100 * 100 / 2000 = 5 to the
        // sum.
        double chiSquare = 0;
        for (const auto &place : counts)
            for (const int count : place)
                chiSquare += (count - expected) * (count - expected) / expected;
        QVERIFY2(chiSquare < 128, qPrintable(QString::number(chiSquare)));
    }
};

QTEST_GUILESS_MAIN(TstServerDraws)
#include "tst_server_draws.moc"
