// Copy Row, Paste Row, Clear Row and Clear All from their buttons, menu items and shortcuts,
// the grid's context menu, and errors raised by a handler.

#include "FormDriver.h"

#include <QClipboard>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace {

// A popup menu is a window of its own, so it is looked for among the top-level widgets. Menus that
// exist but are hidden are passed over, and null means none is open yet, which lets a caller poll.
QMenu* visiblePopup() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* menu = qobject_cast<QMenu*>(widget); menu != nullptr && menu->isVisible())
            return menu;
    return nullptr;
}

} // namespace

// Each test function, and each row of its _data function, runs on a new, emptied form. Grid column
// 0 holds the row number and columns 1 to 33 the characters; the 26 rows count from 0.
class CommandsTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void copyThenPaste_data();
    void copyThenPaste();
    void everyRouteRunsItsCommand_data();
    void everyRouteRunsItsCommand();
    void shortcutsWorkWhileEditingAndLeaveClipboardAlone();
    void clearRowRenumbersAndBlanksValuesOfEmptyGrid();
    void emptyingThePopulationBlanksValues_data();
    void emptyingThePopulationBlanksValues();
    void clearAllBlanksValuesAndKeepsCopiedRow();
    void clearAllFromAnOpenEditorLeavesNoRowNumber();
    void rightClickOpensGridMenu_data();
    void rightClickOpensGridMenu();
    void errorInHandlerIsShownAndWindowKeepsRunning();
    void quitKeysCloseTheWindow_data();
    void quitKeysCloseTheWindow();

private:
    // A real click on the button with this object name, so its enabled state and its effect on the
    // focus take part in the test.
    void click(const char* button) {
        QTest::mouseClick(driver->control<QPushButton>(button), Qt::LeftButton);
    }
    std::unique_ptr<FormDriver> driver;
};

void CommandsTest::init() {
    // The form must be the active window before keys are sent to it. Clear All then makes the
    // tests independent of what a new form shows; if the window does not become active, QVERIFY
    // leaves init() and the test is not run.
    driver = std::make_unique<FormDriver>();
    QVERIFY(driver->showAndActivate());
    click("clearAllButton");
}

void CommandsTest::cleanup() {
    // Also runs after a failed test. Without it, the assignment in init() would build the new form
    // while the old one still exists.
    driver.reset();
}

void CommandsTest::copyThenPaste_data() {
    QTest::addColumn<QStringList>("source");   // row 0, copied when not empty
    QTest::addColumn<QStringList>("target");   // row 1 before the paste ("same" pastes into row 0)
    QTest::addColumn<QStringList>("expected"); // the pasted-into row afterwards

    const QStringList same = {"same"};
    QTest::newRow("gaps are closed up")
        << QStringList{"A", "B", "", "C", "D"} << QStringList{} << QStringList{"A", "B", "C", "D"};
    // A paste starts at the first empty cell, here column 4, even when the row is its own source.
    QTest::newRow("into the same row")
        << QStringList{"A", "B", "C"} << same << QStringList{"A", "B", "C", "A", "B", "C"};
    // 30 filled cells leave 33 - 30 = 3, so A, B and C land and D and E are dropped.
    QTest::newRow("only what fits") << QStringList{"A", "B", "C", "D", "E"} << QStringList(30, "x")
                                    << QStringList(30, "x") + QStringList{"A", "B", "C"};
    QTest::newRow("full row is kept")
        << QStringList{"A"} << QStringList(33, "x") << QStringList(33, "x");
    // With an empty source Button1 is not clicked, so Button2 runs on the buffer as a new form has
    // it; the row must stay as it is.
    QTest::newRow("nothing copied yet") << QStringList{} << QStringList{"x"} << QStringList{"x"};
    // The first gap is column 2: P fills it and Q replaces the B in column 3, as a paste
    // overwrites and does not shift cells along.
    QTest::newRow("from the first gap, overwriting")
        << QStringList{"P", "Q"} << QStringList{"A", "", "B"} << QStringList{"A", "P", "Q"};
    // A tab is a character like the others: it must neither count as a gap nor be trimmed.
    QTest::newRow("tab cells") << QStringList{"\t", "a", "\t"} << QStringList{}
                               << QStringList{"\t", "a", "\t"};
    // Six characters in seven UTF-16 units: the last is a surrogate pair, which characters() keeps
    // in one cell and the copy must not split.
    QTest::newRow("every character comes back")
        << characters(QStringLiteral("\u00e9\u00ff\u0101\u20ac\u4e2d\U0001F600")) << QStringList{}
        << characters(QStringLiteral("\u00e9\u00ff\u0101\u20ac\u4e2d\U0001F600"));
}

