/*
 * A bar that shows a folder path as links: "All Locations", chevron-separated links for each
 * ancestor folder, the current folder in bold, and an Up button with a Ctrl+Up shortcut. Choices
 * are reported through onSelect_, either as a path or as nullopt for the top level. setPath calls
 * refresh, which grows a pool of chevron and link widgets and sets their texts. fit then hides
 * leading ancestors behind an ellipsis until the row fits its width, and each resize fits again.
 */
#include "ui/screens/files/BreadcrumbBar.h"

#include "app/QtText.h"
#include "platform/PathComponents.h"
#include "platform/Paths.h"
#include "ui/components/ElidedLabel.h"
#include "ui/components/ScreenParts.h"
#include "ui/components/SymbolIcons.h"
#include "ui/components/TextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>

#include <algorithm>

namespace {

// Makes a flat, accent-colored button with a pointing-hand cursor. It serves as both the "All
// Locations" link and each ancestor link.
QPushButton* linkButton(const QString& title, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, accentColor());
    button->setPalette(palette);
    // A link, not a push button: no frame and no margin around the text.
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0px 2px; }"));
    return button;
}

} // namespace

// Builds the widgets in the order they must keep in segments_: ellipsis chevron, ellipsis, the
// ancestor pairs that refresh inserts later, the current chevron, then the current folder. refresh
// runs last because it touches upShortcut_ and up_.
BreadcrumbBar::BreadcrumbBar(OnSelect onSelect, QWidget* shortcutScope, QWidget* parent)
    : QWidget(parent), onSelect_(std::move(onSelect)), row_(new QHBoxLayout(this))
{
    row_->setContentsMargins(16, 8, 16, 8);
    row_->setSpacing(4);
    // Only within the screen, so that Ctrl+Up elsewhere (and the tree's own arrow keys)
    // keep their meaning; off at the top level.
    upShortcut_ = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Up), shortcutScope ? shortcutScope : this);
    upShortcut_->setContext(Qt::WidgetWithChildrenShortcut);
    connect(upShortcut_, &QShortcut::activated, this, [this] { goUp(); });

    all_ = linkButton(QStringLiteral("All Locations"), this);
    all_->setObjectName(QStringLiteral("allLocations"));
    connect(all_, &QPushButton::clicked, this, [this] {
        // nullopt stands for the top level, above every folder.
        if (onSelect_)
            onSelect_(std::nullopt);
    });
    row_->addWidget(all_);
    segments_ = new QHBoxLayout;
    segments_->setContentsMargins(0, 0, 0, 0);
    segments_->setSpacing(4);
    row_->addLayout(segments_);
    // Each chevron pixmap is sized to the caption2 font's pixel size, in the tertiary text color,
    // at the widget's device pixel ratio.
    const auto chevron = [this] {
        auto* label = new QLabel(this);
        label->setPixmap(SymbolIcons::pixmap("chevron.right", QFontInfo(textStyleFont(TextStyle::caption2)).pixelSize(),
                                             textColor(TextEmphasis::tertiary), devicePixelRatioF()));
        return label;
    };
    ellipsisChevron_ = chevron();
    segments_->addWidget(ellipsisChevron_);
    ellipsis_ = new QLabel(QStringLiteral("\u2026"), this);
    ellipsis_->setObjectName(QStringLiteral("hiddenFolders"));
    segments_->addWidget(ellipsis_);
    currentChevron_ = chevron();
    segments_->addWidget(currentChevron_);
    current_ = new ElidedLabel(QString(), Qt::ElideMiddle, this);
    current_->setObjectName(QStringLiteral("currentFolder"));
    current_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    QFont font = current_->font();
    font.setWeight(QFont::DemiBold);
    current_->setFont(font);
    // Stretch factor 1 lets the current folder take any spare width and elide in the middle when
    // there is too little.
    segments_->addWidget(current_, 1);
    // This stretch pushes the Up button to the right end of the row.
    row_->addStretch(1);
    up_ = new QPushButton(SymbolIcons::icon("arrow.up"), QStringLiteral("Up"), this);
    up_->setObjectName(QStringLiteral("upButton"));
    up_->setToolTip(QStringLiteral("Up (Ctrl+Up)"));
    connect(up_, &QPushButton::clicked, this, [this] { goUp(); });
    row_->addWidget(up_);
    refresh();
}

void BreadcrumbBar::setPath(std::optional<std::string> path)
{
    if (path == path_)
        return;
    path_ = std::move(path);
    refresh();
}

std::vector<std::string> BreadcrumbBar::segments(std::string_view path)
{
    std::vector<std::string> result;
    for (const std::string_view segment : PathComponents(path)) result.emplace_back(segment);
    return result;
}

// Joins the first index + 1 segments, each with a leading slash. Example: ["a", "b", "c"] with
// index 1 gives "/a/b". An empty result becomes "/".
std::string BreadcrumbBar::prefixPath(const std::vector<std::string>& segments, std::size_t index)
{
    std::string path;
    for (std::size_t i = 0; i <= index && i < segments.size(); ++i)
        path += "/" + segments[i];
    return path.empty() ? "/" : path;
}

