// The window as it opens: frame, controls, focus order, the instruction text with its values,
// About, and the text of the values.

#include "FontFallback.h"
#include "FormDriver.h"
#include "ValueText.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSet>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <locale>
#include <set>
#include <string>
#include <vector>

namespace {

using Bytes = std::string;

// The instruction text rows as the user sees them: blanks become tab cells.
Bytes rowBytes(const FormDriver& driver, int row) {
    // Only the low byte of a cell's first character is kept, and an empty or blank cell adds
    // nothing. An empty row therefore gives an empty string, while a row of 33 filled cells gives
    // 33 bytes, tabs included.
    Bytes bytes;
    for (const QString& text : driver.rowCells(row))
        if (!text.isEmpty() && text != QLatin1String(" "))
            bytes.push_back(static_cast<char>(text.at(0).unicode() & 0xFF));
    return bytes;
}

// Collects the distinct non-empty substrings, the whole string among them. For "aab" the nested
// loops visit six ranges, but "a" occurs twice, so the set ends with five: a, aa, aab, ab, b.
std::set<Bytes> substringsOf(const Bytes& individual) {
    std::set<Bytes> substrings;
    for (std::size_t begin = 0; begin < individual.size(); ++begin)
        for (std::size_t end = begin + 1; end <= individual.size(); ++end)
            substrings.insert(individual.substr(begin, end - begin));
    return substrings;
}

// Both values by brute force, independently of the library: every substring in a set, every
// pair compared position by position.
struct ExpectedValues {
    QString population;
    QString nucleotide;
};

// The expected values are compared as text, so they are rounded here to the number of decimals the
// window shows.
QString threeDecimals(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return QString::fromLatin1(text);
}

// The population must not be empty and its individuals must share one length: front() supplies the
// divisor, and the position loop indexes both members of a pair by the first one's size. For "aa"
// and "ab" the own sets hold 2 and 3 substrings and the joint set 4, which gives 2 * 4 / 5 =
// 1.600; one differing position gives 1 / (2 * 2 * 2) = 0.125.
ExpectedValues bruteForceValues(const std::vector<Bytes>& population) {
    std::set<Bytes> all;
    double sumOfOwn = 0;
    for (const Bytes& individual : population) {
        const std::set<Bytes> own = substringsOf(individual);
        // A substring shared by several individuals counts once for each of them here, but only
        // once in the joint set. That gap is what the first value measures.
        sumOfOwn += static_cast<double>(own.size());
        all.insert(own.begin(), own.end());
    }
    const double n = static_cast<double>(population.size());
    double differences = 0;
    // Starting j after i takes each unordered pair once and leaves out an individual paired with
    // itself.
    for (std::size_t i = 0; i < population.size(); ++i)
        for (std::size_t j = i + 1; j < population.size(); ++j)
            for (std::size_t k = 0; k < population[i].size(); ++k)
                differences += population[i][k] != population[j][k] ? 1 : 0;
    const double length = static_cast<double>(population.front().size());
    // With identical, non-empty individuals the joint set equals each own set, so the first value
    // is 1.000 and the second 0.000.
    return {threeDecimals(n * static_cast<double>(all.size()) / sumOfOwn),
            threeDecimals(differences / (length * n * n))};
}

// The defaulted comparison covers each member, so two snapshots differ even when only the current
// cell has moved. A field added here takes part in the comparison without further code.
struct GridSnapshot {
    std::vector<QStringList> rows;
    QStringList numbers;
    QString population;
    QString nucleotide;
    int currentColumn;
    int currentRow;
    bool operator==(const GridSnapshot&) const = default;
};

GridSnapshot snapshot(const FormDriver& driver) {
    // The initialisers follow the order in which the members are declared, with the rows left
    // empty for the loop below. Reordering the struct's members means reordering these too.
    GridSnapshot shot{{},
                      driver.rowNumbers(),
                      driver.populationValue(),
                      driver.nucleotideValue(),
                      driver.grid()->currentColumn(),
                      driver.grid()->currentRow()};
    for (int row = 0; row < driver.grid()->rowCount(); ++row)
        shot.rows.push_back(driver.rowCells(row));
    return shot;
}

// A cell's rectangle on screen, inside its grid lines.
QRect visibleCell(const QTableWidget* grid, int column, int row) {
    return grid->visualRect(grid->model()->index(row, column));
}

// Grid rows counted from 0. They leave 26 - 8 = 18 rows with text, the population size the startup
// test expects.
const std::set<int> emptyRows = {1, 9, 10, 14, 16, 19, 20, 21};

// Formats with a comma as decimal point, as many European locales do.
struct CommaDecimalPoint : std::numpunct<char> {
    // Reaches only C++ streams and other code that asks a std::locale for its punctuation. The C
    // library and QLocale have settings of their own, which the test using this facet changes
    // separately.
    char do_decimal_point() const override { return ','; }
};

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name. Tests that need a window build their own FormDriver, so edits made in one
// don't reach the next. Because the class is declared in a .cpp file, its moc output has to be
// included at the end.
class WindowTest : public QObject {
    Q_OBJECT

private slots:
    void frameIsFixedAndCentred();
    void controlsHaveTheirCaptionsAndColours();
    void windowShowsTheProgramIcon();
    void smallIconsAreDrawnOnWholePixels_data();
    void smallIconsAreDrawnOnWholePixels();
    void missingFontFamiliesFallBack();
    void gridFallbackSkipsFamiliesWithUnequalAdvances();
    void focusStartsOnClearAllAndFollowsTabOrder();
    void gridShowsEveryCellWithoutScrolling();
    void fixedColumnWidensOnlyWhenAsWideAsColumnOne_data();
    void fixedColumnWidensOnlyWhenAsWideAsColumnOne();
    void contextMenuListsCommandsWithShortcuts();
    void startupShowsInstructionTextAndItsValues();
    void instructionTextTurnsBlanksIntoTabCells_data();
    void instructionTextTurnsBlanksIntoTabCells();
    void aboutRestoresStartupStateAndWidensOnce();
    void valueTextHasThreeDecimalsTiesToEven_data();
    void valueTextHasThreeDecimalsTiesToEven();
    void valuesUseDecimalPointUnderCommaLocale();
};

void WindowTest::frameIsFixedAndCentred() {
    FormDriver driver;
    TparvexForm& form = driver.window();
    QCOMPARE(form.windowTitle(), QStringLiteral("Parvex - Morlund - Kestova "));
    QCOMPARE(form.size(), QSize(665, 572));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    QCOMPARE(form.minimumSize(), form.maximumSize());
    const Qt::WindowFlags flags = form.windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    // The window has to be on screen before its position is checked, since only then can the frame
    // geometry include the window system's frame.
    QVERIFY(driver.showAndActivate());
    const QPoint screenCentre = form.screen()->availableGeometry().center();
    // Within the frame's margins, which the window system adds.
    QVERIFY((form.frameGeometry().center() - screenCentre).manhattanLength() <= 8);
}

void WindowTest::controlsHaveTheirCaptionsAndColours() {
    FormDriver driver;
    QVERIFY(driver.showAndActivate());
    const QImage window = driver.window().grab().toImage();
    // A point inside a button, clear of its caption and border.
    auto buttonColour = [&](const char* name) {
        const auto* button = driver.control<QPushButton>(name);
        // The button's geometry is used directly as a position in the grabbed image. This relies
        // on the buttons being placed directly in the window and on one image pixel per widget
        // pixel.
        return window.pixelColor(button->geometry().topLeft() + QPoint(5, 5));
    };
    QCOMPARE(buttonColour("clearAllButton"), QColor(255, 0, 0));
    QCOMPARE(buttonColour("aboutButton"), QColor(255, 0, 0));
    QCOMPARE(buttonColour("clearRowButton"), QColor(255, 132, 132));

    // Controls are looked up by object name, not by caption, so Button1 and Button2 have to keep
    // these names although they read Copy Row and Paste Row. Other tests click them by the same
    // names.
    const std::vector<std::pair<const char*, const char*>> captions = {
        {"clearAllButton", "Clear All"},
        {"clearRowButton", "Clear Row"},
        {"Button1", "Copy Row"},
        {"Button2", "Paste Row"},
        {"aboutButton", "About"}};
    for (const auto& [name, caption] : captions)
        QCOMPARE(driver.control<QPushButton>(name)->text(), QString::fromLatin1(caption));
    for (const char* name :
         {"populationDiversityLabel", "nucleotideDiversityLabel", "populationDiversityDisplayLabel",
          "nucleotideDiversityDisplayLabel"}) {
        const QLabel* label = driver.control<QLabel>(name);
        QCOMPARE(label->font().pixelSize(), 16);
        QVERIFY(label->font().bold());
        QCOMPARE(label->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        QCOMPARE(label->focusPolicy(), Qt::NoFocus);
    }
    QCOMPARE(driver.label("populationDiversityLabel"), QStringLiteral("Population diversity ="));
    QCOMPARE(driver.label("nucleotideDiversityLabel"), QStringLiteral("Nucleotide diversity ="));
}

void WindowTest::windowShowsTheProgramIcon() {
    FormDriver driver;
    const QIcon icon = driver.window().windowIcon();
    QVERIFY(!icon.isNull());
    // Sharp in a title bar and in a task switcher alike, not scaled from one size.
    const QList<QSize> sizes = icon.availableSizes();
    QVERIFY(sizes.contains(QSize(16, 16)));
    QVERIFY(sizes.contains(QSize(256, 256)));
    // Its red frame, as the installed SVG draws it.
    QCOMPARE(icon.pixmap(QSize(64, 64)).toImage().pixelColor(32, 4), QColor(0xd3, 0x2f, 0x2f));
    // Wayland desktops show the icon and name of the desktop entry the program names.
    QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("parvex"));
}

void WindowTest::smallIconsAreDrawnOnWholePixels_data() {
    QTest::addColumn<int>("size");
    QTest::newRow("16 px") << 16;
    QTest::newRow("24 px") << 24;
}

// Shrunk from the large drawing, lines a pixel wide would fall between pixels and blur into
// blends of their neighbours; drawn for the size, every pixel is one of the drawing's colours.
void WindowTest::smallIconsAreDrawnOnWholePixels() {
    QFETCH(int, size);
    FormDriver driver;
    const QImage icon = driver.window().windowIcon().pixmap(QSize(size, size)).toImage();
    // Confirms that the pixmap came back at the requested size, since the loops below take their
    // bounds from that size and not from the image.
    QCOMPARE(icon.size(), QSize(size, size));
    QSet<QRgb> colours;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const QColor pixel = icon.pixelColor(x, y);
            QVERIFY2(pixel.alpha() == 0 || pixel.alpha() == 255,
                     qPrintable(QStringLiteral("pixel %1,%2 is partly transparent").arg(x).arg(y)));
            // Fully transparent pixels are left out because the colour stored beneath them is not
            // visible and could otherwise add to the count.
            if (pixel.alpha() == 255)
                colours.insert(pixel.rgb());
        }
    }
    // Frame, grid lines, fixed column, yellow and white cells.
    QCOMPARE(colours.size(), 5);
}

