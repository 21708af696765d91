/*
 * Tests VolumeService, which lists mounted volumes, external volumes and per-path info with
 * capacity figures, along with KnownLocation rows and XdgUserDirs parsing. FixtureVolumes points a
 * VolumePlatform at a fake mountinfo file and sysfs tree under a TempDir. It answers capacity
 * queries from a map and records every path it is asked about. layOutSystem writes those fixtures,
 * including sysfs links keyed by major:minor device numbers. One test checks the real root volume
 * against df's output, and the last tests feed XdgUserDirs folders into KnownLocation::standard.
 */
#include "analysis/KnownLocation.h"
#include "analysis/VolumeService.h"
#include "analysis/StorageSummary.h"
#include "platform/MountTable.h"
#include "platform/VolumePlatform.h"
#include "platform/XdgUserDirs.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <unistd.h>
#include <unordered_set>

namespace {

// Leaving free unset models a platform that does not report free blocks separately from available
// ones.
VolumeCapacity space(std::int64_t total, std::int64_t available, std::optional<std::int64_t> free = std::nullopt)
{
    VolumeCapacity capacity;
    capacity.total = total;
    capacity.available = available;
    capacity.free = free;
    return capacity;
}

// Fixture /proc and /sys trees with capacities played for every mount point.
class FixtureVolumes : public VolumePlatform {
public:
    // The base class reads mountinfo and sysfs from the fixture files and uses the TempDir as the
    // root for other lookups.
    FixtureVolumes(const TempDir& dir, std::map<std::string, VolumeCapacity> capacities)
        : VolumePlatform(dir.file("proc/self/mountinfo"), dir.file("sys"), dir.path()),
          capacities_(std::move(capacities))
    {
    }
    // Keys are walked in reverse sorted order, so a deeper mount point sharing a prefix is tried
    // before its ancestor. "/media/ann/MY STICK/photos" matches the key "/media/ann/MY STICK"
    // through the "/" suffix check. "/" only matches exactly, so paths under mounts without an
    // entry get no capacity.
    std::optional<VolumeCapacity> capacity(const std::string& path) const override
    {
        asked.push_back(path);
        for (auto it = capacities_.rbegin(); it != capacities_.rend(); ++it)
            if (path == it->first || (it->first != "/" && path.rfind(it->first + "/", 0) == 0))
                return it->second;
        return std::nullopt;
    }

