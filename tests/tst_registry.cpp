// Registry files, RegistryLines and time texts.
#include "Harness.h"
#include "LocaleTimeFormats.h"
#include "TextFile.h"

#include <QtTest>

// Checks how directory listings become lines of the form "name <time> date", how those lines are
// written to and read from zzz.rgs, and how times turn into text and back. Qt Test calls each slot
// ending in _data first and then runs its partner once per row, so the table holds the cases and
// the partner the assertions. The tests that touch the disk build a Harness of their own and work
// in a folder "d" below its temporary path. The German formats are the one piece of state the
// slots share, and no slot changes them.
class TestRegistry : public QObject
{
    Q_OBJECT

private:
    // Passed in wherever a line is formatted or parsed, so the expected texts don't depend on the
    // locale of the machine running the tests.
    TimeFormats german = TimeFormats::german();

private slots:
    void timeText_data()
    {
        QTest::addColumn<int>("hour");
        QTest::addColumn<int>("minute");
        QTest::addColumn<int>("second");
        QTest::addColumn<QString>("text");
        QTest::newRow("morning") << 9 << 5 << 2 << QStringLiteral("01.04.2016 09:05:02");
        // A time of exactly 00:00:00 is left out and the date stands alone. Parsing has to mirror
        // this, see the "midnight" row of shifts_data.
        QTest::newRow("midnight") << 0 << 0 << 0 << QStringLiteral("01.04.2016");
        // Recorded seconds go down to an even number, so 00:00:01 becomes 00:00:00 and then loses
        // its time part like any midnight.
        QTest::newRow("one second past midnight, rounded down") << 0 << 0 << 1 << QStringLiteral("01.04.2016");
    }
    void timeText()
    {
        QFETCH(int, hour);
        QFETCH(int, minute);
        QFETCH(int, second);
        QFETCH(QString, text);
        // The row gives local time. Taking off 7200 yields the UTC value, and recordedTime adds
        // the same offset back: 09:05:02 goes in as 07:05:02 and must come out as 09:05:02.
        const qint64 utc = LocalDateTime{2016, 4, 1, hour, minute, second}.toSeconds() - 7200;
        QCOMPARE(german.timeText(Registry::recordedTime(utc, 7200)), text);
    }

    void recordedTimeLimits()
    {
        // Second 0 lies in 1970, before the earliest time a record can hold, so it is raised to
        // the start of 1980 instead of wrapping round.
        QCOMPARE(Registry::recordedTime(0, 0), (LocalDateTime{1980, 1, 1, 0, 0, 0}));
        // Times too late are lowered to the last one that can be held. It ends in 58, not 59,
        // because of the two-second steps.
        QCOMPARE(Registry::recordedTime(LocalDateTime{2200, 1, 1, 0, 0, 0}.toSeconds(), 0),
                 (LocalDateTime{2107, 12, 31, 23, 59, 58}));
    }