void WindowTest::missingFontFamiliesFallBack() {
    FormDriver driver;
    QVERIFY(driver.showAndActivate());
    // The grid's characters line up in columns, in the grid's font and as its cells paint it.
    QFont gridFont = driver.grid()->font();
    QCOMPARE(QFontInfo(gridFont).pixelSize(), 11);
    // Size 0 stands for leaving the font as the grid has it, at 11 pixels. Size 10 replaces that
    // pixel size by a point size on the local copy, so the widget's own font is untouched.
    for (int pointSize : {0, 10}) {
        if (pointSize > 0)
            gridFont.setPointSize(pointSize);
        const QFontMetricsF metrics(gridFont);
        // Eight narrow letters are the yardstick for eight wide ones and eight digits. In a
        // proportional font the runs would differ by far more than the 0.1 pixel allowed for
        // fractional widths.
        const qreal narrow = metrics.horizontalAdvance(QStringLiteral("iiiiiiii"));
        for (const QString& run : {QStringLiteral("WWWWWWWW"), QStringLiteral("00000000")})
            QVERIFY2(std::abs(metrics.horizontalAdvance(run) - narrow) < 0.1,
                     qPrintable(QFontInfo(gridFont).family() + ": " + run));
    }

    // Captions and buttons are in the system's sans family, and show their whole text.
    const QString sans = QFontInfo(QFontDatabase::systemFont(QFontDatabase::GeneralFont)).family();
    for (const char* name : {"populationDiversityLabel", "nucleotideDiversityLabel"}) {
        const QLabel* caption = driver.control<QLabel>(name);
        QCOMPARE(QFontInfo(caption->font()).family(), sans);
        const int textEnd =
            caption->x() + caption->fontMetrics().horizontalAdvance(caption->text());
        // Ends inside the caption's label, before the value beside it.
        QVERIFY2(textEnd < driver.control<QLabel>("populationDiversityDisplayLabel")->x(), name);
    }
    for (const QPushButton* button : driver.window().findChildren<QPushButton*>()) {
        QCOMPARE(QFontInfo(button->font()).family(), sans);
        QCOMPARE(QFontInfo(button->font()).pixelSize(), 13);
        QVERIFY(QFontInfo(button->font()).bold());
        // Inside the two-pixel border that shows the focus.
        QVERIFY2(button->fontMetrics().horizontalAdvance(button->text()) <= button->width() - 4,
                 qPrintable(button->text()));
    }
}

