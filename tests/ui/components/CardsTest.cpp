/*
 * Tests MetricCard, SectionCard and TintedLabelStyle by putting them in real windows, letting
 * layout settle with processEvents, and then reading geometry, shown text and rendered pixels. The
 * helper mouse sends synthetic press, release and double-click events straight to a widget. Host
 * gives a widget a window of fixed width with the widget pinned at the top, and showsColour
 * searches a pixmap for a colour. The pure helpers valueScale and fittedDetail are checked with
 * numbers first and then through cards whose windows are resized. Each test that makes a widget
 * calls ensureApplication first.
 */
#include "ui/components/MetricCard.h"
#include "ui/components/SectionCard.h"
#include "ui/components/TextStyle.h"
#include "ui/components/TintedLabelStyle.h"

#include "ui/support/UiTestSupport.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <QTextLayout>

#include <gtest/gtest.h>

#include <cmath>

#include <cstdlib>
#include <vector>

namespace {

enum class Gesture { click, doubleClick, dragOff };

void mouse(QWidget* target, QPoint at, Gesture gesture)
{
    // Each event names LeftButton as the button that changed, while the held buttons are empty on
    // a release, which is the state Qt reports after the button comes up.
    auto send = [&](QEvent::Type type, QPoint where) {
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, QPointF(where), target->mapToGlobal(QPointF(where)), Qt::LeftButton, held,
                          Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    };
    send(QEvent::MouseButtonPress, at);
    // The drag-off release lands 50 pixels beyond the window's width to the right, so it falls
    // outside the card and must not count as a click.
    if (gesture == Gesture::dragOff) {
        send(QEvent::MouseButtonRelease, at + QPoint(target->window()->width() + 50, 0));
        return;
    }
    send(QEvent::MouseButtonRelease, at);
    // A double-click arrives as press, release, double-click, release, the order Qt delivers for a
    // real one, and the case table expects the action to run only once for it.
    if (gesture == Gesture::doubleClick) {
        send(QEvent::MouseButtonDblClick, at);
        send(QEvent::MouseButtonRelease, at);
    }
}

// A window of the given width with the widget laid out at the top, as a screen would.
struct Host {
    // The stretch below the widget keeps the widget at its own height at the top, and
    // processEvents lets show and layout settle before any geometry is read. The layout makes the
    // widget a child of window, so it is destroyed with the Host.
    explicit Host(QWidget* widget, int width)
    {
        auto* column = new QVBoxLayout(&window);
        column->addWidget(widget);
        column->addStretch(1);
        window.resize(width, 400);
        window.show();
        QCoreApplication::processEvents();
    }
    QWidget window;
};

bool showsColour(const QPixmap& pixmap, const QColor& colour)
{
    // Converting to ARGB32 gives every pixmap the same pixel format, with an alpha channel for the
    // test below.
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Only nearly opaque pixels count, so faint anti-aliased edges are ignored, and each
            // channel may differ by up to 7: a pixel of (250, 130, 10) matches a colour of (255,
            // 128, 12).
            if (pixel.alpha() > 200 && std::abs(pixel.red() - colour.red()) < 8
                && std::abs(pixel.green() - colour.green()) < 8 && std::abs(pixel.blue() - colour.blue()) < 8)
                return true;
        }
    return false;
}

} // namespace