void CommandsTest::copyThenPaste() {
    QFETCH(QStringList, source);
    QFETCH(QStringList, target);
    QFETCH(QStringList, expected);
    const bool intoSameRow = target == QStringList{"same"};
    const int targetRow = intoSameRow ? 0 : 1;
    driver->setRowCells(0, source);
    if (!intoSameRow)
        driver->setRowCells(1, target);

    // The commands act on the row of the current cell, so it is set before each click; the column
    // plays no part in the expected results.
    driver->makeCurrent(1, 0);
    if (!source.isEmpty())
        click("Button1");
    driver->makeCurrent(1, targetRow);
    click("Button2");

    // padded() extends the expectation to all 33 cells, so a stray character further along the row
    // also fails.
    QCOMPARE(driver->rowCells(targetRow), padded(expected));
    QVERIFY(!driver->cell(0, targetRow).isEmpty()); // numbered by the recompute
}

void CommandsTest::everyRouteRunsItsCommand_data() {
    QTest::addColumn<QString>("route");      // "button", "menu" or "shortcut"
    QTest::addColumn<QByteArray>("control"); // the button, the menu item
    QTest::addColumn<QKeySequence>("shortcut");
    QTest::addColumn<QStringList>("row2"); // row 2 afterwards; rows 1 and 2 hold "ab", 1 current

    const QStringList cleared;
    // Row 2 starts as "b" and receives "ab" after it. The result differs from the row before, from
    // a plain copy of row 1 and from a cleared row, so a command that did nothing or something
    // else shows.
    const QStringList pasted = {"b", "a", "b"};
    struct Command {
        const char* name;
        const char* button;
        const char* item;
        const char* keys;
        QStringList row2;
    };
    // Each command leaves row 2 its own way: Copy Row copies row 1 and Paste Row then writes it
    // into row 2; Clear All empties both rows. Clear Row runs on row 2 itself.
    const std::vector<Command> commands = {
        {"copy and paste", "Button1", "popupMenuCopyRowItem", "Ctrl+C", pasted},
        {"clear row", "clearRowButton", "popupMenuClearRowItem", "Ctrl+D", cleared},
        {"clear all", "clearAllButton", "popupMenuClearAllItem", "Ctrl+A", cleared}};
    for (const Command& command : commands) {
        QTest::addRow("%s by button", command.name)
            << "button" << QByteArray(command.button) << QKeySequence() << command.row2;
        QTest::addRow("%s by menu", command.name)
            << "menu" << QByteArray(command.item) << QKeySequence() << command.row2;
        QTest::addRow("%s by shortcut", command.name)
            << "shortcut" << QByteArray() << QKeySequence(QString::fromLatin1(command.keys))
            << command.row2;
    }
}

