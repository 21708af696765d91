/*
 * Tests UserDefaults, a settings store kept in an INI file that QSettings can also read directly,
 * which is how several checks look past it at what was really saved. Registered defaults answer
 * only for keys the user never set and never reach the file, while numbers read back from text are
 * clamped or truncated rather than wrapped. Only changes to the standard instance are announced
 * through UserDefaultsNotifier. The last two tests place FIFOs, folders, devices, links or an
 * oversized file where the settings or their lock file should be, before the start or after it,
 * and require that nothing blocks and nothing special is replaced.
 */
#include "app/support/AppTestSupport.h"

#include "app/ScanCoordinator.h"
#include "app/SettingsKey.h"
#include "app/UserDefaults.h"
#include "app/UserDefaultsNotifier.h"
#include "app/support/SettingsFolder.h"
#include "support/FifoWatchdog.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QSettings>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <limits>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

namespace {

TEST(UserDefaults, RegisteredDefaultsAnswerOnlyForKeysTheUserNeverSet)
{
    ensureCoreApplication();
    SettingsFolder dir;
    const QString file = QString::fromStdString(dir.file("settings.ini"));
    // The file path is taken before pointing the standard instance at the folder, so that the raw
    // QSettings below can open the same file afterwards.
    dir.useForStandard();
    SettingsKey::registerDefaults();
    UserDefaults& defaults = UserDefaults::standard();

    EXPECT_TRUE(defaults.boolValue(SettingsKey::includeSystemFolders));
    EXPECT_TRUE(defaults.boolValue(SettingsKey::includeExternalVolumes));
    EXPECT_FALSE(defaults.boolValue(SettingsKey::includeNetworkVolumes));
    EXPECT_TRUE(defaults.stringListValue(SettingsKey::excludedPaths).isEmpty());
    EXPECT_EQ(defaults.integerValue(SettingsKey::scanConcurrency), 4);
    EXPECT_DOUBLE_EQ(defaults.doubleValue(SettingsKey::monitorInterval), 2.0);
    EXPECT_FALSE(defaults.boolValue(SettingsKey::hasSeenWelcome));
    // boolValue falls back to false, but value() shows that no default was registered at all: the
    // answer is an invalid value, not a stored false.
    EXPECT_FALSE(defaults.value(SettingsKey::hasSeenWelcome).isValid());

    defaults.setValue(SettingsKey::includeSystemFolders, false);
    defaults.setValue(SettingsKey::scanConcurrency, 9);
    // sync() writes the two choices out, so the raw read of the file below sees what was really
    // saved.
    defaults.sync();
    EXPECT_FALSE(defaults.boolValue(SettingsKey::includeSystemFolders));
    EXPECT_EQ(defaults.integerValue(SettingsKey::scanConcurrency), 9);

    // Registering again (a second start) changes no value the user chose, and the
    // registered values never reach the file.
    SettingsKey::registerDefaults();
    EXPECT_FALSE(defaults.boolValue(SettingsKey::includeSystemFolders));
    QSettings raw(file, QSettings::IniFormat);
    // Neither key was ever set by the user, so even after two registrations the file must not hold
    // them.
    EXPECT_FALSE(raw.contains(SettingsKey::monitorInterval));
    EXPECT_FALSE(raw.contains(SettingsKey::includeExternalVolumes));

    // Removing the user's value uncovers the registered default of true again.
    defaults.removeValue(SettingsKey::includeSystemFolders);
    EXPECT_TRUE(defaults.boolValue(SettingsKey::includeSystemFolders));
}

TEST(UserDefaults, NumbersBeyondTheIntegerRangeAreClampedNotConverted)
{
    ensureCoreApplication();
    SettingsFolder dir;
    const QString file = QString::fromStdString(dir.file("settings.ini"));
    {
        QSettings raw(file, QSettings::IniFormat);
        // Stored as strings, the way a hand-edited file holds them, so integerValue has to convert
        // the text itself.
        raw.setValue(SettingsKey::scanConcurrency, "1e23");
        raw.setValue("huge.negative", "-1e300");
        raw.setValue("not.a.number", "nan");
        raw.setValue("fraction", "4.7");
    }
    dir.useForStandard();
    UserDefaults& defaults = UserDefaults::standard();
    // 1e23 is far beyond long long, so the result is pinned to its maximum instead of wrapping or
    // falling to 0.
    EXPECT_EQ(defaults.integerValue(SettingsKey::scanConcurrency), std::numeric_limits<long long>::max());
    // The clamped value then passes through ScanCoordinator's own limit, which caps the workers at
    // 16.
    EXPECT_EQ(ScanCoordinator::readSettings(defaults).workers, 16);
    EXPECT_EQ(defaults.integerValue("huge.negative"), std::numeric_limits<long long>::min());
    // NaN has no integer value: 0, not a clamp to either end.
    EXPECT_EQ(defaults.integerValue("not.a.number"), 0);
    // 4.7 is truncated toward zero to 4, not rounded to 5.
    EXPECT_EQ(defaults.integerValue("fraction"), 4);
}

TEST(UserDefaults, ValuesReadBackFromAnotherProcessKeepTheirMeaning)
{
    ensureCoreApplication();
    TempDir dir;
    const std::string file = dir.file("s.ini");
    // Written the way the settings file looks after a restart.
    dir.write("s.ini",
              "[General]\n"
              "one=/home/a/cache\n"
              "two=/a, \"/b, c\"\n"
              "empty=\n"
              "flag=true\n"
              "workers=7\n"
              "interval=2.5\n"
              "wordy=many\n");
    // Opened on an explicit path, so only this file is read and the standard settings are
    // untouched.
    UserDefaults defaults(QString::fromStdString(file));
    struct ListCase {
        const char* key;
        QStringList expected;
    };
    // In "two" the INI format splits on the bare comma but keeps the quoted "/b, c" whole; a lone
    // number such as "workers" reads as a one-item list, and an empty or missing key reads as no
    // items.
    const ListCase lists[] = {
        {.key = "one", .expected = {"/home/a/cache"}},
        {.key = "two", .expected = {"/a", "/b, c"}},
        {.key = "empty", .expected = {}},
        {.key = "missing", .expected = {}},
        {.key = "workers", .expected = {"7"}},
    };
    for (const ListCase& c : lists)
        EXPECT_EQ(defaults.stringListValue(QString::fromLatin1(c.key)), c.expected) << c.key;
    EXPECT_TRUE(defaults.boolValue("flag"));
    EXPECT_EQ(defaults.integerValue("workers"), 7);
    // The same "2.5" gives 2 as an integer and 2.5 as a double.
    EXPECT_EQ(defaults.integerValue("interval"), 2);
    // Text that is not a number gives 0, the same as a missing key.
    EXPECT_EQ(defaults.integerValue("wordy"), 0);
    EXPECT_EQ(defaults.integerValue("missing"), 0);
    EXPECT_DOUBLE_EQ(defaults.doubleValue("interval"), 2.5);
}

TEST(UserDefaults, ChangesOfTheStandardSettingsAreAnnouncedOnce)
{
    ensureCoreApplication();
    SettingsFolder dir;
    dir.useForStandard();
    QStringList announced;
    const auto connection = QObject::connect(&UserDefaultsNotifier::instance(), &UserDefaultsNotifier::changed,
                                             [&](const QString& key) { announced.append(key); });
    UserDefaults& defaults = UserDefaults::standard();
    defaults.setValue(SettingsKey::scanConcurrency, 6);
    defaults.setValue(SettingsKey::scanConcurrency, 6);   // the same value: nothing to follow
    defaults.removeValue(SettingsKey::monitorInterval);   // never stored
    defaults.removeValue(SettingsKey::scanConcurrency);
    // Changes to an instance opened on its own path must not reach the notifier, which is for the
    // standard settings only.
    UserDefaults other(QString::fromStdString(dir.file("other.ini")));
    other.setValue(SettingsKey::scanConcurrency, 2);     // not the settings views show
    QObject::disconnect(connection);
    // Two announcements remain: the first set of 6 and the removal of a stored key.
    EXPECT_EQ(announced, (QStringList{SettingsKey::scanConcurrency, SettingsKey::scanConcurrency}));
}

TEST(UserDefaults, OnlyARegularFileOrALinkToOneIsReadOrWritten)
{
    ensureCoreApplication();
    namespace fs = std::filesystem;
    const struct {
        const char* name;
        void (*make)(const TempDir&, const std::string& settings);   // puts something at `settings`
        fs::file_type left;                                            // what the target must still be
        const char* targetName;
    } cases[] = {
        {.name = "a FIFO",
         .make = [](const TempDir&, const std::string& s) { ::mkfifo(s.c_str(), 0600); },
         .left = fs::file_type::fifo,
         .targetName = "settings.ini"},
        {.name = "a link to a FIFO",
         .make =
             [](const TempDir& d, const std::string& s) {
                 ::mkfifo(d.file("fifo").c_str(), 0600);
                 fs::create_symlink(d.file("fifo"), s);
             },
         .left = fs::file_type::fifo,
         .targetName = "fifo"},
        {.name = "a folder",
         .make = [](const TempDir&, const std::string& s) { fs::create_directory(s); },
         .left = fs::file_type::directory,
         .targetName = "settings.ini"},
        {.name = "a link to a folder",
         .make = [](const TempDir& d, const std::string& s) { fs::create_symlink(d.makeFolder("folder"), s); },
         .left = fs::file_type::directory,
         .targetName = "folder"},
        {.name = "a dangling link",
         .make = [](const TempDir& d, const std::string& s) { fs::create_symlink(d.file("missing"), s); },
         .left = fs::file_type::not_found,
         .targetName = "missing"},
        {.name = "a file far longer than settings are",
         .make =
             [](const TempDir& d, const std::string&) {
                 // 1 << 32 bytes gives a 4 GiB file, far longer than any settings file, which must
                 // be refused rather than loaded.
                 fs::resize_file(d.write("settings.ini", ""), std::uintmax_t(1) << 32);
             },
         .left = fs::file_type::regular,
         .targetName = "settings.ini"},
        {.name = "a FIFO as the lock file a save takes",
         .make = [](const TempDir&, const std::string& s) { ::mkfifo((s + ".lock").c_str(), 0600); },
         .left = fs::file_type::fifo,
         .targetName = "settings.ini.lock"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string path = dir.file("settings.ini");
        c.make(dir, path);
        // Opened on another thread, so that an open blocking on a FIFO shows up as a timeout
        // instead of hanging the whole test.
        auto opening = std::async(std::launch::async, [&] {
            auto defaults = std::make_unique<UserDefaults>(QString::fromStdString(path));
            // Registering, setting and syncing make the refused file face a read and a save as
            // well as the open.
            defaults->registerDefaults({{"scanConcurrency", 4}});
            defaults->setValue("scanConcurrency", 9);
            defaults->sync();
            return defaults;
        });
        if (opening.wait_for(waitLimit) != std::future_status::ready) {
            // Let the blocked reader go, so that the failure is reported instead of hanging.
            ::close(::open(dir.file(c.targetName).c_str(), O_WRONLY | O_NONBLOCK));
            ADD_FAILURE() << c.name << ": opening the settings blocked";
        }
        // Once the reader has been let go, get() returns even after a timeout, so the remaining
        // checks still run.
        const auto defaults = opening.get();
        // refusal() must report that the file was not used for every case, including the dangling
        // link and the oversized file.
        EXPECT_TRUE(defaults->refusal()) << c.name;
        EXPECT_EQ(defaults->integerValue("scanConcurrency"), 9) << c.name;   // kept for the run
        // symlink_status does not follow links, so this checks the target itself: a FIFO or folder
        // was not replaced, and the missing target of a dangling link was not created.
        EXPECT_EQ(fs::symlink_status(dir.file(c.targetName)).type(), c.left) << c.name;
    }

    // A dotfile manager's link to a regular file: read, and saved into the target, link kept.
    TempDir dir;
    const std::string target = dir.write("dotfiles/kestrelmoor.conf", "[General]\nscanConcurrency=6\n");
    const std::string link = dir.file("settings.ini");
    fs::create_symlink(target, link);
    {
        UserDefaults defaults(QString::fromStdString(link));
        EXPECT_FALSE(defaults.refusal());
        EXPECT_EQ(defaults.integerValue("scanConcurrency"), 6);
        defaults.setValue("scanConcurrency", 3);
        defaults.sync();
    }
    // The save went into the target through the link, so the link must still be a link, not a
    // regular file written over it.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(QSettings(QString::fromStdString(target), QSettings::IniFormat).value("scanConcurrency").toInt(), 3);
}

TEST(UserDefaults, WhatTakesTheSettingsFilesPlaceAfterTheStartIsNeitherReadNorWritten)
{
    ensureCoreApplication();
    namespace fs = std::filesystem;
    const struct {
        const char* name;
        bool (*swap)(const TempDir&, const std::string& settings);
        const char* special;   // what the swap put in place, which must stay as it is
    } cases[] = {
        {.name = "its lock file for a FIFO", .swap = [](const TempDir&, const std::string& s) {
             // Each swap returns whether it took place; only a failed swap skips the checks for
             // that case.
             return ::mkfifo((s + ".lock").c_str(), 0600) == 0;
         }, .special = "settings.ini.lock"},
        {.name = "the file for a FIFO", .swap = [](const TempDir&, const std::string& s) {
             return fs::remove(s) && ::mkfifo(s.c_str(), 0600) == 0;
         }, .special = "settings.ini"},
        {.name = "the file for a link to a FIFO", .swap = [](const TempDir& d, const std::string& s) {
             // The link is relative, so "fifo" resolves inside the folder that holds the settings
             // file.
             return ::mkfifo(d.file("fifo").c_str(), 0600) == 0 && fs::remove(s) && ::symlink("fifo", s.c_str()) == 0;
         }, .special = "fifo"},
        // The null device under a name of its own, never the system's.
        {.name = "the file for a device", .swap = [](const TempDir&, const std::string& s) {
             return fs::remove(s) && ::mknod(s.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
         }, .special = "settings.ini"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string path = dir.write("settings.ini", "[General]\nscanConcurrency=6\n");
        auto defaults = std::make_unique<UserDefaults>(QString::fromStdString(path));
        defaults->setValue("scanConcurrency", 7);
        // The first save and its events are settled here, so the saves watched below are the ones
        // that meet the swapped file.
        defaults->sync();
        QCoreApplication::processEvents();
        if (!c.swap(dir, path)) {
            // Any failed swap must fail with EPERM, which is what creating a device node gives an
            // account without the right to do so.
            EXPECT_EQ(errno, EPERM) << c.name;   // no device nodes for this account
            continue;
        }
        const std::string special = dir.file(c.special);
        struct stat before {};
        // lstat records the inode and type without following a link, so later replacement of the
        // special entry itself can be detected.
        ASSERT_EQ(::lstat(special.c_str(), &before), 0);

        // A lock file is tried again and again: at last the FIFO goes.
        EXPECT_FALSE(blocksOnFifos({special}, [&] {
            defaults->setValue("scanConcurrency", 9);
            QCoreApplication::processEvents();   // where the settings save on their own
            // Even with the file out of reach, the value set during the run is still what reads
            // back.
            EXPECT_EQ(defaults->integerValue("scanConcurrency"), 9) << c.name;
            defaults->sync();
            // Destroying the instance inside the watched block means any save made on destruction
            // is watched for blocking as well.
            defaults.reset();
        })) << c.name << ": the settings blocked on a FIFO";
        struct stat after {};
        // The same inode and the same file type show that the special entry was neither removed
        // nor recreated as a new file.
        EXPECT_TRUE(::lstat(special.c_str(), &after) == 0 && after.st_ino == before.st_ino &&
                    (after.st_mode & S_IFMT) == (before.st_mode & S_IFMT))
            << c.name << ": what took the file's place was replaced";
    }
}

} // namespace