TEST(MetricCard, OnlyACardWithAnActionRunsItOncePerClickAnywhereOnIt)
{
    ensureApplication();
    struct Case {
        const char* name;
        bool withAction;
        const char* target;   // "card" for the padding, or a child's object name
        bool farCorner;
        Gesture gesture;
        int runs;
    };
    // The table covers the card's padding at both corners and its two labels, a double-click
    // counted once, a release outside counted never, and cards without an action, which never run
    // anything.
    const Case cases[] = {
        {.name = "padding top left",
         .withAction = true,
         .target = "card",
         .farCorner = false,
         .gesture = Gesture::click,
         .runs = 1},
        {.name = "padding bottom right",
         .withAction = true,
         .target = "card",
         .farCorner = true,
         .gesture = Gesture::click,
         .runs = 1},
        {.name = "on the value",
         .withAction = true,
         .target = "value",
         .farCorner = false,
         .gesture = Gesture::click,
         .runs = 1},
        {.name = "on the caption",
         .withAction = true,
         .target = "caption",
         .farCorner = false,
         .gesture = Gesture::click,
         .runs = 1},
        {.name = "double-click",
         .withAction = true,
         .target = "card",
         .farCorner = false,
         .gesture = Gesture::doubleClick,
         .runs = 1},
        {.name = "released outside",
         .withAction = true,
         .target = "card",
         .farCorner = false,
         .gesture = Gesture::dragOff,
         .runs = 0},
        {.name = "no action, padding",
         .withAction = false,
         .target = "card",
         .farCorner = false,
         .gesture = Gesture::click,
         .runs = 0},
        {.name = "no action, value",
         .withAction = false,
         .target = "value",
         .farCorner = false,
         .gesture = Gesture::doubleClick,
         .runs = 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int runs = 0;
        std::function<void()> action;
        if (c.withAction)
            action = [&runs] { ++runs; };
        // Each case gets a fresh card, counter and Host, and all three go at the end of the
        // iteration, so no count carries over to the next case.
        auto* card = new MetricCard("Files", "1,204,331", QStringLiteral("in 84,112 folders"), "doc", NamedColor::blue,
                                    action);
        Host host(card, 260);
        EXPECT_EQ(card->hasAction(), c.withAction);
        EXPECT_EQ(card->toolTip(), c.withAction ? QStringLiteral("Show details") : QString());

        QWidget* target = card;
        if (QString::fromLatin1(c.target) != "card")
            target = card->findChild<QWidget*>(QString::fromLatin1(c.target));
        ASSERT_NE(target, nullptr);
        // Clicks on the padding land 3 pixels inside the card's top-left or bottom-right corner; a
        // click on a child goes to that child's centre, in the child's own coordinates.
        const QPoint at = target == card ? (c.farCorner ? QPoint(card->width() - 3, card->height() - 3) : QPoint(3, 3))
                                         : target->rect().center();
        mouse(target, at, c.gesture);
        EXPECT_EQ(runs, c.runs);
    }
}

TEST(MetricCard, SpaceRunsTheActionOfAFocusedCardOnly)
{
    ensureApplication();
    int runs = 0;
    MetricCard button("CPU", "23%", std::nullopt, "cpu", NamedColor::green, [&runs] { ++runs; });
    MetricCard tile("CPU", "23%", std::nullopt, "cpu", NamedColor::green);
    // Only the card with an action takes focus by Tab. The Space key goes straight to each card
    // without focusing it, and the single run shows that only the card with an action answers it.
    EXPECT_EQ(button.focusPolicy(), Qt::TabFocus);
    EXPECT_EQ(tile.focusPolicy(), Qt::NoFocus);
    for (MetricCard* card : {&button, &tile}) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QApplication::sendEvent(card, &press);
    }
    EXPECT_EQ(runs, 1);
}

TEST(MetricCard, StaysAtLeastItsMinimumHeightWithTheContentAtTheTop)
{
    ensureApplication();
    auto* bare = new MetricCard("Memory", "12.4 GB", std::nullopt, "memorychip", NamedColor::purple);
    auto* detailed = new MetricCard("Memory", "12.4 GB", QStringLiteral("of 16 GB installed"), "memorychip",
                                    NamedColor::purple);
    QWidget window;
    auto* grid = new QGridLayout(&window);
    grid->addWidget(bare, 0, 0);
    grid->addWidget(detailed, 0, 1);
    // The spare height of the 300-pixel window goes to the empty second row rather than to the
    // cards, so each card's own minimum height and top alignment are what show.
    grid->setRowStretch(1, 1);
    window.resize(420, 300);
    window.show();
    QCoreApplication::processEvents();

    for (MetricCard* card : {bare, detailed}) {
        EXPECT_GE(card->height(), MetricCard::minimumCardHeight);
        EXPECT_EQ(card->findChild<QWidget*>("caption")->y(), MetricCard::padding);
    }
    EXPECT_TRUE(bare->findChild<QWidget*>("detail")->isHidden());
    EXPECT_EQ(bare->shownDetail(), QString());
    EXPECT_EQ(detailed->shownDetail(), "of 16 GB installed");
}