void CommandsTest::everyRouteRunsItsCommand() {
    QFETCH(QString, route);
    QFETCH(QByteArray, control);
    QFETCH(QKeySequence, shortcut);
    QFETCH(QStringList, row2);
    driver->setRowCells(1, {"a", "b"});
    driver->setRowCells(2, {"b"});
    // Only one of the two columns is filled in a data row: the shortcut is empty for buttons and
    // menu items, the control for shortcuts. Copying needs row 1 current, clearing works on row 2.
    const bool isCopy = control == "Button1" || control == "popupMenuCopyRowItem" ||
                        shortcut == QKeySequence(QStringLiteral("Ctrl+C"));
    driver->makeCurrent(1, isCopy ? 1 : 2);

    // Takes the three names of one command and uses the one that fits the route, so the Paste Row
    // that follows a copy goes the same way as the copy.
    auto run = [&](const QByteArray& button, const QByteArray& item, const QKeySequence& keys) {
        if (route == "button")
            click(button.constData());
        else if (route == "menu")
            driver->control<QAction>(item.constData())->trigger();
        else
            QTest::keySequence(driver->window().windowHandle(), keys);
    };
    // control holds a button or a menu item depending on the route, so it can be passed for both;
    // run() reads only the one that applies.
    run(control, control, shortcut);
    // Copy Row alone changes nothing in row 2; only a paste there shows what was copied.
    if (isCopy) {
        driver->makeCurrent(1, 2);
        driver->grid()->setFocus();
        run("Button2", "popupMenuPasteRowItem", QKeySequence(QStringLiteral("Ctrl+V")));
    }
    QCOMPARE(driver->rowCells(2), padded(row2));
}

void CommandsTest::shortcutsWorkWhileEditingAndLeaveClipboardAlone() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    // A known text to compare with at the end: the row commands must keep to their own buffer.
    clipboard->setText(QStringLiteral("clipboard text"));
    driver->makeCurrent(1, 3);
    driver->typeCells("mn");
    // "m" and "n" are in columns 1 and 2; the "o" typed next stays in the open editor of column 3.
    driver->makeCurrent(3, 3);
    driver->type("o");
    QLineEdit* editor = driver->openEditor();
    QVERIFY(editor);
    // With its text selected, the line edit's own Ctrl+C would put "o" on the clipboard, which the
    // last comparison would notice.
    editor->selectAll();

    driver->press(Qt::Key_C, Qt::ControlModifier);
    // Copying must not close the editor the user is typing in.
    QVERIFY(driver->openEditor());
    driver->makeCurrent(1, 4);
    driver->type("k");
    QVERIFY(driver->openEditor());
    driver->press(Qt::Key_V, Qt::ControlModifier);
    // "k" sits in the open editor of column 1, so the paste starts at column 2. The "o" shows that
    // Copy Row took in the character of an editor that was still open.
    QCOMPARE(driver->rowCells(4), padded({"k", "m", "n", "o"}));

    driver->makeCurrent(1, 3);
    driver->type("z");
    // The "z" in the open editor must go with the row and not be written back into it afterwards.
    driver->press(Qt::Key_D, Qt::ControlModifier);
    QCOMPARE(driver->rowCells(3), padded({}));

    driver->makeCurrent(5, 4);
    driver->type("q");
    // In a line edit Ctrl+A would select the text; here it has to clear the grid, "q" included.
    driver->press(Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(driver->rowCells(4), padded({}));
    QCOMPARE(driver->populationValue(), QString());

    QCOMPARE(clipboard->text(), QStringLiteral("clipboard text"));
}

void CommandsTest::clearRowRenumbersAndBlanksValuesOfEmptyGrid() {
    driver->setRowCells(0, {"a"});
    driver->setRowCells(1, {"a", "b"});
    driver->makeCurrent(1, 0);
    click("clearRowButton");
    // Numbers count the occupied rows, not the positions: once row 0 is empty, row 1 becomes
    // number 1.
    QCOMPARE(driver->rowNumbers().mid(0, 2), QStringList({"", "1"}));
    QCOMPARE(driver->populationValue(), QStringLiteral("1.000"));
    // The click was on a button, so the focus has to be back on the grid for typing to go on
    // there.
    QCOMPARE(QApplication::focusWidget(), driver->grid());

    driver->makeCurrent(1, 1);
    click("clearRowButton");
    QCOMPARE(driver->rowNumbers().mid(0, 2), QStringList({"", ""}));
    // With the last individual gone the values are blank, not 0.000 or 1.000.
    QCOMPARE(driver->populationValue(), QString());
    QCOMPARE(driver->nucleotideValue(), QString());
}

void CommandsTest::emptyingThePopulationBlanksValues_data() {
    QTest::addColumn<QString>("route");
    QTest::newRow("Ctrl+D") << "Ctrl+D";
    QTest::newRow("a typed blank") << "blank";
    QTest::newRow("Paste Row of an empty buffer") << "paste";
}

