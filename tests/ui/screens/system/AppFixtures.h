/*
 * Builds a temporary system in which DesktopApplicationScanner reads three desktop entries. A dpkg
 * status file and a file list claim the editor's entry and binary, a Flatpak deployment carries
 * metadata and an exported entry, and the demo entry points at a copied program. store() wraps the
 * scanned list in an ApplicationsStore whose folder sizes come from a caller's function, and
 * named() finds an application by name. Tests may replace apps after construction, and store()
 * lists whatever apps holds when it is called.
 */
#pragma once

#include "app/ApplicationsStore.h"
#include "platform/DebianPackages.h"
#include "app/system/DesktopApplicationScanner.h"
#include "support/DesktopEntryFixtures.h"
#include "platform/gio/DesktopEntry.h"
#include "support/TempDir.h"

#include <filesystem>
#include <string>
#include <vector>

// Desktop entries of a temporary system: a Debian package, a Flatpak and a
// program of no package (a copy of sleep, so tests can run and quit it).
struct AppFixtures {
    AppFixtures()
    {
        // The scanner is later given this folder as its home.
        home = dir.makeFolder("home");
        const auto editorEntry = dir.write("share/applications/editor.desktop", "[Desktop Entry]\n");
        const auto editor = dir.write("bin/editor", elfHeader());
        dir.write("dpkg/status", "Package: editor\nStatus: install ok installed\nVersion: 2:9.0-1\n");
        // The file list names both the entry and the binary, which ties them to the installed
        // package editor.
        dir.write("dpkg/info/editor.list", editorEntry + "\n" + editor + "\n");

        dir.write("flatpak/app/org.example.Flat/x86_64/stable/ab12/metadata", "[Application]\ncommand=flat\n");
        dir.write("flatpak/app/org.example.Flat/x86_64/stable/ab12/files/bin/flat", elfHeader());
        const auto flatEntry = dir.write(
            "flatpak/app/org.example.Flat/x86_64/stable/ab12/export/share/applications/org.example.Flat.desktop", "x");

        dir.makeFolder("demo/bin");
        demoProgram = dir.file("demo/bin/demo");
        // copy_file with default options throws if the source is missing or the target already
        // exists.
        std::filesystem::copy_file("/bin/sleep", demoProgram);
        const auto demoEntry = dir.write("share/applications/demo.desktop", "[Desktop Entry]\n");

        DesktopEntry flat = desktopEntry("org.example.Flat.desktop", "Flat", flatEntry, "/usr/bin/flatpak");
        flat.flatpakID = "org.example.Flat";
        const DesktopApplicationScanner scanner{
            .packages = DebianPackages(dir.file("dpkg")), .home = home, .snapRoot = dir.file("snap")};
        // Entries are given with explicit names and executables, so the scanner never reads the
        // near-empty files on disk for them.
        apps = scanner.readApplications(
            {desktopEntry("editor.desktop", "Editor", editorEntry, editor), flat, desktopEntry("demo.desktop", "Demo", demoEntry, demoProgram)});
    }

    // A store that lists the fixtures and gives each folder the size `sizes` names (none: unmeasured).
    ApplicationsStore* store(std::function<std::optional<std::int64_t>(const std::string&)> sizes) const
    {
        // The list is copied now, so the store's listing lambda keeps this snapshot even if apps
        // changes later.
        auto listed = apps;
        auto sizer = [sizes](const std::string& path, StorageDatabase*, std::stop_token) {
            FolderSizeResult result;
            result.exists = true;
            // A size function that returns nothing gives 0 bytes, while the folder is still
            // reported as existing.
            result.allocatedSize = sizes(path).value_or(0);
            return result;
        };
        return new ApplicationsStore({dir.file("none")}, sizer, [listed] { return listed; },
                                     [sizer](const std::vector<std::string>& packages, std::stop_token stop) {
                                         // The package sizer measures the first package name as
                                         // though it were a path.
                                         return sizer(packages.front(), nullptr, stop);
                                     });
    }

    // The returned reference points into apps, so it lasts only while apps is neither reassigned
    // nor resized.
    const ApplicationInfo& named(const std::string& name) const
    {
        for (const auto& app : apps)
            if (app.name == name)
                return app;
        throw std::runtime_error("no fixture named " + name);
    }

    TempDir dir;
    std::string home;
    std::string demoProgram;
    std::vector<ApplicationInfo> apps;
};