TEST(MetricCard, TextIsNeverCutAtTheBottom)
{
    ensureApplication();
    // Underscores sit lowest of all; at the caption's size the rounded font height leaves them out.
    for (const int width : {140, 150, 170, 200, 320}) {
        SCOPED_TRACE(width);
        auto* card = new MetricCard("Largest File", "707.0 MB", QStringLiteral("terraform-provider-aws_v5.100.0_x5"),
                                    "doc.badge.ellipsis", NamedColor::orange);
        QWidget window;
        auto* grid = new QGridLayout(&window);
        grid->addWidget(card, 0, 0);
        grid->setRowStretch(1, 1);
        window.resize(width, 300);
        window.show();
        QCoreApplication::processEvents();
        for (const char* part : {"value", "detail"}) {
            QWidget* shown = card->findChild<QWidget*>(part);
            const QString text = QString(part) == "value" ? card->shownValue() : card->shownDetail();
            // The shown text is laid out again in the label's font, at the label's width, wrapping
            // at word boundaries or anywhere, and the heights of its lines are summed. The label
            // must be at least that tall, rounded up, so that no line is clipped.
            QTextLayout layout(text, shown->font());
            QTextOption option;
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            layout.setTextOption(option);
            layout.beginLayout();
            qreal bottom = 0;
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(shown->width());
                line.setPosition(QPointF(0, bottom));
                bottom += line.height();
            }
            layout.endLayout();
            EXPECT_GE(shown->height(), std::ceil(bottom)) << part;
            // geometry().bottom() is the last pixel row, y + height − 1, so the label must end
            // inside the card's bottom padding.
            EXPECT_LE(shown->geometry().bottom(), card->height() - MetricCard::padding) << part;
        }
    }
}

// A screen sets new figures into the same card, the detail line coming and going.
TEST(MetricCard, NewFiguresGoIntoTheSameCard)
{
    ensureApplication();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* card = new MetricCard("Swap Used", "0 bytes", std::nullopt, "arrow.left.arrow.right", NamedColor::gray);
    layout->addWidget(card);
    window.resize(220, 200);
    window.show();
    QCoreApplication::processEvents();
    // The detail widget is kept so the checks below can show that new figures reuse it rather than
    // make a new one.
    const QWidget* detail = card->findChild<QWidget*>("detail");

    card->setValue("512.0 MB");
    card->setDetail(QStringLiteral("of 2.05 GB swap space"));
    QCoreApplication::processEvents();
    EXPECT_EQ(card->shownValue(), "512.0 MB");
    EXPECT_EQ(card->accessibleDescription(), "512.0 MB");
    EXPECT_EQ(card->shownDetail(), "of 2.05 GB swap space");
    EXPECT_TRUE(detail->isVisible());
    EXPECT_EQ(card->findChild<QWidget*>("detail"), detail);

    card->setDetail(std::nullopt);
    QCoreApplication::processEvents();
    EXPECT_EQ(card->shownDetail(), QString());
    EXPECT_FALSE(detail->isVisible());
}

