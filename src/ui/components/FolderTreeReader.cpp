/*
 * Builds a FolderTreeReader whose three callbacks forward to a StorageDatabase; each lambda holds
 * its own copy of the shared pointer, which keeps the database alive while the callbacks exist.
 */
#include "ui/components/FolderTreeReader.h"

#include "index/StorageDatabase.h"

FolderTreeReader FolderTreeReader::of(std::shared_ptr<StorageDatabase> database)
{
    return {
        .folder = [database](const std::string& path) { return database->folder(path); },
        .rootFolders = [database] { return database->rootFolders(); },
        .childFolders = [database](std::int64_t folderID, std::int64_t limit) {
            return database->childFolders(folderID, limit);
        },
    };
}