    // Mutable because capacity() is const; tests read it to see which mount points were probed.
    mutable std::vector<std::string> asked;   // every path whose capacity was asked for

private:
    std::map<std::string, VolumeCapacity> capacities_;
};

std::vector<std::string> pathsOf(const std::vector<VolumeInfo>& volumes)
{
    std::vector<std::string> paths;
    for (const auto& v : volumes)
        paths.push_back(v.path);
    return paths;
}

// A failing ASSERT here returns only from this helper; the calling test carries on.
void link(const std::string& target, const std::string& at)
{
    ASSERT_EQ(::symlink(target.c_str(), at.c_str()), 0) << at;
}

// A root disk, a USB stick with a label, a removable card reader, a network share,
// a bind mount, kernel mounts and a mount point with a space in its name.
void layOutSystem(const TempDir& dir)
{
    // Each line follows the kernel format: mount ID, parent ID, major:minor, root within the
    // device, mount point, options, optional fields, "-", fs type, source and super options.
    // "\040" is the kernel's octal escape for a space. Mount 53 reuses device 8:2 with root
    // /srv/data, making it a bind mount. The final line is malformed and must be skipped.
    dir.write("proc/self/mountinfo",
              "21 26 0:20 / /proc rw,relatime - proc proc rw\n"
              "26 1 8:2 / / rw,relatime - ext4 /dev/sda2 rw\n"
              "24 23 0:22 / /dev/shm rw,relatime - tmpfs tmpfs rw\n"
              "40 26 0:37 / /sys/fs/cgroup rw shared:9 - cgroup2 cgroup2 rw\n"
              "50 26 8:17 / /media/ann/MY\\040STICK rw,nosuid shared:1 master:2 - vfat /dev/sdb1 rw\n"
              "51 26 179:1 / /run/media/ann/card ro,nosuid - exfat /dev/mmcblk0p1 rw\n"
              "52 26 0:60 / /mnt/share rw - nfs4 server:/export rw\n"
              "53 26 8:2 /srv/data /srv/data rw - ext4 /dev/sda2 rw\n"
              "54 26 0:61 / /media/ann/unknown rw - fuse.mystery mystery rw\n"
              "55 26 8:3 / /boot/efi rw - vfat /dev/sda3 rw\n"
              "56 26 0:62 / /run/user/1000/doc rw - fuse.portal portal rw\n"
              "57 26 8:18 / /Volumes/Backup rw - ext4 /dev/sdb2 rw\n"
              "not a mountinfo line\n");
    // A whole disk holds the removable flag and each partition folder holds a partition file; sdb
    // reports 0 even though it sits under a usb1 path.
    dir.write("sys/devices/pci0/ata1/block/sda/removable", "0\n");
    dir.write("sys/devices/pci0/ata1/block/sda/sda2/partition", "2\n");
    dir.write("sys/devices/pci0/usb1/1-1/block/sdb/removable", "0\n");
    dir.write("sys/devices/pci0/usb1/1-1/block/sdb/sdb1/partition", "1\n");
    dir.write("sys/devices/pci0/usb1/1-1/block/sdb/sdb2/partition", "2\n");
    dir.write("sys/devices/pci0/mmc0/block/mmcblk0/removable", "1\n");
    dir.write("sys/devices/pci0/mmc0/block/mmcblk0/mmcblk0p1/partition", "1\n");
    dir.makeFolder("sys/dev/block");
    // The targets are relative to sys/dev/block, so "../../" climbs back to sys before descending
    // into devices.
    link("../../devices/pci0/ata1/block/sda/sda2", dir.file("sys/dev/block/8:2"));
    link("../../devices/pci0/usb1/1-1/block/sdb/sdb1", dir.file("sys/dev/block/8:17"));
    link("../../devices/pci0/usb1/1-1/block/sdb/sdb2", dir.file("sys/dev/block/8:18"));
    link("../../devices/pci0/mmc0/block/mmcblk0/mmcblk0p1", dir.file("sys/dev/block/179:1"));
}

} // namespace