// A preferred family whose glyphs differ in width, or that is missing, is passed over.
void WindowTest::gridFallbackSkipsFamiliesWithUnequalAdvances() {
    FormDriver driver;
    const QFont gridFont = driver.grid()->font();
    const QString mono = QFontInfo(gridFont).family();
    const QString sans = QFontInfo(QFontDatabase::systemFont(QFontDatabase::GeneralFont)).family();
    // The test needs a system family that really is proportional. If its glyphs were equally wide,
    // passing it over below would prove nothing.
    QVERIFY(!hasEqualAdvances(QFont(sans)));
    // The candidates are tried in order: the first is not installed, the second has unequal
    // widths, so the third must be the answer.
    QCOMPARE(firstEqualAdvanceFamily({QStringLiteral("No Such Family"), sans, mono}, gridFont),
             mono);
    // Neither preference is usable, one for its widths and one because it is missing, so both must
    // lead to some other family with equal advances. The name found isn't fixed, as it depends on
    // the installed fonts.
    for (const QString& preferred : {sans, QStringLiteral("No Such Family")}) {
        QFont fallback(gridFont);
        fallback.setFamilies({monospacedFamily(preferred, gridFont)});
        QVERIFY2(hasEqualAdvances(fallback), qPrintable(QFontInfo(fallback).family()));
        QVERIFY(QFontInfo(fallback).family() != sans);
    }
    // A preferred family that already has equal advances is kept, not replaced by another.
    QCOMPARE(monospacedFamily(mono, gridFont), mono);
}