TEST(MetricCard, ValueShrinksToSixTenthsBeforeItIsCut)
{
    struct Case {
        double natural;
        double available;
        double scale;
    };
    // The rows fit a scale of available ÷ natural held between 0.6 and 1: 150 of 200 gives 0.75,
    // 100 of 200 would give 0.5 and stays at 0.6, no room or negative room gives 0.6, and a value
    // with no width gives 1.
    const Case cases[] = {
        {.natural = 100, .available = 200, .scale = 1.0},  {.natural = 200, .available = 200, .scale = 1.0},
        {.natural = 200, .available = 150, .scale = 0.75}, {.natural = 200, .available = 120, .scale = 0.6},
        {.natural = 200, .available = 100, .scale = 0.6},  {.natural = 0, .available = 50, .scale = 1.0},
        {.natural = 200, .available = 0, .scale = 0.6},    {.natural = 200, .available = -5, .scale = 0.6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.natural << " in " << c.available);
        EXPECT_DOUBLE_EQ(MetricCard::valueScale(c.natural, c.available), c.scale);
    }

    ensureApplication();
    const QString value = QStringLiteral("1,234,567,890 files");
    auto* card = new MetricCard("Indexed", value, std::nullopt, "doc", NamedColor::blue);
    Host host(card, 600);
    EXPECT_EQ(card->shownValue(), value);
    EXPECT_DOUBLE_EQ(card->shownValueScale(), 1.0);

    // The value's natural width is measured in the title2 demibold font. chrome adds the card's
    // padding on both sides and the window layout's margin on both sides, with the right margin
    // taken to equal the left.
    const double natural = QFontMetricsF(textStyleFont(TextStyle::title2, QFont::DemiBold)).horizontalAdvance(value);
    const int chrome = 2 * MetricCard::padding + 2 * host.window.layout()->contentsMargins().left();
    // At 80 percent of the natural width the whole value still shows, shrunk below 0.85 but not
    // past the floor. At 40 percent the scale stops at 0.6 and the end of the text is cut off with
    // an ellipsis.
    host.window.resize(chrome + static_cast<int>(natural * 0.8), 400);
    QCoreApplication::processEvents();
    EXPECT_EQ(card->shownValue(), value);
    EXPECT_LT(card->shownValueScale(), 0.85);
    EXPECT_GE(card->shownValueScale(), 0.6);

    host.window.resize(chrome + static_cast<int>(natural * 0.4), 400);
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(card->shownValueScale(), 0.6);
    EXPECT_TRUE(card->shownValue().endsWith(QChar(0x2026))) << card->shownValue().toStdString();
}

TEST(MetricCard, LongDetailWrapsToTwoLinesThenLosesItsMiddle)
{
    ensureApplication();
    const QFont font = textStyleFont(TextStyle::caption);
    const QString shortDetail = QStringLiteral("3 items");
    const QString longDetail = QStringLiteral(
        "~/Library/Developer/Xcode/DerivedData/Kestrelmoor-abcdefghijklmnop/Build/Intermediates.noindex/"
        "Kestrelmoor.build/Debug/Kestrelmoor.build/Objects-normal/arm64/ContentView.o");
    EXPECT_EQ(MetricCard::fittedDetail(shortDetail, font, 200), shortDetail);

    // At each width the long path must lose characters from its middle. What remains has one
    // ellipsis, with the text before it a prefix of the original and the text after it a suffix;
    // the head is at least as long as the tail, and at least 20 characters are kept in all.
    for (double width : {120.0, 200.0, 300.0}) {
        SCOPED_TRACE(width);
        const QString fitted = MetricCard::fittedDetail(longDetail, font, width);
        EXPECT_LT(fitted.size(), longDetail.size());
        ASSERT_EQ(fitted.count(QChar(0x2026)), 1);
        const auto halves = fitted.split(QChar(0x2026));
        EXPECT_TRUE(longDetail.startsWith(halves[0]));
        EXPECT_TRUE(longDetail.endsWith(halves[1]));
        EXPECT_GE(halves[0].size(), halves[1].size());
        EXPECT_GE(halves[0].size() + halves[1].size(), 20);
        // What is shown fits, and is not cut again.
        EXPECT_EQ(MetricCard::fittedDetail(fitted, font, width, 2), fitted);
        // A limit of one line still shortens the text, so the fitted detail really needs both
        // lines at this width.
        EXPECT_NE(MetricCard::fittedDetail(fitted, font, width, 1), fitted);
    }
    // A cut never leaves half of a character outside the basic plane behind.
    const QString emoji = QString(40, QChar('x')) + QString::fromUtf8("😀😀😀😀😀😀😀😀😀😀") + QString(40, QChar('y'));
    for (double width : {40.0, 60.0, 90.0}) {
        const QString fitted = MetricCard::fittedDetail(emoji, font, width);
        // Every high surrogate must be followed by a low one, and every low one preceded by a high
        // one, so no emoji is split.
        for (qsizetype i = 0; i < fitted.size(); ++i) {
            if (fitted[i].isHighSurrogate()) {
                EXPECT_TRUE(i + 1 < fitted.size() && fitted[i + 1].isLowSurrogate());
            }
            if (fitted[i].isLowSurrogate()) {
                EXPECT_TRUE(i > 0 && fitted[i - 1].isHighSurrogate());
            }
        }
    }
}

