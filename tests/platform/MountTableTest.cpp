/*
 * Checks MountTable's parsing of mountinfo-style lines and the questions it answers about the
 * parsed MountEntry values. Parsing decodes octal escapes in paths, skips any optional tag fields
 * up to the "-" separator, and drops lines too short to hold every field. The second test feeds
 * one parsed table to the predicates that tell whole file systems, repeated views, shared file
 * systems, mounts that may not answer, and which entry sits at a path.
 */
#include "platform/MountTable.h"

#include <gtest/gtest.h>

TEST(MountTable, DecodesFieldsAroundOptionalTags)
{
    // \040 decodes to a space and \134 to a backslash. The last line lacks fields and must give no
    // entry, leaving three of four.
    const auto entries = MountTable::parse(
        "50 26 8:17 / /media/ann/MY\\040STICK rw,nosuid shared:1 master:2 - vfat /dev/sdb1 rw\n"
        "51 26 179:1 /sub /mnt/a\\134b ro - exfat /dev/mmcblk0p1 rw\n"
        "52 26 0:60 / /mnt/rox rw,noatime - nfs4 server:/export ro\n"
        "short line - x\n");
    ASSERT_EQ(entries.size(), 3u);
    // The 8:17 field splits into major 8 and minor 17. The tags shared:1 and master:2 are skipped,
    // and the fields after "-" give the type, source and super options.
    EXPECT_EQ(entries[0],
              (MountEntry{.mountPoint = "/media/ann/MY STICK",
                          .root = "/",
                          .source = "/dev/sdb1",
                          .fileSystemType = "vfat",
                          .major = 8,
                          .minor = 17,
                          .readOnly = false,
                          .superOptions = "rw"}));
    // root "/sub" is the folder of the file system shown at this mount point, and the mount option
    // "ro" alone makes it read-only.
    EXPECT_EQ(entries[1],
              (MountEntry{.mountPoint = "/mnt/a\\b",
                          .root = "/sub",
                          .source = "/dev/mmcblk0p1",
                          .fileSystemType = "exfat",
                          .major = 179,
                          .minor = 1,
                          .readOnly = true,
                          .superOptions = "rw"}));
    // Only the mount's own options decide; "ro" among the super options does not, nor "rox".
    EXPECT_FALSE(entries[2].readOnly);
}

TEST(MountTable, TellsWholeFileSystemsAndSubvolumesFromBindMounts)
{
    // Every btrfs line shares device 0:33 and one source; the subvol= part of the super options
    // names the subvolume each mount comes from.
    const auto entries = MountTable::parse(
        "59 1 0:33 /root / rw - btrfs /dev/nvme0n1p3 rw,ssd,subvolid=257,subvol=/root\n"
        "95 59 0:33 /home /home rw - btrfs /dev/nvme0n1p3 rw,ssd,subvolid=256,subvol=/home\n"
        "96 59 0:33 /home/ann/www /srv/www rw - btrfs /dev/nvme0n1p3 rw,ssd,subvolid=256,subvol=/home\n"
        "97 59 0:33 /home /mnt/home rw - btrfs /dev/nvme0n1p3 rw,ssd,subvolid=256,subvol=/home\n"
        "98 59 8:17 / /media/a rw - ext4 /dev/sdb1 rw\n"
        "99 59 8:17 / /media/b rw - ext4 /dev/sdb1 rw\n"
        "100 59 8:17 /photos /media/c rw - ext4 /dev/sdb1 rw\n"
        "101 59 0:70 / /mnt/ssh rw - fuse.sshfs host: rw\n"
        "102 59 0:71 / /mnt/ntfs rw - fuseblk /dev/sdc1 rw\n"
        "103 59 0:72 / /mnt/box rw - fuse boxfs rw\n");
    ASSERT_EQ(entries.size(), 10u);
    EXPECT_EQ(entries[1].superOptions, "rw,ssd,subvolid=256,subvol=/home");
    // An entry is expected to show its whole file system when its root is "/" or equals the subvol
    // named in its super options. /root with subvol=/root and /home with subvol=/home do, while
    // /home/ann/www and /photos are only folders.
    const bool whole[] = {true, true, false, true, true, true, false, true, true, true};
    for (std::size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(MountTable::showsWholeFileSystem(entries[i]), whole[i]) << entries[i].mountPoint;

    // repeats is expected true when the later entry shows part or all of what the earlier one
    // already shows from the same device and subvolume.
    struct Case { std::size_t later, earlier; bool repeats; } cases[] = {
        {.later = 1, .earlier = 0, .repeats = false},   // another subvolume of the same file system
        {.later = 2, .earlier = 1, .repeats = true},    // a folder of /home bound elsewhere
        {.later = 3, .earlier = 1, .repeats = true},    // /home mounted a second time
        {.later = 5, .earlier = 4, .repeats = true},    // the same disk mounted twice
        {.later = 6, .earlier = 4, .repeats = true},    // a folder of it
        {.later = 4, .earlier = 0, .repeats = false},   // another device
    };
    for (const Case& c : cases)
        EXPECT_EQ(MountTable::repeats(entries[c.later], entries[c.earlier]), c.repeats)
            << entries[c.later].mountPoint << " after " << entries[c.earlier].mountPoint;

    // Two subvolumes of one btrfs device count as the same file system; the ext4 disk on 8:17 does
    // not.
    EXPECT_TRUE(MountTable::sameFileSystem(entries[0], entries[1]));
    EXPECT_FALSE(MountTable::sameFileSystem(entries[0], entries[4]));
    // The fuse.sshfs and plain fuse mounts are expected as ones that may not answer; fuseblk is
    // not.
    EXPECT_TRUE(MountTable::mayNotAnswer(entries[7]));
    EXPECT_FALSE(MountTable::mayNotAnswer(entries[8]));
    EXPECT_TRUE(MountTable::mayNotAnswer(entries[9]));
    // visibleAt gives a pointer into the given vector. /nowhere gives null although "/" is
    // mounted, so only an entry mounted exactly at the path matches.
    EXPECT_EQ(MountTable::visibleAt(entries, "/home"), &entries[1]);
    EXPECT_EQ(MountTable::visibleAt(entries, "/nowhere"), nullptr);
}