void WindowTest::focusStartsOnClearAllAndFollowsTabOrder() {
    FormDriver driver;
    QVERIFY(driver.showAndActivate());
    const QStringList expected = {"clearAllButton", "clearRowButton", "Button1", "Button2",
                                  "populationStringGrid"};
    for (const QString& name : expected) {
        // Retries for a while because focus can arrive after the event that caused it. The name is
        // compared before Tab is pressed, so the first pass checks the control that has focus at
        // startup.
        QTRY_COMPARE(QApplication::focusWidget()->objectName(), name);
        driver.press(Qt::Key_Tab);
    }
    // Inside the grid Tab moves from cell to cell; About follows the grid in the focus chain.
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("populationStringGrid"));
    // The loop's last Tab was pressed inside the grid. From the startup cell, column 33 of row 19,
    // it wraps to column 1 of row 20.
    QCOMPARE(driver.grid()->currentColumn(), 1);
    QCOMPARE(driver.grid()->currentRow(), 20);
    // The walk skips widgets that take no focus and the grid's own children, such as its viewport
    // and headers. The focus chain is a ring, so the loop ends at the first other widget that
    // accepts focus.
    QWidget* next = driver.grid()->nextInFocusChain();
    while (next->focusPolicy() == Qt::NoFocus || driver.grid()->isAncestorOf(next))
        next = next->nextInFocusChain();
    QCOMPARE(next->objectName(), QStringLiteral("aboutButton"));
}