TEST(SectionCard, SpansItsContainerWithTheHeadingAndContentAtTheLeadingEdge)
{
    ensureApplication();
    auto* narrow = new QLabel("Narrow content");
    narrow->setFixedWidth(100);
    auto* plain = new SectionCard("Overview", QString(), narrow);
    auto* button = new QPushButton("Clean Up");
    auto* full = new SectionCard("Caches", "archivebox", new QLabel("2.3 GB in 1,204 files"), button);

    QWidget window;
    auto* column = new QVBoxLayout(&window);
    column->addWidget(plain);
    column->addWidget(full);
    column->addStretch(1);
    window.resize(400, 400);
    window.show();
    QCoreApplication::processEvents();

    // inner is the window's width less the column layout's left and right margins, which is the
    // width each card must take.
    const int inner = window.width() - column->contentsMargins().left() - column->contentsMargins().right();
    for (SectionCard* card : {plain, full}) {
        EXPECT_EQ(card->width(), inner);
        auto* title = card->findChild<QWidget*>("cardTitle");
        EXPECT_EQ(title->x(), SectionCard::padding);
        EXPECT_EQ(title->y(), SectionCard::padding);
        EXPECT_EQ(title->font(), textStyleFont(TextStyle::headline));
        EXPECT_EQ(card->content()->x(), SectionCard::padding);
        EXPECT_GE(card->content()->y(), title->y() + title->height() + SectionCard::spacing);
    }
    // The fixed-width label keeps its 100 pixels: the card spans the row, but it does not stretch
    // its content.
    EXPECT_EQ(narrow->width(), 100);

    // Without a symbol the title is the text alone, with no room kept for an icon.
    auto* plainTitle = qobject_cast<QLabel*>(plain->findChild<QWidget*>("cardTitle"));
    ASSERT_NE(plainTitle, nullptr);
    EXPECT_EQ(plainTitle->text(), "Overview");
    EXPECT_EQ(plain->findChild<QWidget*>("icon"), nullptr);
    EXPECT_EQ(plain->accessory(), nullptr);
    EXPECT_EQ(plain->findChildren<QPushButton*>().size(), 0);

    EXPECT_NE(full->findChild<QWidget*>("icon"), nullptr);
    // With a symbol, the card has an icon child, and its text sits in a label named title.
    EXPECT_EQ(full->findChild<QLabel*>("title")->text(), "Caches");
    EXPECT_EQ(button->parentWidget(), full);
    // geometry().right() is x + width − 1, so the accessory's right edge sits exactly padding
    // pixels inside the card's right side.
    EXPECT_EQ(button->geometry().right(), full->width() - SectionCard::padding - 1);
}

TEST(TintedLabelStyle, OnlyTheIconTakesTheTint)
{
    ensureApplication();
    QWidget surroundings;
    // The surroundings set the secondary text colour and the subheadline style. The title built
    // inside them must take both, while only the icon is drawn in orange.
    applyTextColor(&surroundings, textColor(TextEmphasis::secondary));
    applyTextStyle(&surroundings, TextStyle::subheadline);
    QWidget* label = TintedLabelStyle(NamedColor::orange).makeBody("folder.fill", "Developer", &surroundings);

    auto* title = label->findChild<QLabel*>("title");
    auto* icon = label->findChild<QLabel*>("icon");
    ASSERT_NE(title, nullptr);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(title->palette().color(QPalette::WindowText), textColor(TextEmphasis::secondary));
    EXPECT_EQ(title->font(), textStyleFont(TextStyle::subheadline));
    EXPECT_TRUE(showsColour(icon->pixmap(), NamedColor::orange));
    EXPECT_FALSE(showsColour(icon->pixmap(), textColor(TextEmphasis::primary)));
    // The icon follows the inherited text size.
    EXPECT_EQ(icon->height(), QFontMetrics(textStyleFont(TextStyle::subheadline)).height());
}

