/*
 * Tests how ScanConfiguration turns requested scan roots into a list without duplicates or
 * overlaps, and how it derives system roots from a mount table and a listing of the root's
 * top-level folders. RootsFileSystem supplies realpath answers, inodes and device numbers, so case
 * folding, links and volume boundaries can be staged without touching the disk. Every
 * normalizedRoots case runs against that one shared fake. The systemRoots cases feed parsed
 * mountinfo text, and two further tests check the live machine and
 * LinuxSystemPlaces::topLevelFolders on a temporary folder.
 */
#include "scanning/ScanConfiguration.h"
#include "scanning/ScanCounters.h"
#include "platform/LinuxSystemPlaces.h"
#include "platform/MountTable.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"
#include "support/ScriptedFileSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <unistd.h>

namespace {

// Answers realpath for made-up roots; two spellings name one folder when they
// share an inode, as on a case-insensitive volume.
class RootsFileSystem : public FileSystem {
public:
    // Answers only for paths entered in resolved and gives nullopt for any other path; the
    // "/missing" case expects such a root to be left out of the result.
    std::optional<std::string> realPath(const std::string& path) const override
    {
        if (const auto found = resolved.find(path); found != resolved.end())
            return found->second;
        return std::nullopt;
    }
    // Stands in for lstat: an unlisted path reports ENOENT, and a listed one comes back as a
    // directory (mode 0040755) carrying its inode and, when devices names it, its device.
    int linkStatus(const std::string& path, FileStatus& status) const override
    {
        const auto found = inodes.find(path);
        if (found == inodes.end())
            return ENOENT;
        // Starting from a value-initialised status keeps fields the fake never sets from carrying
        // over from the caller's object.
        status = FileStatus{};
        status.mode = 0040755;
        status.inode = found->second;
        if (const auto device = devices.find(path); device != devices.end())
            status.device = device->second;
        return 0;
    }
    // An entry that maps to another path, as "/link" does to "/Users", behaves like a symbolic
    // link to it.
    std::map<std::string, std::string> resolved;
    // Equal numbers make two spellings one folder. "/" has inode 2, the same as the volume tops
    // under "/media" and "/mnt", so only their devices set those apart from the root.
    std::map<std::string, std::uint64_t> inodes;
    std::map<std::string, std::uint64_t> devices;   // 0 when not listed
};

} // namespace

// Roots are given in request order. The result keeps the first spelling of a folder and drops any
// root inside another root on the same device, whichever of the two comes first.
TEST(ScanConfiguration, RootsAreResolvedFoldedAndFreedOfOverlaps)
{
    RootsFileSystem fileSystem;
    for (const char* path : {"/", "/Users", "/Users/ann/Documents", "/UsersX", "/opt", "/data", "/Data", "/Data/sub",
                             "/Vol", "/vol", "/vol/x", "/Other/a", "/media", "/media/ann", "/media/ann/USB",
                             "/media/ann/USB/sub", "/media/ann/same", "/mnt", "/mnt/disk", "/mnt/disk/deep"})
        fileSystem.resolved[path] = path;
    // This spelling resolves to itself, yet the case expects only "/opt" to remain, so the
    // "/System/Volumes/Data" prefix is folded by normalizedRoots and not through realPath.
    fileSystem.resolved["/System/Volumes/Data/opt"] = "/System/Volumes/Data/opt";
    fileSystem.resolved["/link"] = "/Users";
    // "/Vol" and "/vol" are one folder; "/data" and "/Data" are two.
    fileSystem.inodes = {{"/Vol", 7}, {"/vol", 7}, {"/data", 1}, {"/Data", 2}, {"/Data/sub", 3}, {"/", 2},
                         {"/media", 10}, {"/media/ann", 11}, {"/media/ann/USB", 2}, {"/media/ann/USB/sub", 12},
                         {"/media/ann/same", 13}, {"/mnt", 14}, {"/mnt/disk", 2}, {"/mnt/disk/deep", 15}};
    // A volume at /media/ann/USB and another at /mnt/disk; the rest lies on the root's device.
    fileSystem.devices = {{"/media/ann/USB", 8}, {"/media/ann/USB/sub", 8}, {"/mnt/disk", 9}, {"/mnt/disk/deep", 9}};

    using Roots = std::vector<std::string>;
    struct Case { Roots roots; Roots expected; };
    // "/data" and "/Data" have inodes 1 and 2, so both stay. "/Vol" and "/vol" share inode 7, so
    // the later spelling goes and "/vol/x" counts as inside "/Vol". A folder below "/media" on its
    // device is dropped, while the USB volume top on device 8 is kept beside "/media" and beside
    // "/". "/mnt/disk/deep" on device 9 is kept beside "/mnt".
    const Case cases[] = {
        {.roots = {"/Users", "/Users/ann/Documents"}, .expected = {"/Users"}},
        {.roots = {"/Users/ann/Documents", "/Users"}, .expected = {"/Users"}},
        {.roots = {"/opt", "/", "/Users"}, .expected = {"/"}},
        {.roots = {"/Users", "/Users", "/link"}, .expected = {"/Users"}},
        {.roots = {"/Users", "/missing"}, .expected = {"/Users"}},
        {.roots = {"/Users", "/UsersX"}, .expected = {"/Users", "/UsersX"}},
        {.roots = {"/System/Volumes/Data/opt", "/opt"}, .expected = {"/opt"}},
        {.roots = {"/data", "/Data"}, .expected = {"/data", "/Data"}},
        {.roots = {"/data", "/Data/sub"}, .expected = {"/data", "/Data/sub"}},
        {.roots = {"/Vol", "/vol"}, .expected = {"/Vol"}},
        {.roots = {"/vol", "/Vol"}, .expected = {"/vol"}},
        {.roots = {"/Vol", "/vol/x"}, .expected = {"/Vol"}},
        {.roots = {"/media", "/media/ann/USB"}, .expected = {"/media", "/media/ann/USB"}},
        {.roots = {"/", "/media/ann/USB"}, .expected = {"/", "/media/ann/USB"}},
        {.roots = {"/media/ann/USB", "/media"}, .expected = {"/media/ann/USB", "/media"}},
        {.roots = {"/media", "/media/ann/same"}, .expected = {"/media"}},
        {.roots = {"/media/ann/USB", "/media/ann/USB/sub"}, .expected = {"/media/ann/USB"}},
        {.roots = {"/mnt", "/mnt/disk/deep"}, .expected = {"/mnt", "/mnt/disk/deep"}},
    };
    for (const auto& c : cases) {
        const ScanConfiguration configuration{.roots = c.roots, .maxConcurrency = 1, .homeDirectory = "/Users/ann"};
        // The message prints the first and last requested root, which is enough to tell the cases
        // apart.
        EXPECT_EQ(configuration.normalizedRoots(fileSystem), c.expected) << c.roots.front() << " " << c.roots.back();
    }
}

