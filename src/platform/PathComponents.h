#pragma once

#include <cstddef>
#include <iterator>
#include <string_view>

// The non-empty components of a "/"-separated path in order, as views into it: "/a//b/"
// gives "a" then "b". Nothing is copied, so that the rules run on every scanned folder may
// use it.
class PathComponents {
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

    explicit PathComponents(std::string_view path) : path_(path) {}
    Iterator begin() const { return Iterator(path_); }
    std::default_sentinel_t end() const { return {}; }

private:
    std::string_view path_;
};
