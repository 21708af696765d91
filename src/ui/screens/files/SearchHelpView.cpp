/*
 * Builds a static help page listing example search queries for the toolbar's search field. Each
 * example becomes a flat, link-styled button in a two-column grid, with its description beside it.
 * Clicking a button puts that query into the model's search text. The examples come from a list
 * that is built once and shared by every instance.
 */
#include "ui/screens/files/SearchHelpView.h"

#include "app/AppModel.h"
#include "ui/components/TextStyle.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

SearchHelpView::SearchHelpView(AppModel& model, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(12);

    auto* title = new QLabel(QStringLiteral("Search your computer"), this);
    applyTextStyle(title, TextStyle::title2, QFont::DemiBold);
    layout->addWidget(title);
    auto* intro = new QLabel(QStringLiteral("Type in the search field in the toolbar. Searches use the local index from "
                                            "your last scan, so they're instant and never touch the disk."),
                             this);
    intro->setWordWrap(true);
    applyTextColor(intro, textColor(TextEmphasis::secondary));
    layout->addWidget(intro);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(8);
    const QFont mono = monospacedFont(TextStyle::body);
    int row = 0;
    // Rows are numbered in list order, so the grid shows the examples in the same order as
    // examples().
    for (const Example& example : examples()) {
        auto* button = new QPushButton(QString::fromUtf8(example.query), this);
        button->setObjectName(QStringLiteral("example"));
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setFont(mono);
        // The style sheet removes the frame and padding so the button reads as left-aligned text,
        // and the palette colours that text with the accent colour.
        button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0px; text-align: left; }"));
        QPalette palette = button->palette();
        palette.setColor(QPalette::ButtonText, accentColor());
        button->setPalette(palette);
        // The query is copied so the lambda owns its text. The model is captured by reference, so
        // it must outlive this view; the connection ends when the view, its context object, is
        // destroyed.
        const std::string query = example.query;
        connect(button, &QPushButton::clicked, this, [&model, query] { model.setSearchText(query); });
        auto* description = new QLabel(QString::fromUtf8(example.description), this);
        applyTextColor(description, textColor(TextEmphasis::secondary));
        grid->addWidget(button, row, 0, Qt::AlignLeft);
        grid->addWidget(description, row, 1, Qt::AlignLeft);
        ++row;
    }
    // Column 2 holds no widgets; its stretch takes all spare width, so the query and description
    // columns stay at their natural widths.
    grid->setColumnStretch(2, 1);
    layout->addLayout(grid);
    // Extra height goes below the grid, which keeps the rows packed under the intro text.
    layout->addStretch(1);
}

const std::vector<SearchHelpView::Example>& SearchHelpView::examples()
{
    // A function-local static: the list is built on the first call and the same vector is returned
    // by every later call.
    static const std::vector<Example> list = {
        {.query = "*.zip", .description = "All ZIP archives"},
        {.query = "node_modules", .description = "Files and folders named like node_modules"},
        {.query = "size > 1 GB", .description = "Files larger than 1 GB"},
        {.query = "modified > 1 year ago", .description = "Not modified in the last year"},
        {.query = "ext:mp4 size > 500MB", .description = "Large videos"},
        {.query = "in:Downloads *.iso", .description = "Disk images in Downloads"},
        {.query = "kind:folder .git", .description = "Git folders"},
        {.query = "app:Chrome", .description = "Installed applications"},
    };
    return list;
}