void WindowTest::gridShowsEveryCellWithoutScrolling() {
    FormDriver driver;
    QVERIFY(driver.showAndActivate());
    QTableWidget* grid = driver.grid();
    QCOMPARE(grid->geometry(), QRect(4, 4, 655, 498));
    QCOMPARE(grid->columnCount(), 34);
    QCOMPARE(grid->rowCount(), 26);
    // Every cell as the user sees it, inside its grid lines.
    for (int row = 0; row < grid->rowCount(); ++row) {
        for (int column = 0; column < grid->columnCount(); ++column) {
            // These sizes leave out the grid lines. With lines one pixel wide the columns take 24
            // + 33 * 19 = 651 of the grid's 655 pixels and the rows 26 * 19 = 494 of its 498,
            // which is where the limit of 4 below comes from.
            const QSize expected(column == 0 ? 23 : 18, 18);
            QVERIFY2(visibleCell(grid, column, row).size() == expected,
                     qPrintable(QStringLiteral("cell %1,%2").arg(column).arg(row)));
        }
    }
    QVERIFY(!grid->horizontalScrollBar()->isVisible());
    QVERIFY(!grid->verticalScrollBar()->isVisible());
    // The cells fill the grid: what is left past the last cell's grid lines is a thin band.
    const QRect lastCell = visibleCell(grid, 33, 25);
    QVERIFY(grid->viewport()->rect().contains(lastCell));
    // The added point steps from the cell's corner onto its grid line. Mapping from the viewport
    // to the grid takes in the grid's border, so the result can be compared with the grid's full
    // width and height.
    const QPoint lastLine = grid->viewport()->mapTo(grid, lastCell.bottomRight() + QPoint(1, 1));
    QVERIFY2(grid->width() - 1 - lastLine.x() <= 4, qPrintable(QString::number(lastLine.x())));
    QVERIFY2(grid->height() - 1 - lastLine.y() <= 4, qPrintable(QString::number(lastLine.y())));
    QCOMPARE(grid->horizontalHeader()->sectionResizeMode(1), QHeaderView::Fixed);
    QCOMPARE(grid->verticalHeader()->sectionResizeMode(1), QHeaderView::Fixed);
    QVERIFY(!grid->horizontalHeader()->sectionsMovable());
    QVERIFY(!(grid->item(3, 0)->flags() & Qt::ItemIsEditable));
}

// The fixed column is widened when, as the user sees them, it is as wide as column 1.
void WindowTest::fixedColumnWidensOnlyWhenAsWideAsColumnOne_data() {
    QTest::addColumn<int>("startWidth"); // of column 0, inside its grid lines
    QTest::addColumn<int>("widened");
    // Only an exact match with column 1 triggers the widening. At 18 the column grows to 23, while
    // 17 and 23 stay as they are, so running the step again doesn't widen it twice.
    QTest::newRow("as wide as column 1") << 18 << 23;
    QTest::newRow("narrower") << 17 << 17;
    QTest::newRow("already widened") << 23 << 23;
}