    void shifts_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("later");
        QTest::addColumn<QString>("earlier");
        // An hour after 23:00:00 is midnight of the next day, so the later text changes its date
        // and drops its time as well.
        QTest::newRow("across midnight") << QStringLiteral("a.htm <time> 01.04.2016 23:00:00")
                                         << QStringLiteral("a.htm <time> 02.04.2016")
                                         << QStringLiteral("a.htm <time> 01.04.2016 22:00:00");
        // A line with a date only is read as 00:00:00. Shifting it brings the time part back, and
        // going back an hour also crosses the month end.
        QTest::newRow("midnight") << QStringLiteral("a.htm <time> 01.04.2016")
                                  << QStringLiteral("a.htm <time> 01.04.2016 01:00:00")
                                  << QStringLiteral("a.htm <time> 31.03.2016 23:00:00");
        QTest::newRow("year end") << QStringLiteral("x <time> 31.12.2015 23:30:00")
                                  << QStringLiteral("x <time> 01.01.2016 00:30:00")
                                  << QStringLiteral("x <time> 31.12.2015 22:30:00");
        // The date is in another region's format, so the German formats can't parse it and neither
        // shift gives a line.
        QTest::newRow("unparsable") << QStringLiteral("a.htm <time> 4/1/2016 11:00 PM") << QString() << QString();
        QTest::newRow("dummy") << Registry::dummyLine() << QString() << QString();
    }
    void shifts()
    {
        QFETCH(QString, line);
        QFETCH(QString, later);
        QFETCH(QString, earlier);
        // An absent result turns into an empty string here, which is how the rows with QString()
        // expect "no line".
        QCOMPARE(Registry::lineOneHourLater(line, german).value_or(QString()), later);
        QCOMPARE(Registry::lineOneHourEarlier(line, german).value_or(QString()), earlier);
    }

    void namePart()
    {
        QCOMPARE(Registry::namePart(u"index.html <time> 01.04.2016 09:05:02"), u"index.html");
        // The name may contain spaces, so the cut belongs at the " <time> " marker and not at the
        // first space.
        QCOMPARE(Registry::namePart(u"a b <time> 01.04.2016"), u"a b");
        QVERIFY(Registry::namePart(Registry::dummyLine()).isEmpty());
    }

    void otherRegionalFormats()
    {
        const TimeFormats us(QStringLiteral("MM/dd/yyyy"), QStringLiteral("hh:mm:ss AP"));
        const LocalDateTime t{2016, 4, 1, 23, 5, 2};
        QCOMPARE(us.timeText(t), QStringLiteral("04/01/2016 11:05:02 PM"));
        // The round trip shows that AM/PM is honoured when parsing: 11:05:02 PM has to come back
        // as 23:05:02, not 11:05:02.
        QCOMPARE(us.parse(us.timeText(t)).value(), t);
    }

    void regionalFormatsFromTheLocale_data()
    {
        QTest::addColumn<QString>("strftime");
        QTest::addColumn<QString>("pattern"); // null: the pattern has no form in Qt's letters
        QTest::newRow("German date") << "%d.%m.%Y" << "dd.MM.yyyy";
        // Both %y and %Oy become yyyy, so the year is written with four digits even where the
        // locale asks for two.
        QTest::newRow("two-digit year widened") << "%m/%d/%y" << "MM/dd/yyyy";
        QTest::newRow("German time") << "%H:%M:%S" << "HH:mm:ss";
        QTest::newRow("12-hour time") << "%I:%M:%S %p" << "hh:mm:ss AP";
        // Literal letters must be quoted, or Qt would take them for format letters. The space
        // needs no quotes.
        QTest::newRow("ISO date, letters quoted") << "%F T" << "yyyy-MM-dd 'T'";
        QTest::newRow("characters, not bytes") << "%Y年%m月%d日" << "yyyy'年'MM'月'dd'日'";
        QTest::newRow("unpadded, alternative digits") << "%-d/%-m/%Oy %e" << "d/M/yyyy d";
        QTest::newRow("month name") << "%d. %b %Y" << QString();
        QTest::newRow("weekday name") << "%A, %d.%m.%Y" << QString();
        QTest::newRow("time zone") << "%H:%M:%S %Z" << QString();
        QTest::newRow("era year") << "%-d/%-m/%Ey" << QString();
        QTest::newRow("quote") << "%H'%M" << QString();
    }
    void regionalFormatsFromTheLocale()
    {
        QFETCH(QString, strftime);
        QFETCH(QString, pattern);
        QCOMPARE(qtPatternFromStrftime(strftime).value_or(QString()), pattern);
        // QString compares null and empty as equal, so the line above can't tell a missing pattern
        // from an empty one. This check does.
        QCOMPARE(qtPatternFromStrftime(strftime).has_value(), !pattern.isNull());
    }

    void localeCodeset_data()
    {
        QTest::addColumn<QByteArray>("dFmt");
        QTest::addColumn<QByteArray>("codeset");
        QTest::addColumn<QString>("date");
        QTest::newRow("UTF-8") << QByteArray("%d\xC2\xB7%m\xC2\xB7%Y") << QByteArray("UTF-8") << "dd·MM·yyyy";
        QTest::newRow("Latin-1") << QByteArray("%d\xB7%m\xB7%Y") << QByteArray("ISO-8859-1") << "dd·MM·yyyy";
        // A lone B7 byte is not valid UTF-8, although the codeset claims it. The date falls back
        // to dd.MM.yyyy, while the time format still comes from %T.
        QTest::newRow("not UTF-8 after all") << QByteArray("%d\xB7%m\xB7%Y") << QByteArray("UTF-8") << "dd.MM.yyyy";
    }
    void localeCodeset()
    {
        QFETCH(QByteArray, dFmt);
        QFETCH(QByteArray, codeset);
        QFETCH(QString, date);
        const TimeFormats formats = timeFormatsFromStrftime(dFmt, QByteArray("%T"), codeset);
        QCOMPARE(formats.dateFormat(), date);
        QCOMPARE(formats.timeFormat(), QStringLiteral("HH:mm:ss"));
    }

    void listingAndWriting()
    {
        Harness h;
        const QString dir = h.temp.path() + QStringLiteral("/d");
        // The even second survives the two-second rounding, and with offset 0 below the text shows
        // exactly this time.
        const qint64 t = LocalDateTime{2016, 4, 1, 9, 5, 2}.toSeconds();
        Harness::writeFile(dir + QStringLiteral("/a.htm"), "x", t);
        // Taken before zzz.rgs exists, hence three lines: the folder itself, its parent and the
        // page.
        const QStringList first = Registry::DirectoryListing(h.fs, dir, german, 0);
        QCOMPARE(first.size(), 3);
        QVERIFY(first[0].startsWith(QStringLiteral(". <time> ")));
        QVERIFY(first[1].startsWith(QStringLiteral(".. <time> ")));
        QCOMPARE(first[2], QStringLiteral("a.htm <time> 01.04.2016 09:05:02"));
        QVERIFY(Registry::write(h.fs, dir, first));
        const QByteArray bytes = Harness::readFile(dir + QStringLiteral("/zzz.rgs"));
        // Three line ends for three lines: the last line is terminated too.
        QCOMPARE(bytes.count("\r\n"), 3);
        QVERIFY(bytes.endsWith("09:05:02\r\n"));
        // The registry now lists itself as a fourth entry, but its content is still the first
        // listing, which is what read must return below.
        const QStringList second = Registry::DirectoryListing(h.fs, dir, german, 0);
        QCOMPARE(second.size(), 4);
        QVERIFY(second[3].startsWith(QStringLiteral("zzz.rgs <time> ")));
        QCOMPARE(Registry::read(h.fs, dir).value(), first);
    }

    void hiddenEntriesAndOrder()
    {
        Harness h;
        const QString dir = h.temp.path() + QStringLiteral("/d");
        Harness::writeFile(dir + QStringLiteral("/B.htm"), "x");
        Harness::writeFile(dir + QStringLiteral("/.hidden"), "x");
        Harness::writeFile(dir + QStringLiteral("/a.htm"), "x");
        QDir().mkpath(dir + QStringLiteral("/.versteckt"));
        QStringList names;
        for (const QString& line : Registry::DirectoryListing(h.fs, dir, german, 0))
            names << Registry::namePart(line).toString();
        // Sorting ignores case: by character code "B.htm" would come before "a.htm". Hidden
        // entries are listed, and files and folders are sorted together.
        QCOMPARE(names, (QStringList{QStringLiteral("."), QStringLiteral(".."), QStringLiteral(".hidden"),
                                     QStringLiteral(".versteckt"), QStringLiteral("a.htm"), QStringLiteral("B.htm")}));
    }

    void ansiNames()
    {
        Harness h;
        const QString dir = h.temp.path() + QStringLiteral("/d");
        QDir().mkpath(dir);
        QVERIFY(Registry::write(h.fs, dir, {QStringLiteral("ä.htm <time> 01.04.2016"), QStringLiteral("漢.htm <time> 01.04.2016")}));
        const QByteArray bytes = Harness::readFile(dir + QStringLiteral("/zzz.rgs"));
        // The file holds one byte per character: ä becomes E4, and a character without such a byte
        // becomes "?". That name can't be recovered on reading.
        QCOMPARE(bytes, QByteArray("\xE4.htm <time> 01.04.2016\r\n?.htm <time> 01.04.2016\r\n"));
    }

    void dummyAndUnreadable()
    {
        Harness h;
        const QString dir = h.temp.path() + QStringLiteral("/d");
        QDir().mkpath(dir);
        // Without a zzz.rgs in the folder, read gives no value, which differs from an empty list.
        QVERIFY(!Registry::read(h.fs, dir));
        QVERIFY(Registry::write(h.fs, dir, Registry::dummyRegistry()));
        // The first line is 29 bytes plus CR and LF, so left(31) takes exactly that line.
        QCOMPARE(Harness::readFile(dir + QStringLiteral("/zzz.rgs")).left(31), QByteArray("Dummy f\xFCr den HP-Abgleich !!!\r\n"));
        const QStringList lines = Registry::read(h.fs, dir).value();
        QCOMPARE(lines.size(), 20);
        QVERIFY(!lines.first().contains(QStringLiteral("<time>")));
        // A registry in UTF-16 with its byte-order mark reads like any other.
        Harness::writeFile(dir + QStringLiteral("/zzz.rgs"),
                           TextFile::encode({QStringLiteral("ü <time> 01.04.2016")}, TextFile::Encoding::Utf16LE));
        QCOMPARE(Registry::read(h.fs, dir).value(), QStringList{QStringLiteral("ü <time> 01.04.2016")});
    }

    void protection()
    {
        Harness h;
        const QString dir = h.temp.path() + QStringLiteral("/d");
        QDir().mkpath(dir);
        // The file has to exist before its protection can be changed and its permissions looked
        // at.
        QVERIFY(Registry::write(h.fs, dir, {QStringLiteral("x")}));
        Registry::setProtected(h.fs, dir, true);
        QVERIFY(!(QFile::permissions(dir + QStringLiteral("/zzz.rgs")) & QFile::WriteOwner));
        Registry::setProtected(h.fs, dir, false);
        QVERIFY(QFile::permissions(dir + QStringLiteral("/zzz.rgs")) & QFile::WriteOwner);
        Registry::setProtected(h.fs, dir + QStringLiteral("/fehlt"), true); // ignored
    }

    // Protecting takes every write bit away, unprotecting gives the owner his back; the other
    // bits stay as the user set them.
    void protectionChangesWriteBitsOnly_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("protectedMode");
        QTest::addColumn<int>("unprotectedMode");
        QTest::newRow("0644") << 0644 << 0444 << 0644;
        QTest::newRow("0640") << 0640 << 0440 << 0640;
        // Unprotecting does not restore the earlier mode: 0664 loses all write bits and becomes
        // 0444, then only the owner's 0200 is added, giving 0644. The group's write bit stays
        // lost.
        QTest::newRow("0664") << 0664 << 0444 << 0644;
        QTest::newRow("0600") << 0600 << 0400 << 0600;
        QTest::newRow("0400, protected already") << 0400 << 0400 << 0600;
    }
    void protectionChangesWriteBitsOnly()
    {
        QFETCH(int, mode);
        QFETCH(int, protectedMode);
        QFETCH(int, unprotectedMode);
        Harness h;
        const QString dir = h.temp.path() + QStringLiteral("/d");
        QDir().mkpath(dir);
        QVERIFY(Registry::write(h.fs, dir, {QStringLiteral("x")}));
        const QByteArray path = QFile::encodeName(dir + QStringLiteral("/zzz.rgs"));
        // Set after writing, so the starting mode is the row's and doesn't depend on the umask.
        QCOMPARE(::chmod(path.constData(), static_cast<mode_t>(mode)), 0);
        // Asks the file system anew at each call, so the same lambda serves after protecting and
        // after unprotecting.
        auto modeNow = [&] {
            struct stat st{};
            ::stat(path.constData(), &st);
            // The mask drops the file type bits and keeps the permissions. Base 8 makes a failed
            // comparison print modes as the rows write them.
            return QString::number(st.st_mode & 07777, 8);
        };
        Registry::setProtected(h.fs, dir, true);
        QCOMPARE(modeNow(), QString::number(protectedMode, 8));
        Registry::setProtected(h.fs, dir, false);
        QCOMPARE(modeNow(), QString::number(unprotectedMode, 8));
    }
};

// Runs the slots without a GUI application, so no display is needed. The .moc include has to
// follow because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestRegistry)
#include "tst_registry.moc"
