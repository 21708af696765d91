/*
 * Tests how TrashFolders finds trash folders: the home trash under the data home, the two per-user
 * candidates on a volume, the existing ones for this user across a mount table, and whether a path
 * lies in a trash at the top of a volume. ScopedEnvironment sets XDG_DATA_HOME only until the end
 * of its scope. MountTable::parse builds mount tables from mountinfo text.
 */
#include "platform/TrashFolders.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

TEST(TrashFolders, TheHomeTrashFollowsTheDataHome)
{
    {
        // An empty XDG_DATA_HOME falls back to the home's .local/share. A set one gets Trash
        // appended, and its trailing slash is not doubled.
        ScopedEnvironment data("XDG_DATA_HOME", "");
        EXPECT_EQ(TrashFolders::home("/home/ann"), "/home/ann/.local/share/Trash");
    }
    {
        ScopedEnvironment data("XDG_DATA_HOME", "/data/ann/");
        EXPECT_EQ(TrashFolders::home("/home/ann"), "/data/ann/Trash");
    }
    ScopedEnvironment relative("XDG_DATA_HOME", "data");   // not absolute: ignored
    EXPECT_EQ(TrashFolders::home("/home/ann"), "/home/ann/.local/share/Trash");
    // A volume gives two candidates, in this order: the shared .Trash folder with the uid below
    // it, then the per-user .Trash-uid folder.
    EXPECT_EQ(TrashFolders::onVolume("/media/ann/USB", 1000),
              (std::vector<std::string>{"/media/ann/USB/.Trash/1000", "/media/ann/USB/.Trash-1000"}));
}

TEST(TrashFolders, AllNamesTheTrashesThisUserHasOnLocalVolumes)
{
    TempDir dir;
    // The data home points into the temp folder and data/Trash is never made, yet the expected
    // list starts with it. The home trash is therefore listed first whether or not it exists.
    ScopedEnvironment data("XDG_DATA_HOME", dir.file("data"));
    const std::string uid = std::to_string(::getuid());
    dir.makeFolder("stick/.Trash-" + uid + "/files");
    dir.makeFolder("disk/.Trash/" + uid + "/files");
    dir.makeFolder("disk/.Trash-" + uid);
    dir.makeFolder("other/.Trash-99999");
    dir.makeFolder("share/.Trash-" + uid);
    // Only stick and disk should give entries. other's folder is for a different uid, share is an
    // nfs4 mount, and missing has no folder at all. disk holds both forms, and they come out
    // shared form first.
    const std::string mountinfo = "26 1 8:2 / / rw - ext4 /dev/sda2 rw\n"
                                  "50 26 8:17 / " + dir.file("stick") + " rw - vfat /dev/sdb1 rw\n"
                                  "51 26 8:33 / " + dir.file("disk") + " rw - ext4 /dev/sdc1 rw\n"
                                  "52 26 8:49 / " + dir.file("other") + " rw - ext4 /dev/sdd1 rw\n"
                                  "53 26 0:60 / " + dir.file("share") + " rw - nfs4 server:/export rw\n"
                                  "54 26 0:61 / " + dir.file("missing") + " rw - ext4 /dev/sde1 rw\n";
    EXPECT_EQ(TrashFolders::all("/home/ann", MountTable::parse(mountinfo)),
              (std::vector<std::string>{dir.file("data/Trash"), dir.file("stick/.Trash-" + uid),
                                        dir.file("disk/.Trash/" + uid), dir.file("disk/.Trash-" + uid)}));
}

TEST(TrashFolders, TrashFoldersAtTheTopOfEveryVolumeAreRecognised)
{
    const auto mounts = MountTable::parse("26 1 8:2 / / rw - ext4 /dev/sda2 rw\n"
                                          "50 26 8:17 / /media/ann/USB rw - vfat /dev/sdb1 rw\n");
    struct Case { const char* path; bool inside; };
    // A path counts when it is a volume's top-level .Trash, or .Trash-N with N all digits and any
    // uid, or lies under one. A bare .Trash-, a non-digit suffix, a .Trashes name, a trash below
    // the top, or one beside a mount point does not count. The root mount makes /.Trash-0 count
    // too.
    const Case cases[] = {
        {.path = "/media/ann/USB/.Trash-1000", .inside = true},
        {.path = "/media/ann/USB/.Trash-1000/files/a.jpg", .inside = true},
        {.path = "/media/ann/USB/.Trash-1001/info/a.jpg.trashinfo", .inside = true},
        {.path = "/media/ann/USB/.Trash", .inside = true},
        {.path = "/media/ann/USB/.Trash/1000/files/a.jpg", .inside = true},
        {.path = "/.Trash-0/files/x", .inside = true},
        {.path = "/media/ann/USB", .inside = false},
        {.path = "/media/ann/USB/.Trash-", .inside = false},
        {.path = "/media/ann/USB/.Trash-12a", .inside = false},
        {.path = "/media/ann/USB/.Trashes/x", .inside = false},
        {.path = "/media/ann/USB/photos/.Trash-1000", .inside = false},
        {.path = "/media/ann/.Trash-1000", .inside = false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TrashFolders::isWithinVolumeTrash(c.path, mounts), c.inside) << c.path;
}
