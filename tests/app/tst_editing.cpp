// Typing into the grid, the recompute after every edit, and the painting that normalises cells.

#include "FormDriver.h"

#include <QPushButton>

namespace {

const QString keep = QStringLiteral("keep");

} // namespace

class EditingTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void typedCharacterMovesIntoFirstEmptyCell();
    void typingNextToFullCellsMovesNothing();
    void everyKeystrokeRecomputesWithEditorOpen();
    void deletingACharacterRecomputes();
    void tabMovesFromCellToCell();
    void recomputeReadsCellsAndShowsValues_data();
    void recomputeReadsCellsAndShowsValues();
    void recomputeIsIdempotent();
    void paintingNormalisesCells_data();
    void paintingNormalisesCells();
    void paintingUpdatesTheOpenEditor();
    void closingUpUnderTheEditorRecomputesTheFinishedRow();
    void blankLedTextMovedAwayFromTheEditorIsRecomputed();
    void cellsArePaintedInTheirColours();
    void currentCellIsShownUnselectedWhileGridHasFocus();
    void surrogatePairIsOneCharacter();

private:
    std::unique_ptr<FormDriver> driver;
};

void EditingTest::init() {
    driver = std::make_unique<FormDriver>();
    QVERIFY(driver->showAndActivate());
    driver->control<QPushButton>("clearAllButton")->click();
    driver->settle();
}

void EditingTest::cleanup() {
    driver.reset();
}

void EditingTest::typedCharacterMovesIntoFirstEmptyCell() {
    driver->setRowCells(4, {"a", "b", "c"});
    driver->makeCurrent(10, 4);
    driver->type("x");
    QCOMPARE(driver->rowCells(4), padded({"a", "b", "c", "x"}));
    QCOMPARE(driver->cell(0, 4), QStringLiteral("1"));
    QCOMPARE(driver->populationValue(), QStringLiteral("1.000"));
    QCOMPARE(driver->nucleotideValue(), QStringLiteral("0.000"));
    QVERIFY(driver->openEditor() != nullptr);
}

void EditingTest::typingNextToFullCellsMovesNothing() {
    // Called directly, before any paint closes up the lone blank.
    driver->setRowCells(0, {"a", " ", "\t", "q"});
    driver->window().populationStringGridSetEditText(4, 0, QStringLiteral("q"));
    QCOMPARE(driver->rowCells(0), padded({"a", " ", "\t", "q"}));
}

void EditingTest::everyKeystrokeRecomputesWithEditorOpen() {
    driver->makeCurrent(1, 0);
    driver->typeCells("ab");
    driver->makeCurrent(1, 1);
    driver->type("a");
    QLineEdit* editor = driver->openEditor();
    QVERIFY(editor);
    // a against ab: lengths differ, so no nucleotide value yet.
    QCOMPARE(driver->populationValue(), QStringLiteral("1.500"));
    QCOMPARE(driver->nucleotideValue(), QString());
    driver->press(Qt::Key_Tab);
    driver->type("c");
    QCOMPARE(driver->populationValue(), QStringLiteral("1.667"));
    QCOMPARE(driver->nucleotideValue(), QStringLiteral("0.125"));
    QCOMPARE(driver->openEditor()->text(), QStringLiteral("c"));
}

void EditingTest::deletingACharacterRecomputes() {
    driver->makeCurrent(1, 0);
    driver->typeCells("ab");
    driver->makeCurrent(1, 1);
    driver->typeCells("ab");
    driver->makeCurrent(2, 1);
    driver->press(Qt::Key_F2);
    driver->press(Qt::Key_Backspace);
    QCOMPARE(driver->cell(2, 1), QString());
    QCOMPARE(driver->nucleotideValue(), QString());
    QCOMPARE(driver->populationValue(), QStringLiteral("1.500"));
}

void EditingTest::tabMovesFromCellToCell() {
    driver->makeCurrent(32, 7);
    driver->type("k");
    driver->press(Qt::Key_Tab);
    QCOMPARE(driver->grid()->currentColumn(), 33);
    QCOMPARE(driver->grid()->currentRow(), 7);
    // The editor moves along with the current cell.
    QVERIFY(driver->grid()->isAncestorOf(QApplication::focusWidget()));
    driver->press(Qt::Key_Tab);
    QCOMPARE(driver->grid()->currentColumn(), 1);
    QCOMPARE(driver->grid()->currentRow(), 8);
}

