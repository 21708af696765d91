/*
 * Builds the privacy screen: a header with a shield and a statement, a grid of six promise cards
 * made from a fixed table, and a card that shows where the scan cache lives. That card has buttons
 * to reveal the cache and to switch the sidebar to settings. The content is capped in width inside
 * a scroll page, and the cards flow in an AdaptiveGrid given a minimum cell width. The cache row
 * reads the model's database once, during construction; when there is no database it reads "Not
 * created" and offers no reveal button.
 */
#include "ui/screens/preferences/PrivacyView.h"

#include "analysis/HomeAbbreviation.h"
#include "app/AppModel.h"
#include "app/QtText.h"
#include "index/StorageDatabase.h"
#include "scanning/FinderActions.h"
#include "ui/components/CardFrame.h"
#include "ui/components/ElidedLabel.h"
#include "ui/components/ScreenParts.h"
#include "ui/components/SectionCard.h"
#include "ui/components/SymbolIcons.h"
#include "ui/components/TextStyle.h"
#include "ui/components/AdaptiveGrid.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// One entry of the promises table: a symbol name with its tint, plus a heading and body held as
// UTF-8 C strings.
struct Promise {
    const char* symbol;
    QColor tint;
    const char* title;
    const char* text;
};

// One promise: its symbol beside a heading and a wrapping text, on a card at least
// minimumPointHeight high.
QWidget* privacyPoint(const Promise& promise, qreal pixelRatio)
{
    auto* card = new CardFrame;
    card->setObjectName(QStringLiteral("privacyPoint"));
    card->setMinimumHeight(PrivacyView::minimumPointHeight);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(12);
    auto* symbol = new QLabel(card);
    // The symbol's side is the line height of the title2 font, so the icon scales with the text
    // style.
    const int side = QFontMetrics(textStyleFont(TextStyle::title2)).height();
    symbol->setPixmap(SymbolIcons::pixmap(promise.symbol, side, promise.tint, pixelRatio));
    // A fixed width of 30 makes every card's texts start at the same horizontal offset, whatever
    // the symbol's drawn width.
    symbol->setFixedWidth(30);
    symbol->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    row->addWidget(symbol, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* title = new QLabel(QString::fromUtf8(promise.title), card);
    applyTextStyle(title, TextStyle::headline, QFont::DemiBold);
    // A narrow cell wraps the heading rather than cutting it.
    title->setWordWrap(true);
    title->setMinimumHeight(1);
    texts->addWidget(title);
    auto* text = new QLabel(QString::fromUtf8(promise.text), card);
    text->setWordWrap(true);
    // A wrapping label's own minimum is its height at a narrow width, which would make
    // every card that tall; the layout gives it the height its real width needs.
    text->setMinimumHeight(1);
    applyTextStyle(text, TextStyle::callout);
    applyTextColor(text, textColor(TextEmphasis::secondary));
    texts->addWidget(text);
    // The stretch keeps heading and text at the top when the grid makes a card taller than its
    // content.
    texts->addStretch(1);
    row->addLayout(texts, 1);
    return card;
}

} // namespace

