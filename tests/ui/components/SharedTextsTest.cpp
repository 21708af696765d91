/*
 * Checks the small shared UI pieces against worked values: locale-aware integers, counts and
 * dates, the usage bar's clamped fill and spoken share, one distinct opaque colour per storage
 * category, label elision, and the empty-state view's texts, single default action and description
 * layout. Date tests pin ICU's default zone to UTC through the scoped UtcZone guard, and any test
 * that switches Qt's default locale sets it back to US English, so results do not depend on the
 * host. Widget tests call ensureApplication first.
 */
#include "ui/components/CategoryColor.h"
#include "ui/components/ElidedLabel.h"
#include "ui/components/EmptyStateView.h"
#include "ui/components/LocaleText.h"
#include "ui/components/TextStyle.h"
#include "ui/components/UsageBar.h"

#include "ui/support/UiTestSupport.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <unicode/timezone.h>

#include <cmath>
#include <limits>
#include <set>

namespace {

// Dates in the tests read the same wherever they run.
struct UtcZone {
    UtcZone()
    {
        // createDefault hands back a copy that the unique_ptr now owns, so the host's zone can be
        // put back later.
        previous.reset(icu::TimeZone::createDefault());
        // adoptDefault takes ownership of the new UTC zone, so nothing here deletes it.
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("UTC"));
    }
    // Runs at scope exit even when an expectation fails, so a later test never inherits UTC or
    // Tokyo; setDefault copies the saved zone.
    ~UtcZone() { icu::TimeZone::setDefault(*previous); }
    std::unique_ptr<icu::TimeZone> previous;
};

} // namespace

TEST(LocaleText, EnglishNumbersAndDates)
{
    ensureApplication();
    UtcZone utc;
    EXPECT_EQ(LocaleText::integer(4096), "4,096");
    EXPECT_EQ(LocaleText::integer(12), "12");
    EXPECT_EQ(LocaleText::integer(-1234567), "-1,234,567");
    EXPECT_EQ(LocaleText::count(1, "file", "files"), "1 file");
    EXPECT_EQ(LocaleText::count(0, "file", "files"), "0 files");
    // Only exactly 1 takes the singular: 0 and -1 both get "files".
    EXPECT_EQ(LocaleText::count(-1, "file", "files"), "-1 files");
    EXPECT_EQ(LocaleText::count(1001, "process", "processes"), "1,001 processes");

    const double moment = 1700000000;   // 2023-11-14 22:13:20 UTC
    EXPECT_EQ(LocaleText::abbreviatedDate(moment), "Nov 14, 2023");
    // ICU puts a narrow no-break space before the day period, as current systems do.
    EXPECT_EQ(LocaleText::abbreviatedDate(moment, LocaleText::TimeStyle::shortened),
              QString::fromUtf8("Nov 14, 2023, 10:13\u202fPM"));
    EXPECT_EQ(LocaleText::abbreviatedDate(moment, LocaleText::TimeStyle::standard),
              QString::fromUtf8("Nov 14, 2023, 10:13:20\u202fPM"));
    EXPECT_EQ(LocaleText::timeOfDay(moment + 3 * 3600), QString::fromUtf8("1:13:20\u202fAM"));
    // A missing moment is shown as an em dash rather than as some date.
    EXPECT_EQ(LocaleText::abbreviatedDate(std::optional<double>()), QString::fromUtf8("—"));
    // Zero is a real moment, the epoch, not a missing one.
    EXPECT_EQ(LocaleText::abbreviatedDate(std::optional<double>(0.0)), "Jan 1, 1970");

    // The German locale groups with a dot and writes the date as day.month.year.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(LocaleText::integer(4096), "4.096");
    EXPECT_EQ(LocaleText::abbreviatedDate(moment), "14.11.2023");
    // Switching back checks that the formatter follows the locale again instead of keeping German.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(LocaleText::abbreviatedDate(moment), "Nov 14, 2023");

    // Formatters made for one zone are not reused in another: Tokyo is already on the next day.
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("Asia/Tokyo"));
    EXPECT_EQ(LocaleText::abbreviatedDate(moment), "Nov 15, 2023");
    EXPECT_EQ(LocaleText::timeOfDay(moment), QString::fromUtf8("7:13:20\u202fAM"));
    // Back to UTC, so the next line confirms the zone change works both ways.
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("UTC"));
    EXPECT_EQ(LocaleText::abbreviatedDate(moment), "Nov 14, 2023");
}

