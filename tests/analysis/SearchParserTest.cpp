/*
 * Tests SearchParser::parse, which reads free text into a SearchQuery of name, extension, folder,
 * size, date, kind, category and application filters. It also tests subtreeFilter, which writes a
 * folder back as an under: term. Relative dates are counted from a fixed moment passed to parse,
 * in the zone and locale the fixture sets through ICU and TZ, so every expected timestamp is
 * exact. PrintTo lets gtest print a readable query when a comparison fails. expectAll fills in the
 * limit of 500 that parse sets, so whole queries can be compared.
 */
#include "analysis/SearchParser.h"

#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <memory>
#include <ostream>
#include <vector>

void PrintTo(const SearchQuery& q, std::ostream* os)
{
    // Only fields that are set are printed, so a failure shows just the filters in play.
    const auto text = [&](const char* name, const std::optional<std::string>& v) {
        if (v)
            *os << name << "=\"" << *v << "\" ";
    };
    // std::fixed keeps large double timestamps in plain digits instead of exponent form.
    const auto number = [&](const char* name, const auto& v) {
        if (v)
            *os << name << "=" << std::fixed << *v << " ";
    };
    text("nameGlob", q.nameGlob);
    text("nameContains", q.nameContains);
    text("fileExtension", q.fileExtension);
    text("folderContains", q.folderContains);
    text("folderSubtree", q.folderSubtree);
    number("minSize", q.minSize);
    number("maxSize", q.maxSize);
    number("modifiedBefore", q.modifiedBefore);
    number("modifiedAfter", q.modifiedAfter);
    if (q.category)
        *os << "category=" << rawValue(*q.category) << " ";
    *os << "kind=" << rawValue(q.kind) << " limit=" << q.limit;
    text(" applicationName", q.applicationName);
}

namespace {

// expected starts from a default SearchQuery, so any field a case leaves out must stay unset after
// parsing.
struct Case {
    const char* text;
    SearchQuery expected;
};

constexpr double now = 1712743200; // 2024-04-10 12:00 in Berlin, summer time

// Relative dates are calendar arithmetic in the user's zone; pin it so that the daylight-saving
// change at the end of March lies between `now` and the dates the cases expect.
class SearchParserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // createDefault returns a copy the fixture owns until TearDown gives it back; adoptDefault
        // takes ownership of the zone it is handed.
        savedZone_.reset(icu::TimeZone::createDefault());
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("Europe/Berlin"));
        savedLocale_ = icu::Locale::getDefault();
        UErrorCode status = U_ZERO_ERROR;
        // The default locale is saved and set to en_US so results do not vary with the machine's
        // locale.
        icu::Locale::setDefault(icu::Locale("en_US"), status);
    }

    void TearDown() override
    {
        // release passes ownership back to ICU, and the saved zone and locale become the process
        // defaults again for later tests.
        icu::TimeZone::adoptDefault(savedZone_.release());
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(savedLocale_, status);
    }

    static void expectAll(const std::vector<Case>& cases, double at = now)
    {
        // Each case is copied, so setting limit leaves the caller's vector untouched.
        for (Case c : cases) {
            c.expected.limit = 500;
            EXPECT_EQ(SearchParser::parse(c.text, at), c.expected) << "text: " << c.text;
        }
    }

private:
    // tz_ sets the TZ environment variable to the same zone, so anything reading the zone from the
    // environment agrees with ICU.
    ScopedEnvironment tz_{"TZ", "Europe/Berlin"};
    std::unique_ptr<icu::TimeZone> savedZone_;
    icu::Locale savedLocale_;
};

