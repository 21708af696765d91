/*
 * Detects whether the program runs in a Flatpak (a marker file under `root`) or a Snap (a
 * non-empty SNAP_NAME), and builds the command that would widen its file access.
 */
#include "app/system/StorageSandbox.h"

#include "platform/gio/DesktopEntryReader.h"

#include <cstdlib>

#include <sys/stat.h>

StorageSandbox StorageSandbox::detect(const std::string& root)
{
    const std::string info = root + "/.flatpak-info";
    struct stat status {};
    // Flatpak is checked first, so it wins when both apply.
    if (::stat(info.c_str(), &status) == 0) {
        StorageSandbox sandbox{.kind = Kind::flatpak, .name = {}, .widenCommand = {}};
        sandbox.name = DesktopEntryReader::keyFileValue(info, "Application", "name").value_or("");
        // An unreadable name leaves a placeholder id for the user to replace.
        sandbox.widenCommand = "flatpak override --user --filesystem=host --filesystem=home "
            + (sandbox.name.empty() ? std::string("APPLICATION-ID") : sandbox.name);
        return sandbox;
    }
    if (const char* snap = std::getenv("SNAP_NAME"); snap && *snap) {
        const std::string name = snap;
        return {.kind = Kind::snap,
                .name = name,
                .widenCommand =
                    "sudo snap connect " + name + ":home && sudo snap connect " + name + ":removable-media"};
    }
    // Neither sandbox was found, so the default value is returned.
    return {};
}