TEST(UsageBar, DrawsClampedAndReportsTheShareAsGiven)
{
    ensureApplication();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double fraction;
        double fill;
        const char* spoken;
    };
    // The fill is fraction × width held within 0 and width (0.5 of 200 → 100, 1.5 → 200, -0.2 →
    // 0), while the spoken text keeps the share as given (150%, -20%); NaN and either infinity
    // fill nothing and are spoken as an em dash.
    const Case cases[] = {
        {.fraction = 0.5, .fill = 100, .spoken = "50%"}, {.fraction = 1.0, .fill = 200, .spoken = "100%"},
        {.fraction = 0.0, .fill = 0, .spoken = "0%"},    {.fraction = 1.5, .fill = 200, .spoken = "150%"},
        {.fraction = -0.2, .fill = 0, .spoken = "-20%"}, {.fraction = nan, .fill = 0, .spoken = "—"},
        {.fraction = inf, .fill = 0, .spoken = "—"},     {.fraction = -inf, .fill = 0, .spoken = "—"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fraction);
        EXPECT_DOUBLE_EQ(UsageBar::fillWidth(c.fraction, 200), c.fill);
        UsageBar bar(c.fraction, NamedColor::blue, 6);
        EXPECT_EQ(bar.accessibleDescription(), QString::fromUtf8(c.spoken));
        // The third constructor argument sets the bar's height.
        EXPECT_EQ(bar.height(), 6);
    }
    // A negative width gives no fill instead of a negative one.
    EXPECT_DOUBLE_EQ(UsageBar::fillWidth(0.5, -10), 0);
}

TEST(CategoryColor, EveryCategoryHasItsOwnColour)
{
    std::set<QRgb> seen;
    // insert returns false on a repeat, which names the category whose colour clashes.
    for (StorageCategory category : allStorageCategories()) {
        const QColor color = categoryColor(category);
        EXPECT_EQ(color.alpha(), 255);
        EXPECT_TRUE(seen.insert(color.rgb()).second) << displayName(category);
    }
    EXPECT_EQ(categoryColor(StorageCategory::xcode), QColor::fromRgbF(0.2f, 0.55f, 0.95f));
    EXPECT_EQ(categoryColor(StorageCategory::docker), QColor::fromRgbF(0.1f, 0.6f, 0.85f));
    // The system category is drawn darker than trash.
    EXPECT_LT(categoryColor(StorageCategory::system).lightness(), categoryColor(StorageCategory::trash).lightness());
}

TEST(ElidedLabel, ShortensInTheMiddleOrAtTheHead)
{
    ensureApplication();
    const QString path = QStringLiteral("/home/someone/Projects/kestrel/build/output/very-long-file-name.bin");
    // At 160 wide the path cannot fit, so both ends stay and an ellipsis (U+2026) replaces the
    // middle.
    ElidedLabel middle(path, Qt::ElideMiddle);
    middle.resize(160, 20);
    const QString shown = middle.shownText();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("/home")));
    EXPECT_TRUE(shown.endsWith(QStringLiteral(".bin")));
    EXPECT_TRUE(shown.contains(QChar(0x2026)));

    // ElideLeft drops the head and keeps the file name whole.
    ElidedLabel head(path, Qt::ElideLeft);
    head.resize(260, 20);
    EXPECT_TRUE(head.shownText().startsWith(QChar(0x2026)));
    EXPECT_TRUE(head.shownText().endsWith(QStringLiteral("very-long-file-name.bin")));

    // Once wide enough, the full text is shown unchanged.
    head.resize(2000, 20);
    EXPECT_EQ(head.shownText(), path);
}

TEST(EmptyStateView, ShowsItsTextsAndOneDefaultAction)
{
    ensureApplication();
    EmptyStateView view(QStringLiteral("magnifyingglass"), QStringLiteral("No Results"));
    EXPECT_EQ(view.action(), nullptr);
    QPushButton* button = view.addAction(QStringLiteral("Scan Computer"));
    // A second addAction returns the existing button, so the view keeps a single action.
    EXPECT_EQ(view.addAction(QStringLiteral("Scan Again")), button);
    EXPECT_TRUE(button->isDefault());
    view.setDescription(QStringLiteral("Try a different search."));
    view.resize(480, 320);
    EXPECT_EQ(view.description(), QStringLiteral("Try a different search."));
    saveScreenshot(view, QStringLiteral("empty-state"));

    // A description of several lines is shown whole, centred and no wider than a
    // comfortable reading width.
    view.setDescription(QStringLiteral("Scan your computer to see what's using space. Scanning is read-only and runs on "
                                       "this computer only. Nothing is uploaded, and nothing is changed on disk."));
    view.resize(640, 420);
    // Showing the view and processing events lets the layout give the labels real geometry.
    view.show();
    QCoreApplication::processEvents();
    // The description is taken to be the third QLabel child; the ASSERT confirms that before its
    // geometry is checked.
    auto* description = view.findChildren<QLabel*>().at(2);
    ASSERT_EQ(description->text(), view.description());
    EXPECT_LE(description->width(), 420);
    EXPECT_GE(description->height(), description->heightForWidth(description->width()));
    EXPECT_GE(description->height(), 2 * description->fontMetrics().lineSpacing());
    // Centred within 2 pixels of the view's middle.
    EXPECT_NEAR(description->geometry().center().x(), view.width() / 2, 2);
    saveScreenshot(view, QStringLiteral("empty-state-long"));
}