TEST(Cards, TilesOfOneGridShareTheirSizeAndKeepEveryTextInside)
{
    ensureApplication();
    QWidget window;
    auto* column = new QVBoxLayout(&window);

    const QString longValue = QStringLiteral("Xcode_15.2_Release_Candidate.xip");
    const QString longDetail = QStringLiteral("~/Library/Caches/com.example.browser/Cache/Cache_Data/"
                                              "index-dir/the-real-index-with-a-long-name");
    // The tiles form two rows of three. The first tile has an action, the third has a value too
    // long for its column, the fourth has a long path as its detail, and the last has an empty
    // detail rather than none.
    const std::vector<MetricCard*> tiles = {
        new MetricCard("Used", "412.8 GB", QStringLiteral("of 494.4 GB, 83% full"), "internaldrive", NamedColor::blue,
                       [] {}),
        new MetricCard("Files", "1,204,331", QStringLiteral("in 84,112 folders"), "doc", NamedColor::indigo),
        new MetricCard("Largest file", longValue, std::nullopt, "archivebox", NamedColor::orange),
        new MetricCard("Caches", "18.36 GB", longDetail, "archivebox", NamedColor::yellow),
        new MetricCard("Applications", "—", std::nullopt, "square.grid.3x3", NamedColor::green),
        new MetricCard("Scanned", "0 bytes", QString(), "clock.arrow.circlepath", NamedColor::gray),
    };
    auto* grid = new QGridLayout;
    for (std::size_t i = 0; i < tiles.size(); ++i)
        grid->addWidget(tiles[i], static_cast<int>(i / 3), static_cast<int>(i % 3));
    column->addLayout(grid);

    auto* rows = new QLabel("Documents\t48.2 GB\nDownloads\t21.7 GB\nDeveloper\t96.4 GB");
    auto* categories = new SectionCard("Storage by category", "chart.pie", rows, new QPushButton("Show All"));
    column->addWidget(categories);
    auto* empty = new SectionCard("Nothing here yet", QString(), new QLabel("No items."));
    column->addWidget(empty);
    column->addStretch(1);
    window.resize(620, 560);
    window.show();
    QCoreApplication::processEvents();

    for (std::size_t i = 0; i < tiles.size(); ++i) {
        MetricCard* tile = tiles[i];
        SCOPED_TRACE(tile->shownValue().toStdString());
        // A row shares its height; the columns split the width, to the pixel.
        EXPECT_EQ(tile->height(), tiles[i - i % 3]->height());
        EXPECT_LE(std::abs(tile->width() - tiles[0]->width()), 1);
        // Only visible direct children are checked, so a hidden detail label does not count.
        for (QWidget* part : tile->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (part->isVisible()) {
                EXPECT_TRUE(tile->rect().contains(part->geometry())) << part->objectName().toStdString();
            }
    }
    // Too long for a third of the row: the value shrinks and is cut, the detail loses its middle.
    EXPECT_DOUBLE_EQ(tiles[2]->shownValueScale(), MetricCard::minimumValueScale);
    EXPECT_TRUE(tiles[2]->shownValue().endsWith(QChar(0x2026))) << tiles[2]->shownValue().toStdString();
    EXPECT_EQ(tiles[3]->shownDetail().count(QChar(0x2026)), 1) << tiles[3]->shownDetail().toStdString();
    EXPECT_EQ(tiles[0]->shownValue(), "412.8 GB");

    for (SectionCard* card : {categories, empty}) {
        // A section card spans exactly the three columns of tiles, from the first tile's left edge
        // to the third tile's last pixel column.
        EXPECT_EQ(card->width(), tiles[2]->geometry().right() - tiles[0]->x() + 1);
        EXPECT_GE(card->content()->height(), card->content()->sizeHint().height());
        EXPECT_TRUE(card->rect().contains(card->content()->geometry()));
    }
    EXPECT_GE(empty->y(), categories->geometry().bottom());
    saveScreenshot(window, QStringLiteral("cards"));
}