void WindowTest::fixedColumnWidensOnlyWhenAsWideAsColumnOne() {
    QFETCH(int, startWidth);
    QFETCH(int, widened);
    FormDriver driver;
    QVERIFY(driver.showAndActivate());
    QTableWidget* grid = driver.grid();
    // columnWidth() includes the grid line and the visible cell does not, so the difference is the
    // line's width. It is added back when the start width is set: 18 visible pixels need a section
    // of 19 if the line is 1.
    const int gridLine = grid->columnWidth(1) - visibleCell(grid, 1, 0).width();
    grid->setColumnWidth(0, startWidth + gridLine);
    QCOMPARE(visibleCell(grid, 0, 0).width(), startWidth);
    // Called again on a window that is already shown, so it meets the width set above and not the
    // one from construction.
    driver.window().FormCreate();
    QCOMPARE(visibleCell(grid, 0, 0).width(), widened);
    QCOMPARE(visibleCell(grid, 1, 0).width(), 18);
}

void WindowTest::contextMenuListsCommandsWithShortcuts() {
    FormDriver driver;
    const auto* menu = driver.control<QMenu>("parvexPopupMenu");
    QVERIFY(menu);
    QStringList items;
    // Each action becomes one string of object name, caption and shortcut, with " hidden" added if
    // the menu would not show the shortcut. Comparing the lists then checks the order of the items
    // as well.
    for (const QAction* action : menu->actions())
        items.append(action->objectName() + ' ' + action->text() + ' ' +
                     action->shortcut().toString() +
                     (action->isShortcutVisibleInContextMenu() ? "" : " hidden"));
    QCOMPARE(items, QStringList({"popupMenuCopyRowItem Copy Row Ctrl+C",
                                 "popupMenuPasteRowItem Paste Row Ctrl+V",
                                 "popupMenuClearRowItem Clear Row Ctrl+D",
                                 "popupMenuClearAllItem Clear All Ctrl+A"}));
}

void WindowTest::startupShowsInstructionTextAndItsValues() {
    FormDriver driver;
    std::vector<Bytes> population;
    QStringList numbers;
    for (int row = 0; row < 26; ++row) {
        const Bytes bytes = rowBytes(driver, row);
        if (emptyRows.contains(row)) {
            QVERIFY2(bytes.empty(), qPrintable(QString::number(row)));
            numbers.append(QString());
            continue;
        }
        // Blanks are dropped by rowBytes, so a row with a cell left blank instead of holding a tab
        // would come out shorter than 33 and fail here.
        QCOMPARE(bytes.size(), std::size_t{33});
        population.push_back(bytes);
        // Numbers count only the rows with text. Row 0 gets 1, row 1 is empty and gets none, and
        // row 2 gets 2.
        numbers.append(QString::number(population.size()));
    }
    QCOMPARE(population.size(), std::size_t{18});
    QCOMPARE(driver.rowNumbers(), numbers);
    const ExpectedValues expected = bruteForceValues(population);
    QCOMPARE(driver.populationValue(), expected.population);
    QCOMPARE(driver.nucleotideValue(), expected.nucleotide);
    QCOMPARE(driver.grid()->currentColumn(), 33);
    QCOMPARE(driver.grid()->currentRow(), 19);
}

void WindowTest::instructionTextTurnsBlanksIntoTabCells_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("expected"); // one character per column 1 to 33, '_' for a tab
    QTest::newRow("row 2") << 2 << QStringLiteral("___Evaluates_the_substring_______");
    QTest::newRow("row 13") << 13 << QStringLiteral("copy,_paste,_and_clear_operations");
    QTest::newRow("row 22") << 22 << QStringLiteral("________Morlund_-_Kestova________");
}

void WindowTest::instructionTextTurnsBlanksIntoTabCells() {
    QFETCH(int, row);
    QFETCH(QString, expected);
    FormDriver driver;
    QString shown;
    for (const QString& text : driver.rowCells(row)) {
        // Exactly one character per cell keeps the string aligned with the columns; an empty cell
        // would otherwise shift the rest to the left unnoticed.
        QCOMPARE(text.size(), 1);
        shown += text == QLatin1String("\t") ? QStringLiteral("_") : text;
    }
    QCOMPARE(shown, expected);
}