// When the parent is "/", going up leads to the top level rather than to the root folder, so it
// yields nullopt. Example: "/a/b" gives "/a".
std::optional<std::string> BreadcrumbBar::upTarget(std::string_view path)
{
    std::string parent = Paths::deletingLastComponent(path);
    if (parent == "/")
        return std::nullopt;
    return parent;
}

void BreadcrumbBar::goUp()
{
    // At the top level there is no path, so Up does nothing. refresh also disables the shortcut
    // and hides the button there.
    if (path_ && onSelect_)
        onSelect_(upTarget(*path_));
}

void BreadcrumbBar::select(std::size_t segment)
{
    if (!path_ || !onSelect_)
        return;
    const std::vector<std::string> pieces = segments(*path_);
    // Only ancestors can be chosen. The last segment is the current folder, and an index from a
    // longer, earlier path is ignored.
    if (segment + 1 < pieces.size())
        onSelect_(prefixPath(pieces, segment));
}

void BreadcrumbBar::refresh()
{
    upShortcut_->setEnabled(path_.has_value());
    up_->setVisible(path_.has_value());
    const std::vector<std::string> pieces = path_ ? segments(*path_) : std::vector<std::string>();
    // Example: "/a/b/c" has 3 pieces, so the 2 ancestors "a" and "b" become links.
    linked_ = pieces.empty() ? 0 : pieces.size() - 1;
    // Each segment is a chevron and then a link, or the bold current folder for the last.
    while (links_.size() < linked_) {
        const std::size_t index = links_.size();
        auto* chevron = new QLabel(this);
        // Reuses the current chevron's pixmap, so every separator looks the same.
        chevron->setPixmap(currentChevron_->pixmap());
        auto* link = linkButton(QString(), this);
        connect(link, &QPushButton::clicked, this, [this, index] { select(index); });
        segments_->insertWidget(segments_->indexOf(currentChevron_), chevron);
        segments_->insertWidget(segments_->indexOf(currentChevron_), link);
        chevrons_.push_back(chevron);
        links_.push_back(link);
    }
    // A folder name is shown as it is: "&" marks no shortcut here.
    for (std::size_t i = 0; i < linked_; ++i)
        links_[i]->setText(qstr(pieces[i]).replace(QLatin1Char('&'), QStringLiteral("&&")));
    currentChevron_->setVisible(!pieces.empty());
    current_->setVisible(!pieces.empty());
    current_->setText(pieces.empty() ? QString() : qstr(pieces.back()));
    // Fitting comes after the texts are set, because the row's width depends on them.
    fit();
}

// Shows links from index hidden up to linked_, and never those past linked_. The ellipsis pair
// appears whenever at least one ancestor is hidden.
void BreadcrumbBar::showSegments(std::size_t hidden)
{
    hidden_ = hidden;
    for (std::size_t i = 0; i < links_.size(); ++i) {
        const bool shown = i >= hidden_ && i < linked_;
        chevrons_[i]->setVisible(shown);
        links_[i]->setVisible(shown);
    }
    ellipsisChevron_->setVisible(hidden_ > 0);
    ellipsis_->setVisible(hidden_ > 0);
}

void BreadcrumbBar::fit()
{
    // The nearest folders matter most: the first ones give way until the rest fits.
    std::size_t hidden = 0;
    // Hides one more leading ancestor on each pass. It stops once the row fits, once every
    // ancestor is hidden, or when the widget has no width yet, in which case everything stays
    // shown. Example: with 4 links it tries hidden = 0, 1, 2 and so on, up to 4.
    for (;; ++hidden) {
        showSegments(hidden);
        if (hidden >= linked_ || width() <= 0)
            break;
        // Both layouts are invalidated so that sizeHint measures the visibility just changed
        // rather than a cached size.
        segments_->invalidate();
        row_->invalidate();
        if (row_->sizeHint().width() <= width())
            break;
    }
}

// Sums the narrowest form of the bar. With a path, that is "All Locations", the ellipsis pair when
// there are any ancestors, the current chevron, the current folder at its elided minimum, and Up.
// Without a path it is only "All Locations". One row gap is added between each pair of parts, plus
// the margins.
QSize BreadcrumbBar::minimumSizeHint() const
{
    std::vector<int> widths{all_->sizeHint().width()};
    if (path_) {
        if (linked_ > 0) {
            widths.push_back(ellipsisChevron_->sizeHint().width());
            widths.push_back(ellipsis_->sizeHint().width());
        }
        widths.push_back(currentChevron_->sizeHint().width());
        widths.push_back(current_->minimumSizeHint().width());
        widths.push_back(up_->sizeHint().width());
    }
    const QMargins margins = row_->contentsMargins();
    int width = margins.left() + margins.right() + static_cast<int>(widths.size() - 1) * row_->spacing();
    for (int part : widths)
        width += part;
    return {width, row_->minimumSize().height()};
}

void BreadcrumbBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Every resize fits again, so ancestors reappear as room grows.
    fit();
}