void EditingTest::recomputeReadsCellsAndShowsValues_data() {
    QTest::addColumn<QList<QStringList>>("rows"); // cells from column 1, row by row from row 0
    QTest::addColumn<QStringList>("numbers");     // column 0 of rows 0 to 3
    QTest::addColumn<QString>("population");
    QTest::addColumn<QString>("nucleotide");

    // Pairs that are equal once read prove which cells count and which byte each gives.
    QTest::newRow("gap is skipped") << QList<QStringList>{{"a", "", "b"}, {"a", "b"}}
                                    << QStringList{"1", "2", "", ""} << "1.000"
                                    << "0.000";
    QTest::newRow("lone blank is skipped") << QList<QStringList>{{"a", " ", "b"}, {"a", "b"}}
                                           << QStringList{"1", "2", "", ""} << "1.000"
                                           << "0.000";
    QTest::newRow("tab counts") << QList<QStringList>{{"a", "\t", "b"}, {"x", "y", "z"}}
                                << QStringList{"1", "2", "", ""} << "2.000"
                                << "0.250";
    QTest::newRow("two blanks count")
        << QList<QStringList>{{"a", "  "}, {"a", " "}} << QStringList{"1", "2", "", ""} << "1.500"
        << "";
    QTest::newRow("first character of a longer text")
        << QList<QStringList>{{"ab", "c"}, {"a", "c"}} << QStringList{"1", "2", "", ""} << "1.000"
        << "0.000";
    QTest::newRow("low eight bits above U+00FF")
        << QList<QStringList>{{QStringLiteral("\u0161")}, {QStringLiteral("a")}}
        << QStringList{"1", "2", "", ""} << "1.000"
        << "0.000"; // U+0161 gives 0x61, 'a'
    QTest::newRow("rows without characters are not numbered")
        << QList<QStringList>{{"a"}, {}, {"a"}} << QStringList{"1", "", "2", ""} << "1.000"
        << "0.000";
    QTest::newRow("ab and ac") << QList<QStringList>{{"a", "b"}, {"a", "c"}}
                               << QStringList{"1", "2", "", ""} << "1.667"
                               << "0.125";
    QTest::newRow("one in four differs: tie to even")
        << QList<QStringList>{{"a", "b", "c", "d"}, {"a", "b", "c", "e"}}
        << QStringList{"1", "2", "", ""} << "1.400"
        << "0.062";
    QTest::newRow("three in sixteen: tie to even") << QList<QStringList>{{"a"}, {"a"}, {"a"}, {"b"}}
                                                   << QStringList{"1", "2", "3", "4"} << "2.000"
                                                   << "0.188";
    QTest::newRow("lengths differ")
        << QList<QStringList>{{"a", "b"}, {"a"}} << QStringList{"1", "2", "", ""} << "1.500"
        << "";
    QTest::newRow("only byte 255")
        << QList<QStringList>{{QStringLiteral("\u00ff")}} << QStringList{"1", "", "", ""} << ""
        << "0.000";
    QTest::newRow("empty grid blanks the values")
        << QList<QStringList>{{" "}} << QStringList{"", "", "", ""} << ""
        << "";
}

void EditingTest::recomputeReadsCellsAndShowsValues() {
    QFETCH(QList<QStringList>, rows);
    QFETCH(QStringList, numbers);
    QFETCH(QString, population);
    QFETCH(QString, nucleotide);
    driver->window().populationStringGridSetEditText(0, 0, QString());
    driver->control<QLabel>("populationDiversityDisplayLabel")->setText(keep);
    driver->control<QLabel>("nucleotideDiversityDisplayLabel")->setText(keep);
    for (int row = 0; row < rows.size(); ++row)
        driver->setRowCells(row, rows.at(row));

    driver->window().populationStringGridSetEditText(0, 0, QString());

    QCOMPARE(driver->rowNumbers().mid(0, 4), numbers);
    QCOMPARE(driver->populationValue(), population);
    QCOMPARE(driver->nucleotideValue(), nucleotide);
    for (int row = 0; row < rows.size(); ++row)
        QCOMPARE(driver->rowCells(row), padded(rows.at(row))); // the grid keeps its gaps
}

void EditingTest::recomputeIsIdempotent() {
    driver->setRowCells(2, {"a", "", "", "b", "", "c"});
    driver->window().populationStringGridSetEditText(6, 2, QStringLiteral("c"));
    const QStringList once = driver->rowCells(2);
    QCOMPARE(once, padded({"a", "c", "", "b"}));
    driver->window().populationStringGridSetEditText(6, 2, QStringLiteral("c"));
    QCOMPARE(driver->rowCells(2), once);
}