// Rows AC and AG are emptied one cell or one row at a time; the values stay until the last
// character goes, and then no value is left on show.
void CommandsTest::emptyingThePopulationBlanksValues() {
    QFETCH(QString, route);
    driver->makeCurrent(1, 3);
    driver->typeCells("AC");
    driver->makeCurrent(1, 4);
    driver->typeCells("AG");
    driver->settle();
    // Two differing rows give a value other than 1.000, so the later check for 1.000 shows that
    // the first emptying was recomputed.
    QCOMPARE(driver->populationValue(), QStringLiteral("1.667"));

    // One step towards an empty grid, always from column 1 of the row.
    const auto emptyOnce = [&](int row) {
        driver->makeCurrent(1, row);
        if (route == "Ctrl+D") {
            driver->press(Qt::Key_D, Qt::ControlModifier);
        } else if (route == "blank") {
            driver->type(QStringLiteral(" "));
            // Row AC shows why this route takes two steps: the blank replaces A and is taken out,
            // C moves up to column 1, and the second step removes C from there.
            driver->settle(); // the lone blank is taken out and the row closes up
            driver->press(Qt::Key_Escape);
        } else {
            // The rows are emptied behind the window's back, as no command leaves the values
            // of a vanished population; the paste of nothing then recomputes.
            driver->setRowCells(row, {"", ""});
            // Nothing is copied in this test, so the paste adds no characters.
            click("Button2");
        }
    };
    const int steps = route == "blank" ? 2 : 1;
    for (int step = 0; step < steps; ++step)
        emptyOnce(3);
    QCOMPARE(driver->rowCells(3), padded({}));
    // One individual is left, which still has values; only an empty grid blanks them.
    QCOMPARE(driver->populationValue(), QStringLiteral("1.000"));
    QCOMPARE(driver->nucleotideValue(), QStringLiteral("0.000"));
    for (int step = 0; step < steps; ++step)
        emptyOnce(4);
    driver->settle();
    QCOMPARE(driver->rowCells(4), padded({}));
    QCOMPARE(driver->rowNumbers(), QStringList(26, QString()));
    QCOMPARE(driver->populationValue(), QString());
    QCOMPARE(driver->nucleotideValue(), QString());
}

void CommandsTest::clearAllBlanksValuesAndKeepsCopiedRow() {
    driver->setRowCells(6, {"u", "v"});
    driver->makeCurrent(1, 6);
    click("Button1");
    // setRowCells() writes the cells directly, so the edit handler is called by hand to recompute.
    // Row 6 then carries a number, and its absence after Clear All means something.
    driver->window().populationStringGridSetEditText(0, 0, QString());
    QCOMPARE(driver->cell(0, 6), QStringLiteral("1"));
    click("clearAllButton");
    QCOMPARE(driver->rowCells(6), padded({}));
    QCOMPARE(driver->cell(0, 6), QString());
    QCOMPARE(driver->populationValue(), QString());
    QCOMPARE(driver->nucleotideValue(), QString());
    QCOMPARE(QApplication::focusWidget(), driver->grid());
    // The current row must survive Clear All, as the paste below goes into it without choosing a
    // row again.
    QCOMPARE(driver->grid()->currentRow(), 6);
    click("Button2");
    // The copied row lives apart from the grid, so emptying the grid leaves it ready to paste.
    QCOMPARE(driver->rowCells(6), padded({"u", "v"}));
}

// Emptying the cell under an open editor recomputes while Clear All is half done; the row
// numbers that recompute writes must not survive it.
void CommandsTest::clearAllFromAnOpenEditorLeavesNoRowNumber() {
    driver->setRowCells(4, {"a", "b", "c", "d"});
    // A second occupied row, below the one being edited, so that a number left behind in either
    // would be found.
    driver->setRowCells(9, {"e"});
    driver->makeCurrent(3, 4);
    driver->type("x");
    QVERIFY(driver->openEditor());
    driver->press(Qt::Key_A, Qt::ControlModifier);
    // Pending events and paints run before the check, so a number written late is caught too.
    driver->settle();
    QCOMPARE(driver->rowNumbers(), QStringList(26, QString()));
    QCOMPARE(driver->populationValue(), QString());
    QCOMPARE(driver->nucleotideValue(), QString());
}