namespace {

// Roots expected at the head of every systemRoots result, ahead of anything added from the mount
// table or the top-level listing.
const std::vector<std::string> fixedSystemRoots{"/System", "/usr", "/bin", "/sbin", "/private", "/cores"};

std::vector<std::string> withFixed(std::vector<std::string> added)
{
    std::vector<std::string> all = fixedSystemRoots;
    all.insert(all.end(), added.begin(), added.end());
    return all;
}

} // namespace

// The top-level listing is the same for each case and only the mount table changes. Derived
// folders follow the fixed roots in name order. "/home" and "/opt" never appear among them, and
// "/usr" appears only as a fixed root.
TEST(ScanConfiguration, SystemRootsAreTheFoldersOfTheRootExceptKernelFileSystemsAndOtherVolumes)
{
    ScopedEnvironment home("HOME", "/home/ada");
    const std::vector<std::string> topLevel{"boot", "data", "dev", "etc", "home", "lost+found", "media", "mnt", "nfs",
                                            "opt", "proc", "root", "run", "share", "srv", "sys", "tmp", "usr", "var", "www"};
    struct Case {
        const char* name;
        // Lines in the kernel's mountinfo layout: mount ID, parent ID, major:minor, the root
        // within the file system, mount point, options, a "-" separator, then type, source and
        // super options.
        const char* mountinfo;
        std::vector<std::string> expected;
    };
    // In the first table, proc, sysfs, devtmpfs, tmpfs, network and FUSE mounts are dropped, as
    // are the second disk at "/data" and the bind of "/var/www" onto "/www". In the btrfs table
    // every subvolume shares device 0:33 with the root, so "/var", "/root" and "/srv" stay, while
    // "/data" on 0:44 goes. In the container, "/etc" stays although a file from another device is
    // mounted inside it.
    const Case cases[] = {
        {.name = "ext4 root with a boot partition, a second disk, a share, a bind mount and memory file systems",
         .mountinfo = "22 27 0:21 / /proc rw - proc proc rw\n"
                      "23 27 0:22 / /sys rw - sysfs sysfs rw\n"
                      "24 27 0:6 / /dev rw - devtmpfs devtmpfs rw\n"
                      "27 1 8:2 / / rw,relatime - ext4 /dev/sda2 rw\n"
                      "28 27 0:25 / /run rw - tmpfs tmpfs rw\n"
                      "29 27 0:26 / /tmp rw - tmpfs tmpfs rw\n"
                      "30 27 8:1 / /boot rw - ext4 /dev/sda1 rw\n"
                      "31 27 8:17 / /data rw - ext4 /dev/sdb1 rw\n"
                      "32 27 0:50 / /nfs rw - nfs4 server:/export rw\n"
                      "33 27 8:2 /var/www /www rw - ext4 /dev/sda2 rw\n"
                      "34 27 8:18 / /srv rw - xfs /dev/sdb2 rw\n"
                      "35 27 0:51 / /share rw - fuse.sshfs user@host:/ rw\n",
         // /boot and /srv are system places on disks of their own; /data is another volume.
         .expected = withFixed({"/boot", "/etc", "/lost+found", "/media", "/mnt", "/root", "/srv", "/var"})},
        {.name = "btrfs root with its subvolumes mounted in /",
         .mountinfo =
             "60 1 0:33 /@/.snapshots/1/snapshot / rw - btrfs /dev/nvme0n1p2 rw,subvolid=266,subvol=/@/.snapshots/1/snapshot\n"
             "61 60 0:33 /@/var /var rw - btrfs /dev/nvme0n1p2 rw,subvolid=258,subvol=/@/var\n"
             "62 60 0:33 /@/root /root rw - btrfs /dev/nvme0n1p2 rw,subvolid=259,subvol=/@/root\n"
             "63 60 0:33 /@/srv /srv rw - btrfs /dev/nvme0n1p2 rw,subvolid=260,subvol=/@/srv\n"
             "64 60 0:33 /@/home /home rw - btrfs /dev/nvme0n1p2 rw,subvolid=261,subvol=/@/home\n"
             "65 60 0:33 /@/opt /opt rw - btrfs /dev/nvme0n1p2 rw,subvolid=262,subvol=/@/opt\n"
             "66 60 0:33 /@/home/ada/www /www rw - btrfs /dev/nvme0n1p2 rw,subvolid=261,subvol=/@/home\n"
             "67 60 0:44 / /data rw - btrfs /dev/sdb1 rw,subvolid=5,subvol=/\n"
             "68 60 0:22 / /proc rw - proc proc rw\n",
         // A folder of the home bound to /www is scanned where it lives.
         .expected = withFixed({"/boot", "/dev", "/etc", "/lost+found", "/media", "/mnt", "/nfs", "/root", "/run",
                                "/share", "/srv", "/sys", "/tmp", "/var"})},
        {.name = "container on an overlay root",
         .mountinfo = "500 400 0:52 / / rw - overlay overlay rw,lowerdir=/l,upperdir=/u,workdir=/w\n"
                      "501 500 0:53 / /proc rw - proc proc rw\n"
                      "502 500 0:54 / /dev rw - tmpfs tmpfs rw\n"
                      "503 500 0:55 / /sys ro - sysfs sysfs ro\n"
                      "504 500 254:1 /srv/volumes/db /data rw - ext4 /dev/vda1 rw\n"
                      "505 500 254:1 /var/lib/docker/containers/c1/hostname /etc/hostname rw - ext4 /dev/vda1 rw\n",
         .expected = withFixed({"/boot", "/etc", "/lost+found", "/media", "/mnt", "/nfs", "/root", "/run", "/share",
                                "/srv", "/tmp", "/var", "/www"})},
    };
    for (const Case& c : cases) {
        std::vector<std::string> roots = ScanConfiguration::systemRoots(MountTable::parse(c.mountinfo), topLevel);
        EXPECT_EQ(roots, c.expected) << c.name;
    }
}