void EditingTest::paintingNormalisesCells_data() {
    QTest::addColumn<QStringList>("cells"); // row 3, from column 1
    QTest::addColumn<QStringList>("shown");
    // Only a blank-led text reads differently once normalised; only then are values recomputed.
    QTest::addColumn<bool>("recomputed");

    QTest::newRow("two characters are trimmed")
        << QStringList{"", "", "", "", "xy"} << QStringList{"", "", "", "", "x"} << false;
    QTest::newRow("lone blank is closed up")
        << QStringList{"a", "b", " ", "c", "d"} << QStringList{"a", "b", "c", "d"} << false;
    QTest::newRow("neighbouring blanks")
        << QStringList{"a", " ", " ", "b"} << QStringList{"a", "b"} << false;
    QTest::newRow("a row of blanks") << QStringList(33, " ") << QStringList{} << false;
    QTest::newRow("blank in the last column")
        << QStringList(32, "\t") + QStringList{" "} << QStringList(32, "\t") << false;
    QTest::newRow("blank then more is trimmed and closed up")
        << QStringList{"a", " z", "b"} << QStringList{"a", "b"} << true;
    QTest::newRow("tab stays") << QStringList{"\t", "a"} << QStringList{"\t", "a"} << false;
    QTest::newRow("case is kept") << QStringList{"A", "a"} << QStringList{"A", "a"} << false;
}

void EditingTest::paintingNormalisesCells() {
    QFETCH(QStringList, cells);
    QFETCH(QStringList, shown);
    QFETCH(bool, recomputed);
    PaintCounter counter(driver->grid()->viewport());
    driver->setCell(0, 3, QStringLiteral("12"));
    driver->setRowCells(3, cells);
    driver->settle();
    QCOMPARE(driver->rowCells(3), padded(shown));
    // Left alone, the fixed column keeps both digits; a recompute numbers the row afresh.
    QCOMPARE(driver->cell(0, 3), recomputed ? QStringLiteral("1") : QStringLiteral("12"));
    QCOMPARE(driver->populationValue(), recomputed ? QStringLiteral("1.000") : QString());
    QVERIFY(counter.paints > 0);

    // Settled: nothing asks for another paint.
    counter.paints = 0;
    QTest::qWait(100);
    QCOMPARE(counter.paints, 0);
}

void EditingTest::paintingUpdatesTheOpenEditor() {
    driver->makeCurrent(1, 5);
    driver->type("pq");
    driver->settle();
    QCOMPARE(driver->cell(1, 5), QStringLiteral("p"));
    QVERIFY(driver->openEditor());
    QCOMPARE(driver->openEditor()->text(), QStringLiteral("p"));

    // A blank typed before a character reads as a character (p and blank: lengths differ)
    // until painting closes it up; the refreshed editor then recomputes without it.
    driver->makeCurrent(1, 6);
    driver->typeCells("p");
    driver->makeCurrent(2, 6);
    driver->type(" r");
    driver->settle();
    QCOMPARE(driver->rowCells(6), padded({"p"}));
    QCOMPARE(driver->rowNumbers().mid(5, 2), QStringList({"1", "2"}));
    QCOMPARE(driver->nucleotideValue(), QStringLiteral("0.000"));
}

// Painting shifts the rest of the row into the cell under the editor one cell at a time; the
// values must be those of the finished row, not of the row half shifted.
void EditingTest::closingUpUnderTheEditorRecomputesTheFinishedRow() {
    driver->window().clearAllButtonClick();
    driver->setRowCells(0, {"a", "c", "d"});
    driver->setRowCells(1, {"a", "b", "c", "d"});
    driver->makeCurrent(2, 1);
    driver->type(" ");
    driver->settle();
    QCOMPARE(driver->rowCells(1), padded({"a", "c", "d"}));
    QCOMPARE(driver->populationValue(), QStringLiteral("1.000"));
    QCOMPARE(driver->nucleotideValue(), QStringLiteral("0.000"));
}

// Typed into an open editor whose cell moved left: the blank closes up into the cell before,
// which then receives the blank-led text from the editor's cell and is trimmed and closed up
// away from the editor. The values must follow the row that is left on screen.
void EditingTest::blankLedTextMovedAwayFromTheEditorIsRecomputed() {
    driver->setRowCells(0, {"A"});
    driver->makeCurrent(3, 1);
    driver->type(QStringLiteral("A"));
    driver->type(QStringLiteral("  \u03A9\u20AC"));
    driver->settle();
    QCOMPARE(driver->rowCells(1), padded({"A"}));
    QCOMPARE(driver->populationValue(), QStringLiteral("1.000"));
    QCOMPARE(driver->nucleotideValue(), QStringLiteral("0.000"));
}

