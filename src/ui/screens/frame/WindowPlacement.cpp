/*
 * Works out where a window goes when it is reopened. A stored rectangle is kept on the first
 * screen that shows enough of its title bar strip, with its size clamped to that screen and its
 * position moved onto it. If no screen qualifies, the window is centred on the first screen in the
 * list. A missing or empty rectangle, or an empty screen list, yields the default size with no
 * position. centredOver centres a size over a parent rectangle.
 */
#include "ui/screens/frame/WindowPlacement.h"

#include <algorithm>

namespace {

// Each dimension is first capped at the screen and then raised to the minimum, so the minimum
// wins. Example: size 2000×900, minimum 800×600 and screen 1440×900 give 1440×900.
QSize fitted(QSize size, QSize minimum, const QRect& screen)
{
    return {std::max(minimum.width(), std::min(size.width(), screen.width())),
            std::max(minimum.height(), std::min(size.height(), screen.height()))};
}

// The window moved as little as needed to lie wholly on the screen; a window larger
// than the screen keeps its top left corner on it.
QPoint inside(QPoint position, QSize size, const QRect& screen)
{
    // Example: a screen at x 0 that is 1440 wide and a window 1000 wide at x 800 give min(800,
    // 440) = 440.
    const int x = std::max(screen.left(), std::min(position.x(), screen.left() + screen.width() - size.width()));
    const int y = std::max(screen.top(), std::min(position.y(), screen.top() + screen.height() - size.height()));
    return {x, y};
}

} // namespace

WindowPlacement WindowPlacement::restored(std::optional<QRect> stored, const QList<QRect>& screens, QSize minimum,
                                          QSize defaultSize)
{
    if (!stored || stored->width() <= 0 || stored->height() <= 0 || screens.isEmpty())
        return {.size = defaultSize, .position = std::nullopt};
    const QRect titleBar(stored->topLeft(), QSize(stored->width(), titleBarHeight));
    for (const QRect& screen : screens) {
        const QRect shown = titleBar.intersected(screen);
        // A screen qualifies when it shows at least visibleTitleWidth of the title strip (or the
        // whole width of a narrower window) and at least half of its height.
        if (shown.width() >= std::min(visibleTitleWidth, stored->width()) && shown.height() >= titleBarHeight / 2) {
            const QSize size = fitted(stored->size(), minimum, screen);
            return {.size = size, .position = inside(stored->topLeft(), size, screen)};
        }
    }
    // The first entry in the list is treated as the primary screen.
    const QRect& primary = screens.front();
    const QSize size = fitted(stored->size(), minimum, primary);
    return {.size = size,
            .position = QPoint(primary.left() + (primary.width() - size.width()) / 2,
                               primary.top() + (primary.height() - size.height()) / 2)};
}

QPoint WindowPlacement::centredOver(const QRect& parent, QSize size)
{
    return {parent.left() + (parent.width() - size.width()) / 2, parent.top() + (parent.height() - size.height()) / 2};
}