void CommandsTest::rightClickOpensGridMenu_data() {
    QTest::addColumn<bool>("onOpenEditor");
    QTest::newRow("on a cell") << false;
    QTest::newRow("on an open editor") << true;
}

void CommandsTest::rightClickOpensGridMenu() {
    QFETCH(bool, onOpenEditor);
    driver->makeCurrent(4, 8);
    if (onOpenEditor)
        driver->type("w");
    // An open editor is a widget of its own lying over the cell, so it gets the event itself and
    // not the viewport.
    QWidget* target =
        onOpenEditor ? static_cast<QWidget*>(driver->openEditor()) : driver->grid()->viewport();
    // openEditor() gives null when typing has opened none, and target is dereferenced just below.
    QVERIFY(target);
    const QPoint inside = onOpenEditor
                              ? target->rect().center()
                              : driver->grid()->visualRect(driver->grid()->currentIndex()).center();
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, inside, target->mapToGlobal(inside));
    QApplication::sendEvent(target, &rightClick);

    QMenu* menu = nullptr;
    // The menu may take a few turns of the event loop to appear, so this polls; the assignment
    // inside keeps the menu that was found.
    QTRY_VERIFY((menu = visiblePopup()) != nullptr);
    // A line edit has a standard context menu as well; the name tells that the grid's menu came up
    // instead.
    QCOMPARE(menu->objectName(), QStringLiteral("parvexPopupMenu"));
    // An open popup would take the input and still be there when the form is destroyed.
    menu->close();
}

void CommandsTest::errorInHandlerIsShownAndWindowKeepsRunning() {
    auto* about = driver->control<QPushButton>("aboutButton");
    // An additional slot that throws plays the failing handler. The connection is kept so that it
    // can be removed again.
    const QMetaObject::Connection failing =
        connect(about, &QPushButton::clicked, this, [] { throw std::runtime_error("no memory"); });
    // Whatever shows up modally is read and closed, so that a failure cannot leave the test
    // waiting on a box nobody closes.
    bool boxShown = false;
    QString shownText;
    // Armed before the click, because a modal box holds up click() in an event loop of its own,
    // and the timer fires inside that loop. The locals captured by reference are still alive then.
    QTimer::singleShot(0, this, [&] {
        // If no modal window appears in time, boxShown stays false and the test fails below
        // instead of hanging.
        if (!QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }))
            return;
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            boxShown = true;
            shownText = box->text();
        }
        // Asked for again and closed whatever its type, as another kind of dialog would block
        // click() just as well.
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    click("aboutButton");
    // Done before the checks, since a failing QVERIFY leaves the function at once.
    disconnect(failing);
    QVERIFY(boxShown);
    QCOMPARE(shownText, QStringLiteral("no memory"));

    QVERIFY(driver->window().isVisible());
    // Typing into a cell shows that the form still handles input after the error, beyond merely
    // being visible.
    driver->makeCurrent(1, 0);
    driver->type("y");
    QCOMPARE(driver->cell(1, 0), QStringLiteral("y"));
}

void CommandsTest::quitKeysCloseTheWindow_data() {
    QTest::addColumn<bool>("editing");
    QTest::newRow("on a cell") << false;
    QTest::newRow("in an open editor") << true;
}

void CommandsTest::quitKeysCloseTheWindow() {
    QFETCH(bool, editing);
    // The test's event loop is not the program's: closing its one window must not end it.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    driver->makeCurrent(2, 2);
    if (editing) {
        driver->type("q");
        // Makes sure the key below really meets an open editor, which could otherwise keep it for
        // itself.
        QVERIFY(driver->openEditor());
    }
    driver->press(Qt::Key_Q, Qt::ControlModifier);
    // Polled, so the window may close some turns of the event loop after the key.
    QTRY_VERIFY(!driver->window().isVisible());
}

PARVEX_TEST_MAIN(CommandsTest)
#include "tst_commands.moc"
