#pragma once

#include <iterator>
#include <string>
#include <string_view>

// Path-string rules shared by the whole engine. Paths are UTF-8, "/"-separated.
namespace Paths {

// The non-empty components of a "/"-separated path in order, as views into it: "/a//b/"
// gives "a" then "b". Nothing is copied, so that the rules run on every scanned folder may
// use it.
class Components {
public:
    class Iterator {
    public:
        explicit Iterator(std::string_view rest) : rest_(rest) { ++*this; }
        std::string_view operator*() const { return current_; }
        Iterator& operator++()
        {
            const std::size_t start = rest_.find_first_not_of('/');
            if (start == std::string_view::npos) {
                done_ = true;
                return *this;
            }
            rest_.remove_prefix(start);
            current_ = rest_.substr(0, rest_.find('/'));
            rest_.remove_prefix(current_.size());
            return *this;
        }
        bool operator==(std::default_sentinel_t) const { return done_; }
        // No component follows this one.
        bool isLast() const { return rest_.find_first_not_of('/') == std::string_view::npos; }

    private:
        std::string_view rest_;
        std::string_view current_;
        bool done_ = false;
    };

    explicit Components(std::string_view path) : path_(path) {}
    Iterator begin() const { return Iterator(path_); }
    std::default_sentinel_t end() const { return {}; }

private:
    std::string_view path_;
};

// Text after the last "/", trailing slashes ignored; "/" for the root, "" for "".
std::string lastComponent(std::string_view path);

// The path without its last component: "/a/b" -> "/a", "/a" -> "/", "a" -> "".
std::string deletingLastComponent(std::string_view path);

// Text after the last "." of the last component; "" when there is none, when the
// name ends with "." or when the only dot leads the name (".bashrc").
std::string extension(std::string_view path);

// Joins a folder and a name with exactly one "/".
std::string appending(std::string_view folder, std::string_view component);

// Expands a leading "~", drops empty and "." components, resolves ".." in
// absolute paths and drops a trailing slash; symbolic links are not followed.
std::string standardizing(std::string_view path);

// Lower-cases ASCII letters only, for the path rules that compare lower-cased text.
std::string asciiLowercased(std::string_view text);

// True when `path` is `root`, lies below it, or `root` is "/".
bool isWithin(std::string_view path, std::string_view root);

// Every byte but ASCII letters, digits, "/", "-", "_", "." and "~" as %XX: a path as URIs
// and the Trash's restore records carry it, exact for names that are no valid text.
std::string percentEncoded(std::string_view path);

} // namespace Paths