TEST(ScanConfiguration, TheRootsOfThisMachineReachVarAndEtcButNoKernelFileSystem)
{
    // The no-argument overload reads this machine's own mounts, so the test checks only facts that
    // should hold on any host.
    const std::vector<std::string> roots = ScanConfiguration::systemRoots();
    const auto has = [&](const std::string& path) { return std::find(roots.begin(), roots.end(), path) != roots.end(); };
    for (const std::string path : {"/var", "/etc"}) {
        // symlink_status does not follow links, so a "/var" or "/etc" that is a symbolic link is
        // not required to be listed.
        if (std::filesystem::is_directory(std::filesystem::symlink_status(path))) {
            EXPECT_TRUE(has(path)) << path;
        }
    }
    for (const MountEntry& mount : MountTable::read()) {
        // find('/', 1) fails only for a one-component mount point such as "/proc", so deeper
        // kernel mounts like "/sys/fs/cgroup" are not checked here.
        if (mount.mountPoint.find('/', 1) == std::string::npos && MountTable::isPseudoFileSystem(mount.fileSystemType)) {
            EXPECT_FALSE(has(mount.mountPoint)) << mount.mountPoint << " " << mount.fileSystemType;
        }
    }
}

// Only real directories are listed. The plain file and the "bin" link are left out although the
// link points at a folder. Names come back sorted even though "var" was made first, and a root
// that does not exist yields an empty list rather than an error.
TEST(LinuxSystemPlaces, TopLevelFoldersAreRealFoldersInNameOrder)
{
    TempDir root;
    root.makeFolder("var");
    root.makeFolder("etc");
    root.write("swap.img", "x");
    root.makeFolder("usr/bin");
    ASSERT_EQ(::symlink("usr/bin", root.file("bin").c_str()), 0);
    EXPECT_EQ(LinuxSystemPlaces::topLevelFolders({}, root.path()), (std::vector<std::string>{"etc", "usr", "var"}));
    EXPECT_TRUE(LinuxSystemPlaces::topLevelFolders({}, root.file("missing")).empty());
}