TEST_F(SearchParserTest, SizeComparisons)
{
    // Size units are decimal and case-insensitive, and a comma may stand for the decimal point:
    // 1.5 GB is 1,500,000,000 and 1,5 kb is 1,500. size=0 sets both bounds. An unknown unit word
    // such as megabytes leaves the number as bytes and the word as name text. A token with
    // trailing letters, like 5mbx, is no comparison at all, and a size term glued to a word, as in
    // photosize>1mb, stays name text.
    expectAll({
        {.text = "ext:mov size > 500MB", .expected = {.fileExtension = "mov", .minSize = 500'000'000}},
        {.text = "size >= 1.5 GB size < 4gb", .expected = {.minSize = 1'500'000'000, .maxSize = 4'000'000'000}},
        {.text = "size=0", .expected = {.minSize = 0, .maxSize = 0}},
        {.text = "SIZE>2K", .expected = {.minSize = 2'000}},
        {.text = "size <= 1,5 kb", .expected = {.maxSize = 1'500}},
        {.text = "size > 10 megabytes", .expected = {.nameContains = "megabytes", .minSize = 10}},
        {.text = "size>5mbx", .expected = {.nameContains = "size>5mbx"}},
        {.text = "size > 2 bytes", .expected = {.minSize = 2}},
        // Two lower bounds: the one written first wins.
        {.text = "size > 1KB size > 2KB", .expected = {.minSize = 1'000}},
        // Too large for 64 bits: no bound, but the text is still removed.
        {.text = "size > 10000000 TB report", .expected = {.nameContains = "report"}},
        // Inside quotes the comparison is still taken out before the quotes are read.
        {.text = "\"annual size>1mb report\"", .expected = {.nameContains = "annual  report", .minSize = 1'000'000}},
        {.text = "photosize>1mb", .expected = {.nameContains = "photosize>1mb"}},
    });
}

TEST_F(SearchParserTest, DateComparisonsUseTheCalendar)
{
    // > means older than the given age and sets modifiedBefore; < means newer and sets
    // modifiedAfter. A bare count is days, so modified > 5 gives now minus 432,000 seconds. 5
    // minutes also reads as 5 days, with minutes left as name text, since m alone means months. Of
    // two bounds the first written wins, so 36 days is kept over 3 weeks. Only > and < are read,
    // so >= leaves the whole text as name words.
    expectAll({
        // 14 calendar days back cross the change to summer time: one hour more than 14 × 86400 s.
        {.text = "modified > 2 weeks ago report", .expected = {.nameContains = "report", .modifiedBefore = 1711537200}},
        {.text = "date < 3m", .expected = {.modifiedAfter = 1704884400}},
        {.text = "date<3mo", .expected = {.modifiedAfter = 1704884400}},
        {.text = "modified > 5 minutes", .expected = {.nameContains = "minutes", .modifiedBefore = 1712311200}},
        {.text = "MODIFIED < 5 DAYS AGO", .expected = {.modifiedAfter = 1712311200}},
        {.text = "modified > 5", .expected = {.modifiedBefore = 1712311200}},
        {.text = "date > 5y", .expected = {.modifiedBefore = 1554890400}},
        {.text = "date > 5 yrs ago", .expected = {.modifiedBefore = 1554890400}},
        {.text = "modified > 36 days modified > 3 weeks", .expected = {.modifiedBefore = 1709636400}},
        // A count beyond 64 bits, or beyond what the calendar can reach: no bound, text removed,
        // never a bound that every file meets.
        {.text = "modified > 99999999999999999999 days", .expected = {}},
        {.text = "modified > 99999999999999999999 days ago report", .expected = {.nameContains = "report"}},
        {.text = "modified > 3000000000 days x", .expected = {.nameContains = "x"}},
        {.text = "modified > 6000000 years ago", .expected = {}},
        {.text = "modified > 2147483647 years", .expected = {}},
        {.text = "date < 6000000 y x", .expected = {.nameContains = "x"}},
        {.text = "modified > 80000000 months", .expected = {}},
        {.text = "modified > 9223372036854775807 weeks", .expected = {}},
        {.text = "modified >= 2 days", .expected = {.nameContains = "modified >= 2 days"}},
    });
}

// Going back a month or a year lands on the same day number, clamped to the last day of a shorter
// month, rather than subtracting a fixed count of seconds. Each case passes its own parse time in
// place of now.
TEST_F(SearchParserTest, MonthsAndYearsClampToTheEndOfShorterMonths)
{
    // 31 Mar -> 29 Feb
    expectAll({{.text = "modified > 1 month", .expected = {.modifiedBefore = 1709204400}}}, 1711879200);
    // 29 Feb -> 28 Feb
    expectAll({{.text = "modified > 1 year", .expected = {.modifiedBefore = 1677582000}}}, 1709204400);
}

TEST_F(SearchParserTest, Extensions)
{
    // *.ext sets the extension, lowercased, and also limits results to files. ext: sets only the
    // extension and strips leading and trailing dots. ext:. leaves an empty extension that is
    // still set, and a later ext: replaces an earlier one. A pattern that is not a plain
    // extension, like *. or *.m?, stays a name glob, and a prefix with nothing after it is just
    // name text.
    expectAll({
        {.text = "in:Downloads *.dmg",
         .expected = {.fileExtension = "dmg", .folderContains = "Downloads", .kind = SearchQuery::Kind::files}},
        {.text = "*.JPG", .expected = {.fileExtension = "jpg", .kind = SearchQuery::Kind::files}},
        {.text = "*.tar.gz", .expected = {.fileExtension = "tar.gz", .kind = SearchQuery::Kind::files}},
        {.text = "ext:.PNG", .expected = {.fileExtension = "png"}},
        {.text = "Extension:..MP4..", .expected = {.fileExtension = "mp4"}},
        {.text = "ext:", .expected = {.nameContains = "ext:"}},
        {.text = "ext:.", .expected = {.fileExtension = ""}},
        {.text = "ext:mov ext:mp4", .expected = {.fileExtension = "mp4"}},
        {.text = "*.", .expected = {.nameGlob = "*."}},
        {.text = "*.m?", .expected = {.nameGlob = "*.m?"}},
    });
}

TEST_F(SearchParserTest, Folders)
{
    // Folder prefixes are case-insensitive and the last one given wins. A quoted term can carry
    // spaces in the folder name, and a value such as ~/Documents is kept as typed.
    expectAll({
        {.text = "in:Downloads", .expected = {.folderContains = "Downloads"}},
        {.text = "FOLDER:Projects", .expected = {.folderContains = "Projects"}},
        {.text = "path:~/Documents", .expected = {.folderContains = "~/Documents"}},
        {.text = "in:a in:B", .expected = {.folderContains = "B"}},
        {.text = "\"in:My Files\"", .expected = {.folderContains = "My Files"}},
        {.text = "in:", .expected = {.nameContains = "in:"}},
    });
}

TEST_F(SearchParserTest, KindsAndCategories)
{
    // An explicit kind:folder or kind:file overrides the file kind that *.mov implies, in either
    // order, and of two explicit kinds the later wins. Short values still pick a category, as d
    // for documents and dock for docker, and icloud selects cloud storage. An unknown value is
    // dropped without leaving name text.
    expectAll({
        {.text = "kind:folder .git", .expected = {.nameContains = ".git", .kind = SearchQuery::Kind::folders}},
        {.text = "kind:directory", .expected = {.kind = SearchQuery::Kind::folders}},
        {.text = "type:files", .expected = {.kind = SearchQuery::Kind::files}},
        {.text = "kind:folder *.mov", .expected = {.fileExtension = "mov", .kind = SearchQuery::Kind::folders}},
        {.text = "*.mov kind:folder", .expected = {.fileExtension = "mov", .kind = SearchQuery::Kind::folders}},
        {.text = "kind:folder kind:file", .expected = {.kind = SearchQuery::Kind::files}},
        {.text = "kind:vid", .expected = {.category = StorageCategory::videos}},
        {.text = "kind:d", .expected = {.category = StorageCategory::documents}},
        {.text = "kind:dock", .expected = {.category = StorageCategory::docker}},
        {.text = "KIND:Developer", .expected = {.category = StorageCategory::developer}},
        {.text = "kind:archives", .expected = {.category = StorageCategory::archives}},
        {.text = "kind:icloud", .expected = {.category = StorageCategory::cloudStorage}},
        {.text = "kind:xyz", .expected = {}},
        {.text = "kind:", .expected = {.nameContains = "kind:"}},
    });
}

TEST_F(SearchParserTest, Applications)
{
    // The application name keeps its case, and app: combines with other terms without changing
    // them.
    expectAll({
        {.text = "app:Chrome", .expected = {.applicationName = "Chrome"}},
        {.text = "Application:Visual", .expected = {.applicationName = "Visual"}},
        {.text = "app:Chrome *.dmg",
         .expected = {.fileExtension = "dmg", .kind = SearchQuery::Kind::files, .applicationName = "Chrome"}},
        {.text = "app:", .expected = {.nameContains = "app:"}},
    });
}

TEST_F(SearchParserTest, GlobsAndWords)
{
    // Words with glob characters make a name glob, and only one glob is kept: of a* b? just the
    // last stays and a* is dropped rather than searched as text. Ordinary words join with single
    // spaces, with tabs, newlines and the ideographic space U+3000 all counting as whitespace.
    // Empty or blank text sets nothing.
    expectAll({
        {.text = "IMG_*.JPG", .expected = {.nameGlob = "IMG_*.JPG"}},
        {.text = "report[12].txt", .expected = {.nameGlob = "report[12].txt"}},
        {.text = "a* b?", .expected = {.nameGlob = "b?"}},
        {.text = "Ä*", .expected = {.nameGlob = "Ä*"}},
        {.text = "foo bar", .expected = {.nameContains = "foo bar"}},
        {.text = "  foo\t\n bar\u3000baz ", .expected = {.nameContains = "foo bar baz"}},
        {.text = "", .expected = {}},
        {.text = "   ", .expected = {}},
    });
}

TEST_F(SearchParserTest, ControlCharactersSeparateWordsAndNeverCutThem)
{
    using namespace std::string_literals;
    // std::string literals keep embedded NUL bytes, where a plain const char* would end at the
    // first one.
    const struct {
        std::string text;
        SearchQuery expected;
    } cases[] = {
        {.text = "aaa\0bbb"s, .expected = {.nameContains = "aaa bbb"}},
        {.text = std::string(1000, '\0'), .expected = {}},
        {.text = "\0*.mov"s, .expected = {.fileExtension = "mov", .kind = SearchQuery::Kind::files}},
        {.text = "re\x01port\x7f"s, .expected = {.nameContains = "re port"}},
        {.text = "a\u0085b"s, .expected = {.nameContains = "a b"}},   // a control character of the Latin-1 block
        {.text = "size > 1kb\0x"s, .expected = {.nameContains = "x", .minSize = 1'000}},
        {.text = "under:/data\0/x y"s, .expected = {.nameContains = "/x y", .folderSubtree = "/data"}},
    };
    // NUL and other control characters, including DEL and U+0085, act as word breaks. They end a
    // size term or an under: path instead of joining the text around them.
    for (auto c : cases) {
        c.expected.limit = 500;
        EXPECT_EQ(SearchParser::parse(c.text, now), c.expected) << c.text;
    }
}

TEST_F(SearchParserTest, Quotes)
{
    // Quotes group words but add no separation: x"annual report" joins x to the phrase. An empty
    // pair is dropped, an unclosed quote runs to the end, and two quoted phrases side by side come
    // out as separate words. A quoted *.mov is still read as an extension.
    expectAll({
        {.text = "\"annual report\" 2023", .expected = {.nameContains = "annual report 2023"}},
        {.text = "x\"annual report\"", .expected = {.nameContains = "xannual report"}},
        {.text = "\"\" a", .expected = {.nameContains = "a"}},
        {.text = "\"unclosed phrase", .expected = {.nameContains = "unclosed phrase"}},
        {.text = "\"a\"\"b\"", .expected = {.nameContains = "a b"}},
        {.text = "\"*.mov\"", .expected = {.fileExtension = "mov", .kind = SearchQuery::Kind::files}},
    });
}

TEST_F(SearchParserTest, SubtreeFilterReadsBackAnyPathWhole)
{
    // Each folder holds something the parser would otherwise read: quotes, spaces, terms like size
    // > 5 GB or in:, a backslash, a tab or non-ASCII letters. subtreeFilter must quote them so
    // that parse returns the path unchanged and sets nothing else.
    const std::vector<std::string> folders = {
        "/home/u/foo",
        "/a b/c",
        "/x/a\"b",
        "/x/\"quoted\"",
        "/x/a\"\"b",
        "/x/end\"",
        "/x/size > 5 GB",
        "/x/modified > 3 days ago",
        "/x/in:y ext:mov *.zip",
        "/x/under:\"z\" tail",
        "/x/back\\slash",
        "/Ünï/Été\tTab",
    };
    for (const auto& folder : folders) {
        SearchQuery expected;
        expected.folderSubtree = folder;
        expected.limit = 500;
        EXPECT_EQ(SearchParser::parse(SearchParser::subtreeFilter(folder), now), expected) << folder;
    }
    // Inside the under: quotes, a quote in the path is written twice.
    EXPECT_EQ(SearchParser::subtreeFilter("/x/a\"b"), "under:\"/x/a\"\"b\"");
}

TEST_F(SearchParserTest, SubtreeFilterBesideOtherTerms)
{
    // under: is case-insensitive, takes a quoted or bare path, and the last one wins. Inside an
    // in: value it is plain text. An unclosed quote runs to the end, and an empty quoted path sets
    // nothing.
    expectAll({
        {.text = "under:\"/a b\" *.zip",
         .expected = {.fileExtension = "zip", .folderSubtree = "/a b", .kind = SearchQuery::Kind::files}},
        {.text = "UNDER:/tmp/x report", .expected = {.nameContains = "report", .folderSubtree = "/tmp/x"}},
        {.text = "under:/a under:/b", .expected = {.folderSubtree = "/b"}},
        {.text = "in:under:/a", .expected = {.folderContains = "under:/a"}},
        {.text = "under:\"/open path", .expected = {.folderSubtree = "/open path"}},
        {.text = "under:", .expected = {.nameContains = "under:"}},
        {.text = "under:\"\"", .expected = {}},
    });
}

} // namespace