void WindowTest::aboutRestoresStartupStateAndWidensOnce() {
    FormDriver driver;
    QVERIFY(driver.showAndActivate());
    const GridSnapshot startup = snapshot(driver);

    // Arguments are column, then row. The typing changes row 2 before it is copied, so the copy
    // can be told from the startup text when it is pasted at the end.
    driver.makeCurrent(5, 2);
    driver.typeCells("zz");
    driver.settle();
    driver.control<QPushButton>("Button1")->click(); // copies row 2 as it is now
    driver.makeCurrent(1, 20);
    driver.control<QPushButton>("Button2")->click();
    // Guards the test itself: unless the state differs before About is pressed, finding the
    // startup state afterwards would mean nothing.
    QVERIFY(!(snapshot(driver) == startup));

    // The second press starts with the fixed column already at 23, which shows that the widening
    // isn't applied again.
    for (int press = 0; press < 2; ++press) {
        driver.control<QPushButton>("aboutButton")->click();
        driver.settle();
        QVERIFY(snapshot(driver) == startup);
        QCOMPARE(visibleCell(driver.grid(), 0, 0).width(), 23);
    }
    // The row buffer outlives About: pasting still gives the row copied before.
    driver.makeCurrent(1, 20);
    driver.control<QPushButton>("Button2")->click();
    QCOMPARE(driver.cell(5, 20), QStringLiteral("z"));
}

void WindowTest::valueTextHasThreeDecimalsTiesToEven_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    // 0.0625 and 0.1875 are sums of powers of two and so exact in a double, which makes them true
    // ties: 62.5 thousandths go down to the even 62, and 187.5 go up to the even 188.
    QTest::newRow("tie down to even") << 0.0625 << "0.062";
    QTest::newRow("tie up to even") << 0.1875 << "0.188";
    QTest::newRow("one and a half") << 1.5 << "1.500";
    QTest::newRow("zero") << 0.0 << "0.000";
    QTest::newRow("two thirds") << 2.0 / 3.0 << "0.667";
    QTest::newRow("whole number") << 26.0 << "26.000";
    // Values that are not finite give an empty text, not "nan" or "inf".
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << "";
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << "";
}

void WindowTest::valueTextHasThreeDecimalsTiesToEven() {
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(valueText(value), text);
}

void WindowTest::valuesUseDecimalPointUnderCommaLocale() {
    // The standard C++ locale, the C locale and Qt's default locale are three separate settings,
    // and each is switched before the window is built. The new locale object owns the facet and
    // deletes it when it is no longer used.
    const std::locale previousGlobal =
        std::locale::global(std::locale(std::locale::classic(), new CommaDecimalPoint));
    std::setlocale(LC_ALL, "de_DE.UTF-8"); // may not be installed; the facet above always is
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));

    FormDriver driver;
    QVERIFY(driver.showAndActivate());
    driver.control<QPushButton>("clearAllButton")->click();
    driver.makeCurrent(1, 0);
    driver.typeCells("ab");
    driver.makeCurrent(1, 1);
    driver.typeCells("ac");
    // The texts are kept so that the locales can be put back before comparing, because a failing
    // QCOMPARE returns from the test at once.
    const QString population = driver.populationValue();
    const QString nucleotide = driver.nucleotideValue();

    QLocale::setDefault(QLocale::c());
    std::setlocale(LC_ALL, "C");
    std::locale::global(previousGlobal);
    // "ab" and "ac" have 3 distinct substrings each and 5 together, so the value is 2 * 5 / 6 =
    // 1.667. They differ in one position of two, which gives 1 / (2 * 2 * 2) = 0.125.
    QCOMPARE(population, QStringLiteral("1.667"));
    QCOMPARE(nucleotide, QStringLiteral("0.125"));
}

PARVEX_TEST_MAIN(WindowTest)
#include "tst_window.moc"