void EditingTest::cellsArePaintedInTheirColours() {
    QTableWidget* grid = driver->grid();
    driver->setRowCells(0, {"x", "", "y"});
    driver->window().populationStringGridSetEditText(0, 0, QString());
    grid->setCurrentCell(9, 1);
    grid->setRangeSelected(QTableWidgetSelectionRange(9, 1, 10, 4), true);
    driver->setCell(2, 10, QStringLiteral("s"));
    driver->settle();

    const QColor yellow(255, 255, 0);
    const QPalette palette = grid->palette();
    QCOMPARE(driver->cellBackground(1, 0), yellow);
    QCOMPARE(driver->cellBackground(3, 0), yellow);
    QCOMPARE(driver->cellBackground(2, 0), palette.color(QPalette::Base));
    QCOMPARE(driver->cellBackground(0, 0), palette.color(QPalette::Button));
    QCOMPARE(driver->cellBackground(0, 1), palette.color(QPalette::Button));
    QCOMPARE(driver->cellBackground(3, 10), palette.color(QPalette::Active, QPalette::Highlight));
    QCOMPARE(driver->cellBackground(2, 10), yellow); // selected, but holds a character

    // The text starts at the cell's top-left corner, drawn in black.
    const QImage pixels = driver->gridPixels();
    const QRect cell = grid->visualRect(grid->model()->index(0, 1));
    bool blackNearCorner = false;
    for (int y = cell.top(); y < cell.top() + cell.height() / 2; ++y)
        for (int x = cell.left(); x < cell.left() + cell.width() / 2; ++x)
            blackNearCorner = blackNearCorner || pixels.pixelColor(x, y).lightness() < 60;
    QVERIFY(blackNearCorner);
}

// Typed as a user types: A, Tab, C, Return. The cell just typed into must stay legible, and a
// selection grown from it around the other cells must show them all selected.
void EditingTest::currentCellIsShownUnselectedWhileGridHasFocus() {
    QTableWidget* grid = driver->grid();
    const QPalette palette = grid->palette();
    const QColor yellow(255, 255, 0);
    const QColor black(0, 0, 0);
    const QColor highlight = palette.color(QPalette::Active, QPalette::Highlight);
    const QColor highlightedText = palette.color(QPalette::Active, QPalette::HighlightedText);
    QVERIFY2(highlightedText.lightness() > 128, "the palette shows selected text light");

    driver->makeCurrent(1, 5);
    driver->typeCells("A");
    driver->type("C");
    driver->press(Qt::Key_Return);
    driver->settle();
    QCOMPARE(QApplication::focusWidget(), grid);
    QVERIFY(grid->selectionModel()->isSelected(grid->currentIndex()));
    QCOMPARE(driver->cellBackground(2, 5), yellow);
    QVERIFY(driver->cellShowsColour(2, 5, black));
    QVERIFY(!driver->cellShowsColour(2, 5, highlightedText));

    // A and C selected, the C current: it stays dark, the A is shown selected.
    driver->press(Qt::Key_Left);
    driver->press(Qt::Key_Right, Qt::ShiftModifier);
    driver->settle();
    QCOMPARE(grid->selectedItems().size(), 2);
    QCOMPARE(grid->currentColumn(), 2);
    QVERIFY(driver->cellShowsColour(2, 5, black));
    QVERIFY(!driver->cellShowsColour(2, 5, highlightedText));
    QCOMPARE(driver->cellBackground(1, 5), yellow);
    QVERIFY(driver->cellShowsColour(1, 5, highlightedText));
    QVERIFY(!driver->cellShowsColour(1, 5, black));

    // Grown over the empty cells below, the current cell among them: that one shows the base
    // colour, the other the highlight, and both letters the selected text.
    driver->press(Qt::Key_Down, Qt::ShiftModifier);
    driver->settle();
    QCOMPARE(grid->selectedItems().size(), 4);
    QCOMPARE(driver->cellBackground(2, 6), palette.color(QPalette::Base));
    QCOMPARE(driver->cellBackground(1, 6), highlight);
    for (int column : {1, 2}) {
        QCOMPARE(driver->cellBackground(column, 5), yellow);
        QVERIFY(driver->cellShowsColour(column, 5, highlightedText));
        QVERIFY(!driver->cellShowsColour(column, 5, black));
    }

    // With the focus on a button, the current cell is one of the selection like the others.
    driver->press(Qt::Key_Up, Qt::ShiftModifier);
    QTest::mouseClick(driver->control<QPushButton>("Button1"), Qt::LeftButton);
    driver->settle();
    QVERIFY(QApplication::focusWidget() != grid);
    QCOMPARE(grid->currentColumn(), 2);
    QVERIFY(driver->cellShowsColour(2, 5, highlightedText));
    QVERIFY(!driver->cellShowsColour(2, 5, black));
}

void EditingTest::surrogatePairIsOneCharacter() {
    const QString smile = QStringLiteral("\U0001F600");
    driver->makeCurrent(1, 2);
    driver->type(smile);
    driver->settle();
    QCOMPARE(driver->cell(1, 2), smile);

    driver->setCell(2, 2, smile + QStringLiteral("x"));
    driver->settle();
    QCOMPARE(driver->cell(2, 2), smile);
}

PARVEX_TEST_MAIN(EditingTest)
#include "tst_editing.moc"