TEST(VolumeService, ListsDataVolumesWithTheirFlags)
{
    TempDir dir;
    layOutSystem(dir);
    dir.makeFolder("dev/disk/by-label");
    // The label names the device through a relative link, as udev writes it.
    dir.write("dev/sdb1", "");
    // From dev/disk/by-label, "../../sdb1" resolves to the fixture's dev/sdb1, the same name as
    // the mount source, and "\x20" is the escaped space in the label.
    link("../../sdb1", dir.file("dev/disk/by-label/MY\\x20STICK"));

    const VolumeCapacity disk = space(500'000'000'000, 200'000'000'000);
    // /srv/data, /media/ann/unknown and /run/user/1000/doc get no capacity entry; /boot/efi has
    // one but is still expected to be left out of the list.
    FixtureVolumes platform(dir, {{"/", disk},
                                  {"/media/ann/MY STICK", space(32'000'000'000, 1'000'000'000)},
                                  {"/run/media/ann/card", space(64'000'000'000, 0)},
                                  {"/mnt/share", space(1'000'000'000'000, 10)},
                                  {"/boot/efi", space(500'000'000, 1)},
                                  {"/Volumes/Backup", space(2'000'000'000'000, 5)}});
    const auto volumes = VolumeService::mountedVolumes(platform);
    std::vector<std::string> paths;
    for (const auto& v : volumes)
        paths.push_back(v.path);
    // No kernel, memory, bind, hidden or unreadable mounts.
    EXPECT_EQ(paths, (std::vector<std::string>{"/", "/media/ann/MY STICK", "/run/media/ann/card", "/mnt/share",
                                               "/Volumes/Backup"}));
    // Asserted before indexing volumes[0] to volumes[3], so a short list stops the test instead of
    // reading past the end.
    ASSERT_EQ(volumes.size(), 5u);

    const VolumeInfo& root = volumes[0];
    EXPECT_TRUE(root.isRootFileSystem);
    EXPECT_TRUE(root.isInternal);
    EXPECT_FALSE(root.isEjectable);
    EXPECT_EQ(root.totalCapacity, 500'000'000'000);
    EXPECT_EQ(root.availableStrict, 200'000'000'000);
    // With free unset, the important-usage figure equals the strict available one.
    EXPECT_EQ(root.availableForImportantUsage, 200'000'000'000);
    EXPECT_EQ(root.formatDescription, "ext4");
    EXPECT_EQ(root.name, "File System");   // not its path again

    const VolumeInfo& stick = volumes[1];
    EXPECT_EQ(stick.name, "MY STICK");
    EXPECT_FALSE(stick.isRemovable);   // a USB disk that says it is fixed
    EXPECT_TRUE(stick.isEjectable);
    EXPECT_FALSE(stick.isInternal);

    const VolumeInfo& card = volumes[2];
    EXPECT_TRUE(card.isRemovable);
    EXPECT_TRUE(card.isReadOnly);
    EXPECT_EQ(card.name, "card");
    EXPECT_EQ(card.availableForImportantUsage, 0);

    const VolumeInfo& share = volumes[3];
    EXPECT_FALSE(share.isLocal);
    EXPECT_FALSE(share.isInternal);

    std::vector<std::string> external;
    for (const auto& v : VolumeService::externalVolumes(false, platform))
        external.push_back(v.path);
    // Without the network setting the share is dropped; with it, the same three plus the share
    // make four.
    EXPECT_EQ(external, (std::vector<std::string>{"/media/ann/MY STICK", "/run/media/ann/card", "/Volumes/Backup"}));
    EXPECT_EQ(VolumeService::externalVolumes(true, platform).size(), 4u);

    // A path inside a volume reports that volume's facts under the path asked about.
    const auto inside = VolumeService::info("/media/ann/MY STICK/photos", platform);
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside->path, "/media/ann/MY STICK/photos");
    EXPECT_EQ(inside->name, "MY STICK");
    EXPECT_EQ(inside->totalCapacity, 32'000'000'000);
}

TEST(VolumeService, TellsSubvolumesFromBindMountsAndSecondMounts)
{
    struct Case {
        const char* name;
        const char* mountinfo;
        std::vector<std::string> volumes;
        std::vector<std::string> external;
    };
    // Each case gives the mountinfo and the volume and external lists expected from it. Second
    // mounts of one subvolume or device, bind mounts of inner folders, kernel mounts and
    // container-engine files are expected to be left out.
    const Case cases[] = {
        {.name = "btrfs root with subvolumes, one of them mounted twice, and a folder bound elsewhere",
         .mountinfo =
             "59 1 0:33 /root / rw,relatime shared:1 - btrfs /dev/nvme0n1p3 rw,compress=zstd:1,subvolid=257,subvol=/root\n"
             "95 59 0:33 /home /home rw,relatime shared:49 - btrfs /dev/nvme0n1p3 rw,compress=zstd:1,subvolid=256,subvol=/home\n"
             "96 59 0:33 /@snapshots /.snapshots rw - btrfs /dev/nvme0n1p3 rw,subvolid=260,subvol=/@snapshots\n"
             "97 59 0:33 /home /mnt/home-again rw - btrfs /dev/nvme0n1p3 rw,subvolid=256,subvol=/home\n"
             "98 59 0:33 /home/ann/photos /mnt/photos rw - btrfs /dev/nvme0n1p3 rw,subvolid=256,subvol=/home\n"
             "99 59 0:33 /var/lib/machines /var/lib/machines rw - btrfs /dev/nvme0n1p3 rw,subvolid=270,subvol=/var/lib/machines\n"
             "100 59 8:17 / /media/ann/usb rw - ext4 /dev/sdb1 rw\n",
         .volumes = {"/", "/home", "/.snapshots", "/media/ann/usb"},
         .external = {"/media/ann/usb"}},
        {.name = "ext4 root with a bind mount and a stick mounted twice",
         .mountinfo = "26 1 8:2 / / rw,relatime - ext4 /dev/sda2 rw\n"
                      "27 26 8:2 /srv/exports /export rw - ext4 /dev/sda2 rw\n"
                      "28 26 8:17 / /media/ann/stick rw - vfat /dev/sdb1 rw\n"
                      "29 26 8:17 / /mnt/stick rw - vfat /dev/sdb1 rw\n"
                      "30 26 8:33 / /data rw - xfs /dev/sdc1 rw\n"
                      "31 26 8:34 / /var rw - xfs /dev/sdc2 rw\n",
         .volumes = {"/", "/media/ann/stick", "/data", "/var"},
         // A second disk mounted directly in "/" is another volume; /var is the system's own.
         .external = {"/media/ann/stick", "/data"}},
        {.name = "a desktop whose root is an overlay (a live system)",
         .mountinfo =
             "20 1 0:40 / / rw - overlay overlay rw,lowerdir=/run/live/rootfs/filesystem.squashfs,upperdir=/run/live/overlay/rw\n"
             "21 20 7:0 / /run/live/rootfs/filesystem.squashfs ro - squashfs /dev/loop0 ro\n"
             "22 20 0:41 / /tmp rw - tmpfs tmpfs rw\n"
             "23 20 8:17 / /media/user/stick rw - exfat /dev/sdb1 rw\n",
         .volumes = {"/", "/media/user/stick"},
         .external = {"/media/user/stick"}},
        {.name = "a container: overlay root, a data volume and the files the engine binds in",
         .mountinfo =
             "500 400 0:52 / / rw - overlay overlay rw,lowerdir=/l,upperdir=/u,workdir=/w\n"
             "501 500 0:53 / /proc rw - proc proc rw\n"
             "502 500 0:54 / /dev rw - tmpfs tmpfs rw\n"
             "503 500 254:1 /srv/volumes/db /data rw - ext4 /dev/vda1 rw\n"
             "504 500 254:1 /var/lib/docker/containers/c1/resolv.conf /etc/resolv.conf rw - ext4 /dev/vda1 rw\n"
             "505 500 254:1 /var/lib/docker/containers/c1/hosts /etc/hosts rw - ext4 /dev/vda1 rw\n"
             "506 500 0:60 / /var/lib/docker/overlay2/abc/merged rw - overlay overlay rw\n",
         .volumes = {"/", "/data"},
         .external = {"/data"}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.write("proc/self/mountinfo", c.mountinfo);
        std::map<std::string, VolumeCapacity> capacities;
        // Every parsed mount point gets a capacity, so only the mount classification decides what
        // is listed.
        for (const MountEntry& mount : MountTable::parse(c.mountinfo))
            capacities[mount.mountPoint] = space(1'000'000, 500'000);
        FixtureVolumes platform(dir, capacities);
        EXPECT_EQ(pathsOf(VolumeService::mountedVolumes(platform)), c.volumes) << c.name;
        EXPECT_EQ(pathsOf(VolumeService::externalVolumes(false, platform)), c.external) << c.name;
    }
}

TEST(VolumeService, NetworkAndFuseMountsAreNeverAskedWithoutTheNetworkSetting)
{
    TempDir dir;
    layOutSystem(dir);
    FixtureVolumes platform(dir, {{"/", space(500'000'000'000, 200'000'000'000)},
                                  {"/media/ann/MY STICK", space(32'000'000'000, 1'000'000'000)},
                                  {"/mnt/share", space(1'000'000'000'000, 10)},
                                  {"/media/ann/unknown", space(1'000, 10)}});
    EXPECT_EQ(pathsOf(VolumeService::externalVolumes(false, platform)), std::vector<std::string>{"/media/ann/MY STICK"});
    // asked holds every capacity query, which proves the share and the FUSE mount were never
    // probed when the network setting is off.
    for (const std::string& path : platform.asked) {
        EXPECT_NE(path, "/mnt/share");
        EXPECT_NE(path, "/media/ann/unknown");
    }
    platform.asked.clear();
    EXPECT_EQ(pathsOf(VolumeService::externalVolumes(true, platform)),
              (std::vector<std::string>{"/media/ann/MY STICK", "/mnt/share", "/media/ann/unknown"}));
}

TEST(VolumeService, BlocksKeptForTheAdministratorAreNeitherUsedNorAvailable)
{
    TempDir dir;
    layOutSystem(dir);
    // df: 270 GB of blocks, 248 GB of them free, 80 GB of those for this user.
    const VolumeCapacity reserved = space(270'000'000'000, 80'000'000'000, 248'000'000'000);
    // Used is total minus free, so full gives 1'000 - 50 = 950 used with 0 available.
    const VolumeCapacity full = space(1'000, 0, 50);   // only the reserve is left
    const VolumeCapacity plain = space(1'000, 400, 400);
    // The expected share is used / (used + available): 22 / (22 + 80) for the reserve case and 950
    // / 950 = 1.0 for full. When free is below available it is treated as no lower than available,
    // so used stays 600. When available exceeds the size it is capped at 1'000 and used becomes 0.
    struct Case {
        const char* name;
        VolumeCapacity capacity;
        std::int64_t total, used, available;
        double share;
    } cases[] = {
        // df: Size 270 GB, Used 22 GB, Avail 80 GB, Use% 22.
        {.name = "a large reserve",
         .capacity = reserved,
         .total = 270'000'000'000,
         .used = 22'000'000'000,
         .available = 80'000'000'000,
         .share = 22.0 / 102.0},
        {.name = "only the reserve left", .capacity = full, .total = 1'000, .used = 950, .available = 0, .share = 1.0},
        {.name = "no reserve", .capacity = plain, .total = 1'000, .used = 600, .available = 400, .share = 0.6},
        {.name = "the free blocks unknown",
         .capacity = space(1'000, 400),
         .total = 1'000,
         .used = 600,
         .available = 400,
         .share = 0.6},
        // Figures read while others write: free below available, available beyond the size.
        {.name = "free below available",
         .capacity = space(1'000, 400, 300),
         .total = 1'000,
         .used = 600,
         .available = 400,
         .share = 0.6},
        {.name = "available beyond the size",
         .capacity = space(1'000, 1'200, 1'300),
         .total = 1'000,
         .used = 0,
         .available = 1'000,
         .share = 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FixtureVolumes platform(dir, {{"/", c.capacity}});
        const auto root = VolumeService::info("/", platform);
        ASSERT_TRUE(root);
        EXPECT_EQ(root->totalCapacity, c.total);
        EXPECT_EQ(root->usedCapacity, c.used);
        EXPECT_EQ(root->availableStrict, c.available);
        EXPECT_EQ(root->availableForImportantUsage, c.available);
        EXPECT_DOUBLE_EQ(root->usedShare(), c.share);
    }
    // The mounted-volume list carries the same figures.
    const auto listed = VolumeService::mountedVolumes(FixtureVolumes(dir, {{"/", reserved}}));
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(listed.front().totalCapacity, 270'000'000'000);
    EXPECT_EQ(listed.front().usedCapacity, 22'000'000'000);

    // The dashboard's "System & Unscanned": used space the index does not hold, not the reserve.
    StorageSummary summary;
    // Used is 270 - 248 = 22 GB, and 22 - 20 indexed gives 2 GB; the 168 GB reserve is not
    // counted.
    summary.volume = VolumeService::info("/", FixtureVolumes(dir, {{"/", reserved}}));
    summary.totals.allocatedBytes = 20'000'000'000;
    summary.categories = {{.category = StorageCategory::documents, .bytes = 20'000'000'000, .fileCount = 10}};
    EXPECT_EQ(summary.unattributedBytes(), 2'000'000'000);
}

TEST(VolumeService, LeavesOutVolumesWithoutCapacity)
{
    TempDir dir;
    layOutSystem(dir);
    // A zero or negative total makes a volume drop out. "/" and the share are the only mounts
    // given any capacity, so the list ends up empty.
    FixtureVolumes platform(dir, {{"/", space(0, 0)}, {"/mnt/share", space(-5, 0)}});
    EXPECT_FALSE(VolumeService::info("/", platform));
    EXPECT_TRUE(VolumeService::mountedVolumes(platform).empty());
}

TEST(VolumeService, RootFiguresAgreeWithDf)
{
    // Uses the real platform, so the figures come from the machine running the test.
    const auto root = VolumeService::info("/");
    ASSERT_TRUE(root);
    EXPECT_TRUE(root->isRootFileSystem);
    // -B1 makes df report in bytes; stderr is discarded, so a df that fails to run shows up as
    // empty output and is caught by the parse check below.
    std::unique_ptr<FILE, decltype(&::pclose)> df(::popen("df -B1 --output=size,used,avail / 2>/dev/null", "r"),
                                                  &::pclose);
    if (!df)
        GTEST_SKIP() << "df is not available";
    char buffer[512] = {};
    std::string output;
    while (std::fgets(buffer, sizeof buffer, df.get()))
        output += buffer;
    std::istringstream lines(output);
    std::string header;
    std::getline(lines, header);
    std::int64_t size = 0, used = 0, avail = 0;
    if (!(lines >> size >> used >> avail))
        GTEST_SKIP() << "unexpected df output: " << output;
    EXPECT_EQ(root->totalCapacity, size);
    // Other processes write meanwhile; the figures may move a little.
    EXPECT_NEAR(static_cast<double>(root->usedCapacity), static_cast<double>(used), 256.0 * 1024 * 1024);
    EXPECT_NEAR(static_cast<double>(root->availableStrict), static_cast<double>(avail), 256.0 * 1024 * 1024);
}

// Rows follow the home folder except rows 0, 9, 10 and 11, which match between two homes. Row 2 is
// Downloads and row 8 has no category. id() is unique per row and ignores symbolName, while
// equality does not ignore it.
TEST(KnownLocation, StandardRowsFollowTheHomeFolder)
{
    const auto rows = KnownLocation::standard("/home/alice", {});
    ASSERT_GE(rows.size(), 12u);
    EXPECT_EQ(rows[2].path, "/home/alice/Downloads");
    EXPECT_EQ(rows[2].category, StorageCategory::downloads);
    EXPECT_FALSE(rows[8].category);
    const auto other = KnownLocation::standard("/home/bob", {});
    for (const std::size_t fixed : {0u, 9u, 10u, 11u})
        EXPECT_EQ(rows[fixed], other[fixed]) << fixed;
    std::unordered_set<std::string> ids;
    for (const auto& row : rows)
        ids.insert(row.id());
    EXPECT_EQ(ids.size(), rows.size());
    KnownLocation renamed = rows[0];
    renamed.symbolName = "x";
    EXPECT_NE(renamed, rows[0]);
    EXPECT_EQ(renamed.id(), rows[0].id());
}

TEST(KnownLocation, LinuxPlacesFollowTheMacOSRows)
{
    ScopedEnvironment data("XDG_DATA_HOME", "/home/alice/.data");
    const std::vector<XdgUserDirs::Folder> folders = {
        {.key = "DOWNLOAD", .path = "/home/alice/Downloads"},        // the macOS row already names it
        {.key = "VIDEOS", .path = "/home/alice/Vidéos"},
        {.key = "DOCUMENTS", .path = "/home/alice/Dokumente"},
        {.key = "TEMPLATES", .path = "/home/alice/Vorlagen"},
        {.key = "SOMETHING", .path = "/home/alice/Other"},          // no place xdg-user-dirs names
    };
    // The first 12 rows are unchanged by XDG folders. DOWNLOAD is dropped because row 2 already
    // covers it, and SOMETHING is dropped as unknown. The rest append in a fixed order: Trash
    // follows XDG_DATA_HOME, while Application Data stays at ~/.local/share.
    const auto rows = KnownLocation::standard("/home/alice", folders);
    const auto macOS = KnownLocation::standard("/home/alice", {});
    ASSERT_GT(rows.size(), 12u);
    for (std::size_t row = 0; row < 12; ++row)
        EXPECT_EQ(rows[row], macOS[row]) << row;
    std::vector<std::pair<std::string, std::string>> linux;
    for (std::size_t row = 12; row < rows.size(); ++row)
        linux.emplace_back(rows[row].name, rows[row].path);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Documents", "/home/alice/Dokumente"},
        {"Videos", "/home/alice/Vidéos"},
        {"Templates", "/home/alice/Vorlagen"},
        {"Caches", "/home/alice/.cache"},
        {"Trash", "/home/alice/.data/Trash"},
        {"Application Data", "/home/alice/.local/share"},
        {"System Programs", "/usr"},
        {"Optional Software", "/opt"},
        {"System Logs", "/var/log"},
        {"System Caches", "/var/cache"},
        {"Docker", "/var/lib/docker"},
        {"Containers", "/var/lib/containers"},
        {"Containers (User)", "/home/alice/.local/share/containers"},
        {"Flatpak", "/var/lib/flatpak"},
        {"Snap", "/var/lib/snapd"},
    };
    EXPECT_EQ(linux, expected);
    // Row 13 is the Videos row built from the XDG folder and row 16 is Trash, per the expected
    // list above.
    EXPECT_EQ(rows[13].category, StorageCategory::videos);
    EXPECT_EQ(rows[16].category, StorageCategory::trash);
    std::unordered_set<std::string> ids;
    for (const auto& row : rows)
        EXPECT_TRUE(ids.insert(row.id()).second) << row.path;
}

TEST(XdgUserDirs, ReadsTheFoldersAsXdgUserDirsWritesThem)
{
    // $HOME is expanded, and spaces around the key and "=" are accepted. A path equal to the home,
    // an unquoted value, a relative path and an empty key are all dropped. Escaped quotes are
    // unescaped, and a repeated key keeps its last value.
    const std::string text = "# This file is written by xdg-user-dirs-update\n"
                             "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                             "XDG_DOWNLOAD_DIR=\"$HOME/T\u00e9l\u00e9chargements\"\n"
                             "  XDG_TEMPLATES_DIR = \"$HOME/\"\n"          // turned off: the home itself
                             "XDG_PUBLICSHARE_DIR=\"/srv/public\"\n"
                             "XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Docs\\\"\"\n"
                             "XDG_MUSIC_DIR=$HOME/Music\n"                   // unquoted: not the file's shape
                             "XDG_PICTURES_DIR=\"relative/Pictures\"\n"
                             "XDG_VIDEOS_DIR=\"$HOME/Videos\"\n"
                             "XDG_VIDEOS_DIR=\"$HOME/Films\"\n"            // a later line wins
                             "XDG_DIR=\"$HOME/x\"\n";
    const std::vector<XdgUserDirs::Folder> expected = {
        {.key = "DESKTOP", .path = "/home/ann/Desktop"},
        {.key = "DOWNLOAD", .path = "/home/ann/T\u00e9l\u00e9chargements"},
        {.key = "PUBLICSHARE", .path = "/srv/public"},
        {.key = "DOCUMENTS", .path = "/home/ann/My \"Docs\""},
        {.key = "VIDEOS", .path = "/home/ann/Films"},
    };
    EXPECT_EQ(XdgUserDirs::parse(text, "/home/ann"), expected);

    TempDir dir;
    dir.write("config/user-dirs.dirs", "XDG_MUSIC_DIR=\"$HOME/Musik\"\n");
    dir.write("home/.config/user-dirs.dirs", "XDG_MUSIC_DIR=\"$HOME/Other\"\n");
    {
        // An absolute XDG_CONFIG_HOME is read instead of home/.config, so Musik wins over Other.
        ScopedEnvironment config("XDG_CONFIG_HOME", dir.file("config"));
        EXPECT_EQ(XdgUserDirs::read(dir.file("home")),
                  (std::vector<XdgUserDirs::Folder>{{.key = "MUSIC", .path = dir.file("home") + "/Musik"}}));
    }
    ScopedEnvironment relative("XDG_CONFIG_HOME", "config");   // not absolute: ignored
    EXPECT_EQ(XdgUserDirs::read(dir.file("home")),
              (std::vector<XdgUserDirs::Folder>{{.key = "MUSIC", .path = dir.file("home") + "/Other"}}));
    // Without the file the account has the folders xdg-user-dirs would have made.
    const std::vector<XdgUserDirs::Folder> defaults = XdgUserDirs::read(dir.file("nobody"));
    ASSERT_EQ(defaults.size(), 8u);
    EXPECT_EQ(defaults.back(), (XdgUserDirs::Folder{.key = "VIDEOS", .path = dir.file("nobody") + "/Videos"}));
    // The defaults feed KnownLocation::standard, which must yield a Videos row with the videos
    // category under that home.
    const auto videos = KnownLocation::standard(dir.file("nobody"), defaults);
    EXPECT_TRUE(std::any_of(videos.begin(), videos.end(), [&](const KnownLocation& row) {
        return row.name == "Videos" && row.path == dir.file("nobody") + "/Videos" && row.category == StorageCategory::videos;
    }));
}