// model is used here and in button lambdas that capture it by reference, so the model must outlive
// this view.
PrivacyView::PrivacyView(AppModel& model, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("privacyView"));
    setWindowTitle(QStringLiteral("Privacy"));

    auto* scroll = new QScrollArea(this);
    QVBoxLayout* page = makeScrollPage(scroll);
    auto* content = new QWidget;
    // The page's insets count towards the content's width.
    content->setMaximumWidth(maximumContentWidth - page->contentsMargins().left() - page->contentsMargins().right());
    page->addWidget(content);
    // The stretch after the content keeps it at the top when the page is taller than the content.
    page->addStretch(1);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);
    layout->addWidget(makeScreenTitle(QStringLiteral("Privacy"), content));

    auto* header = new QHBoxLayout;
    header->setSpacing(16);
    auto* shield = new QLabel(content);
    shield->setPixmap(SymbolIcons::pixmap("lock.shield.fill", 42, NamedColor::green, devicePixelRatioF()));
    header->addWidget(shield, 0, Qt::AlignVCenter);
    auto* headings = new QVBoxLayout;
    headings->setSpacing(4);
    auto* title = new QLabel(QStringLiteral("Your data stays on this computer"), content);
    applyTextStyle(title, TextStyle::title, QFont::Bold);
    title->setWordWrap(true);
    headings->addWidget(title);
    auto* subtitle = new QLabel(QStringLiteral("Kestrelmoor works completely offline. No one — not even Quillfeather, "
                                               "the developer — can see, collect or share your files or your file "
                                               "information."),
                                content);
    subtitle->setWordWrap(true);
    applyTextStyle(subtitle, TextStyle::body);
    applyTextColor(subtitle, textColor(TextEmphasis::secondary));
    headings->addWidget(subtitle);
    header->addLayout(headings, 1);
    layout->addLayout(header);

    // The table lives on the stack; privacyPoint turns each entry into new labels and a pixmap, so
    // the table doesn't need to outlive the loop.
    const Promise promises[] = {
        {.symbol = "wifi.slash",
         .tint = NamedColor::blue,
         .title = "Works offline",
         .text =
             "Scanning, analysis, search, cleanup and CPU/RAM monitoring run entirely on your computer and never use the "
             "internet."},
        {.symbol = "eye.slash",
         .tint = NamedColor::purple,
         .title = "Nothing is uploaded",
         .text = "File names, folders, paths, sizes, file contents, app lists and system information are never sent "
                 "anywhere."},
        {.symbol = "person.crop.circle.badge.xmark",
         .tint = NamedColor::orange,
         .title = "No account, no tracking",
         .text = "No sign-up, no analytics, no ads, no crash reporters and no third-party SDKs."},
        {.symbol = "internaldrive",
         .tint = NamedColor::teal,
         .title = "Stored only on your computer",
         .text =
             "Scan results are kept in a local cache in your user data folder. You can delete it any time in Settings."},
        {.symbol = "doc.text.magnifyingglass",
         .tint = NamedColor::green,
         .title = "Read-only scanning",
         .text = "Kestrelmoor reads sizes and dates only. It never opens your documents (except to compare possible "
                 "duplicates, on your request) and never changes files during a scan."},
        {.symbol = "trash.slash",
         .tint = NamedColor::red,
         .title = "You stay in control",
         .text =
             "Nothing is ever deleted automatically. Every removal asks you first and goes to the Trash, so you can undo "
             "it."},
    };
    // Each card becomes one cell of points_, which is given minimumPointWidth; cells are added in
    // table order.
    points_ = new AdaptiveGrid(minimumPointWidth, 10, 12, Qt::Alignment(), content);
    for (const Promise& promise : promises)
        points_->addCell(privacyPoint(promise, devicePixelRatioF()));
    layout->addWidget(points_);

    auto* whereContent = new QWidget;
    auto* whereLayout = new QVBoxLayout(whereContent);
    whereLayout->setContentsMargins(0, 0, 0, 0);
    auto* cacheRow = new QHBoxLayout;
    cacheRow->addWidget(new QLabel(QStringLiteral("Scan cache"), whereContent));
    cacheRow->addStretch(1);
    // Its text comes from cacheLocation: the home-abbreviated database path, or "Not created".
    auto* location = ElidedLabel::forPath(cacheLocation(model), whereContent);
    location->setObjectName(QStringLiteral("cacheLocation"));
    applyTextColor(location, textColor(TextEmphasis::secondary));
    cacheRow->addWidget(location);
    whereLayout->addLayout(cacheRow);
    auto* buttons = new QHBoxLayout;
    // The path is copied into the lambda, so the button reveals the path read now. A database
    // created after construction gets no button until the screen is built again.
    if (const auto& database = model.database()) {
        auto* show = new QPushButton(QStringLiteral("Show Cache in File Manager"), whereContent);
        show->setObjectName(QStringLiteral("showCache"));
        const std::string path = database->path();
        connect(show, &QPushButton::clicked, this, [&model, path] { FinderActions::reveal({path}, model.desktop()); });
        buttons->addWidget(show);
    }
    auto* deleteData = new QPushButton(QStringLiteral("Delete Scan Data…"), whereContent);
    deleteData->setObjectName(QStringLiteral("deleteScanData"));
    // Nothing is deleted here; the button only switches the model's selection to the settings
    // screen.
    connect(deleteData, &QPushButton::clicked, this, [&model] { model.setSelection(SidebarItem::settings); });
    buttons->addWidget(deleteData);
    buttons->addStretch(1);
    whereLayout->addLayout(buttons);
    layout->addWidget(new SectionCard(QStringLiteral("Where your data is"), QStringLiteral("folder"), whereContent));
    layout->addStretch(1);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
}

// Gives the home-abbreviated database path, or "Not created" when the model has no database.
QString PrivacyView::cacheLocation(const AppModel& model)
{
    const auto& database = model.database();
    return database ? qstr(abbreviatingHome(database->path())) : QStringLiteral("Not created");
}
