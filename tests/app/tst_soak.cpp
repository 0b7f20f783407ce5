// Soaks the real window with random user actions: typing any character, moving, clicking,
// the buttons, the shortcuts with and without an open editor, and the context menu. After
// each action, once the grid is idle, checks what must always hold of what the user sees.
//
// PARVEX_SOAK_SEED picks the actions (every failure names it, with the last actions taken);
// PARVEX_SOAK_SECONDS and PARVEX_SOAK_ACTIONS bound the run.

#include "FormDriver.h"

#include <QMenu>
#include <QPushButton>

#include <array>
#include <cmath>
#include <deque>
#include <iomanip>
#include <locale>
#include <random>
#include <sstream>

// Like QVERIFY2, but builds its message, which lists the grid, only when the check fails.
#define SOAK_VERIFY(condition, message)                                                            \
    do {                                                                                           \
        if (!(condition))                                                                          \
            QFAIL(qPrintable(failure(message)));                                                   \
    } while (false)

namespace {

// Returns the fallback both when the variable is unset and when its text does not parse as an int,
// so a mistyped value quietly runs with the default. A plain 0 does count: with
// PARVEX_SOAK_ACTIONS=0 the loop ends before its first action.
int environmentNumber(const char* name, int fallback) {
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok ? value : fallback;
}

// Characters a user can type, chosen to reach every rule of the grid: blanks, the byte 255
// and other characters that end in it, accents, characters above Latin-1, a surrogate pair,
// and control characters, which the editor refuses.
const QStringList typedCharacters = {
    QStringLiteral("a"),    QStringLiteral("Z"),    QStringLiteral("7"),
    QStringLiteral(" "),    QString(QChar(0x00FF)), QString(QChar(0x01FF)),
    QString(QChar(0xFFFF)), QString(QChar(0x00E9)), QString(QChar(0x00A0)),
    QString(QChar(0x03A9)), QString(QChar(0x20AC)), QString::fromUcs4(U"\U0001F600"),
    QString(QChar(0x0001)), QString(QChar(0x007F)), QStringLiteral("A"),
    QStringLiteral("c"),    QStringLiteral("G"),    QStringLiteral("t"),
};

// The value text of a label, from a text stream of its own: fixed point, three decimals.
QString valueText(double value) {
    // A value that is not finite gives an empty text, which compares equal to the text of a blank
    // label.
    if (!std::isfinite(value))
        return {};
    std::ostringstream text;
    // Fixes the decimal point and leaves out digit grouping, whatever global locale the process
    // runs with.
    text.imbue(std::locale::classic());
    text << std::fixed << std::setprecision(3) << value;
    return QString::fromStdString(text.str());
}

} // namespace

// Every action works on the one window made in init(), and nothing is reset in between, so each
// starts from the cells, focus and editor the earlier ones left. That is how combinations of
// actions get reached.
class SoakTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void randomActionsKeepTheWindowConsistent();

private:
    // The position of an enumerator is its index into the weights of the main loop, which casts
    // the drawn number straight to Action. A new action needs a weight at the same position and a
    // case in perform().
    enum class Action {
        TypeOne,
        TypeSeveral,
        Move,
        EditKey,
        ClickCell,
        ClickButton,
        Shortcut,
        ContextMenu,
        CopyPasteRoundTrip
    };

    void perform(Action action);
    void typeRandomCharacters(int count);
    void moveRandomly();
    void pressEditKey();
    void clickRandomCell();
    void clickRandomButton();
    void pressRandomShortcut();
    void useContextMenu();
    void checkCopyPasteRoundTrip();

    bool waitUntilIdle();
    void checkInvariants();
    QString failure(const QString& what) const;
    void log(const QString& entry);
    // Gives 0 to bound - 1; bound must be positive, as 0 would divide by zero. All choices draw
    // from the one seeded engine, so an extra or missing call changes every action after it.
    int pick(int bound) { return static_cast<int>(random() % static_cast<unsigned>(bound)); }

    // Declared before paints and therefore destroyed after it, so the counter goes before the
    // driver that supplied its viewport.
    std::unique_ptr<FormDriver> driver;
    std::unique_ptr<PaintCounter> paints;
    std::mt19937 random;
    unsigned seed = 0;
    // Raised before the action runs, so a failure names the action in progress, counted from 1.
    long long actionNumber = 0;
    std::deque<QString> recentActions;
};

void SoakTest::init() {
    driver = std::make_unique<FormDriver>();
    QVERIFY(driver->showAndActivate());
    paints = std::make_unique<PaintCounter>(driver->grid()->viewport());
}

void SoakTest::randomActionsKeepTheWindowConsistent() {
    // Kept in a member because failure() prints it in every message.
    seed = static_cast<unsigned>(environmentNumber("PARVEX_SOAK_SEED", 20261215));
    const int seconds = environmentNumber("PARVEX_SOAK_SECONDS", 60);
    const int maximumActions = environmentNumber("PARVEX_SOAK_ACTIONS", 40000);
    random.seed(seed);

    // Weights of the actions, in the order of Action.
    const std::array<int, 9> weights = {30, 10, 15, 10, 10, 6, 10, 6, 3};
    // The weights add up to 100, so each reads as a percentage: 30 in 100 actions type one
    // character, 3 in 100 copy and paste. How the distribution turns engine output into an index
    // is left to the standard library, so a seed is sure to repeat a run only with the same
    // library.
    std::discrete_distribution<int> chooseAction(weights.begin(), weights.end());
    QElapsedTimer clock;
    clock.start();
    // Time is checked between actions only, so the last one still finishes with all its checks.
    // The long long factor keeps a large number of seconds from overflowing int.
    while (actionNumber < maximumActions && clock.elapsed() < seconds * 1000LL) {
        ++actionNumber;
        perform(static_cast<Action>(chooseAction(random)));
        // A failed QTest check returns only from the function it stands in, so the loop has to ask
        // whether the action failed before going on.
        if (QTest::currentTestFailed())
            return;
        SOAK_VERIFY(driver->window().isActiveWindow(), QStringLiteral("the window lost the focus"));
        // Must come before checkInvariants(): painting is what trims cells and closes up blanks,
        // so right after typing a cell may still break the rules checked there.
        SOAK_VERIFY(waitUntilIdle(), QStringLiteral("the grid keeps repainting"));
        checkInvariants();
        if (QTest::currentTestFailed())
            return;
    }
    qInfo("%lld random actions with seed %u in %lld ms", actionNumber, seed, clock.elapsed());
}

void SoakTest::perform(Action action) {
    switch (action) {
    case Action::TypeOne:
        typeRandomCharacters(1);
        break;
    case Action::TypeSeveral:
        // Two to four characters.
        typeRandomCharacters(2 + pick(3));
        break;
    case Action::Move:
        moveRandomly();
        break;
    case Action::EditKey:
        pressEditKey();
        break;
    case Action::ClickCell:
        clickRandomCell();
        break;
    case Action::ClickButton:
        clickRandomButton();
        break;
    case Action::Shortcut:
        pressRandomShortcut();
        break;
    case Action::ContextMenu:
        useContextMenu();
        break;
    case Action::CopyPasteRoundTrip:
        checkCopyPasteRoundTrip();
        break;
    }
}

// Needs a count of at least 1, because the log entry reads the first character. The count is of
// list entries, not UTF-16 units: the surrogate pair is one entry but two units. The entry names
// just the first code point, so a typed "a" is logged as U+0061.
void SoakTest::typeRandomCharacters(int count) {
    QString typed;
    for (int i = 0; i < count; ++i)
        typed += typedCharacters.at(pick(static_cast<int>(typedCharacters.size())));
    log(QStringLiteral("type U+%1...").arg(typed.toUcs4().front(), 4, 16, QLatin1Char('0')) +
        QStringLiteral(" (%1 characters)").arg(count));
    driver->type(typed);
}

void SoakTest::moveRandomly() {
    static const std::array<Qt::Key, 6> keys = {Qt::Key_Tab,   Qt::Key_Backtab, Qt::Key_Left,
                                                Qt::Key_Right, Qt::Key_Up,      Qt::Key_Down};
    const Qt::Key key = keys.at(static_cast<std::size_t>(pick(keys.size())));
    // Logged before the key is pressed, as in the other actions, so that a failure during the
    // action already lists it.
    log(QStringLiteral("move key %1").arg(key, 0, 16));
    driver->press(key);
}

void SoakTest::pressEditKey() {
    static const std::array<Qt::Key, 4> keys = {Qt::Key_Return, Qt::Key_Escape, Qt::Key_Backspace,
                                                Qt::Key_Delete};
    const Qt::Key key = keys.at(static_cast<std::size_t>(pick(keys.size())));
    log(QStringLiteral("edit key %1").arg(key, 0, 16));
    driver->press(key);
}

void SoakTest::clickRandomCell() {
    // Column 0, which holds the row numbers, is clicked as well as the 33 cell columns.
    const int column = pick(34);
    const int row = pick(26);
    log(QStringLiteral("click cell %1,%2").arg(column).arg(row));
    QTableWidget* grid = driver->grid();
    // visualRect() answers in viewport coordinates, so the click below has to go to the viewport
    // and not to the grid itself.
    const QRect cell = grid->visualRect(grid->model()->index(row, column));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
}

void SoakTest::clickRandomButton() {
    static const std::array<const char*, 5> buttons = {"clearAllButton", "clearRowButton",
                                                       "Button1", "Button2", "aboutButton"};
    const char* name = buttons.at(static_cast<std::size_t>(pick(buttons.size())));
    log(QStringLiteral("click ") + QLatin1String(name));
    // A real mouse click can also move the focus to the button, which click() would not do, so
    // later actions may start with the focus off the grid.
    QTest::mouseClick(driver->control<QPushButton>(name), Qt::LeftButton);
}

void SoakTest::pressRandomShortcut() {
    static const std::array<Qt::Key, 4> keys = {Qt::Key_C, Qt::Key_V, Qt::Key_D, Qt::Key_A};
    const Qt::Key key = keys.at(static_cast<std::size_t>(pick(keys.size())));
    // Read before the key press, which may itself open or close the editor.
    const bool editorOpen = driver->openEditor() != nullptr;
    log(QStringLiteral("Ctrl+%1%2").arg(QChar(key)).arg(editorOpen ? " in the editor" : ""));
    driver->press(key, Qt::ControlModifier);
}

void SoakTest::useContextMenu() {
    QWidget* target = driver->openEditor() != nullptr ? static_cast<QWidget*>(driver->openEditor())
                                                      : driver->grid()->viewport();
    const QPoint inside = target->rect().center();
    // sendEvent() delivers at once, and the next line already looks for the popup, so this relies
    // on the menu being shown without blocking until it closes.
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, inside, target->mapToGlobal(inside));
    QApplication::sendEvent(target, &rightClick);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    SOAK_VERIFY(menu != nullptr, "a right-click showed no menu");
    QCOMPARE(menu->objectName(), QStringLiteral("parvexPopupMenu"));
    // 0 to 3 choose an item in menu order, 4 closes the menu.
    const int choice = pick(5);
    log(QStringLiteral("context menu, choice %1").arg(choice));
    if (choice == 4) {
        QTest::keyClick(menu, Qt::Key_Escape);
    } else {
        // One press more than the choice, since the first press moves onto the first item: choice
        // 2 presses Down three times to reach the third.
        for (int i = 0; i <= choice; ++i)
            QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
    }
    // The headless platform leaves the focus on the closed menu's window; a desktop gives it
    // back to the main window, and so does this.
    QTRY_VERIFY(!menu->isVisible());
    QVERIFY(driver->showAndActivate());
}

// Copies a random row that holds characters into a random empty row, when there are both.
void SoakTest::checkCopyPasteRoundTrip() {
    // Without both a filled and an empty row the action does nothing and is not logged, though it
    // still counts as an action.
    QList<int> filled, empty;
    for (int row = 0; row < 26; ++row) {
        const QStringList cells = driver->rowCells(row);
        const bool hasText = std::any_of(cells.begin(), cells.end(),
                                         [](const QString& cell) { return !cell.isEmpty(); });
        (hasText ? filled : empty).append(row);
    }
    if (filled.isEmpty() || empty.isEmpty())
        return;
    const int from = filled.at(pick(static_cast<int>(filled.size())));
    const int to = empty.at(pick(static_cast<int>(empty.size())));
    log(QStringLiteral("copy row %1, paste into row %2").arg(from).arg(to));
    // Copying is expected to drop gaps: a row of a, empty, b must arrive as a, b in the first two
    // cells. Whole characters are compared, so a surrogate pair stays together.
    QStringList expected;
    for (const QString& cell : driver->rowCells(from))
        if (!cell.isEmpty())
            expected.append(characters(cell).front());
    driver->makeCurrent(1, from);
    driver->press(Qt::Key_C, Qt::ControlModifier);
    driver->makeCurrent(1, to);
    driver->press(Qt::Key_V, Qt::ControlModifier);
    QStringList pasted = driver->rowCells(to).mid(0, expected.size());
    SOAK_VERIFY(pasted == expected,
                QStringLiteral("pasted %1, copied %2").arg(pasted.join('|'), expected.join('|')));
}

// Lets painting run until a pass paints nothing; false when it never stops.
bool SoakTest::waitUntilIdle() {
    // Two quiet passes in a row are needed, since work queued during one pass may still paint in
    // the next; any paint starts the count again. The limit of 200 passes turns endless repainting
    // into a false result instead of a hang.
    int quietPasses = 0;
    for (int pass = 0; pass < 200 && quietPasses < 2; ++pass) {
        const int before = paints->paints;
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        quietPasses = paints->paints == before ? quietPasses + 1 : 0;
    }
    return quietPasses == 2;
}

// Reads the grid afresh into a population of its own, then compares the row numbers and both
// labels with what that population gives. A value left over from before the last edit therefore
// shows up as a mismatch.
void SoakTest::checkInvariants() {
    const QTableWidget* grid = driver->grid();
    const auto cell = [grid](int column, int row) { return grid->item(row, column)->text(); };
    diversity::Population population;
    for (int row = 0; row < 26; ++row) {
        diversity::Individual individual;
        for (int column = 1; column <= 33; ++column) {
            const QString text = cell(column, row);
            // Counts characters rather than UTF-16 units, so a cell holding a surrogate pair
            // passes.
            SOAK_VERIFY(characters(text).size() <= 1,
                        QStringLiteral("cell %1,%2 holds %3 characters")
                            .arg(column)
                            .arg(row)
                            .arg(characters(text).size()));
            SOAK_VERIFY(text != QStringLiteral(" "),
                        QStringLiteral("cell %1,%2 holds a lone blank").arg(column).arg(row));
            // Empty cells are skipped, so gaps do not lengthen an individual. The byte is the low
            // half of the first UTF-16 unit: U+01FF gives 0xFF, U+20AC gives 0xAC, and U+1F600,
            // whose first unit is 0xD83D, gives 0x3D.
            if (!text.isEmpty())
                individual.push_back(static_cast<std::uint8_t>(text.at(0).unicode() & 0xFF));
        }
        if (!individual.empty())
            population.push_back(individual);
        // The size is read after the row has been added, so filled rows number consecutively from
        // 1: with rows 0 and 2 filled and row 1 empty, the column shows 1, nothing, 2.
        const QString number = individual.empty() ? QString() : QString::number(population.size());
        SOAK_VERIFY(
            cell(0, row) == number,
            QStringLiteral("row %1 is numbered '%2', not '%3'").arg(row).arg(cell(0, row), number));
    }
    // Every change is recomputed; an emptied grid shows no values.
    QString substring;
    QString nucleotideText;
    if (!population.empty()) {
        substring = valueText(diversity::substringDiversity(population));
        // Holds no value when there is none to show, as for ab against a, whose lengths differ;
        // the label must then be blank.
        const auto nucleotide = diversity::nucleotideDiversity(population);
        nucleotideText = nucleotide ? valueText(*nucleotide) : QString();
    }
    SOAK_VERIFY(driver->populationValue() == substring,
                QStringLiteral("population diversity shows '%1', the grid gives '%2'")
                    .arg(driver->populationValue(), substring));
    SOAK_VERIFY(driver->nucleotideValue() == nucleotideText,
                QStringLiteral("nucleotide diversity shows '%1', the grid gives '%2'")
                    .arg(driver->nucleotideValue(), nucleotideText));
}

// Reads the grid as it stands at the moment of failure, which may be before painting has settled.
QString SoakTest::failure(const QString& what) const {
    QString message = QStringLiteral("%1 (seed %2, action %3; last actions: ")
                          .arg(what)
                          .arg(seed)
                          .arg(actionNumber);
    for (const QString& action : recentActions)
        message += action + QStringLiteral("; ");
    message += QStringLiteral(")\ngrid, one line per row that holds text, '.' for an empty cell:");
    for (int row = 0; row < 26; ++row) {
        QString line;
        for (const QString& cell : driver->rowCells(row)) {
            // A printable single unit appears as itself, anything else as the hexadecimal code of
            // its first character, so a, blank, b reads a[20]b and then 30 dots. A cell wrongly
            // holding "xy" shows as [78].
            if (cell.isEmpty())
                line += QLatin1Char('.');
            else if (cell.size() == 1 && cell.at(0).isPrint() && cell.at(0) != QLatin1Char(' '))
                line += cell;
            else
                line += QStringLiteral("[%1]").arg(cell.toUcs4().front(), 0, 16);
        }
        if (line != QString(33, QLatin1Char('.')))
            message += QStringLiteral("\n%1 %2").arg(row, 2).arg(line);
    }
    return message;
}

void SoakTest::log(const QString& entry) {
    recentActions.push_back(entry);
    // Keeps the newest twelve entries, oldest first.
    if (recentActions.size() > 12)
        recentActions.pop_front();
}

PARVEX_TEST_MAIN(SoakTest)
#include "tst_soak.moc"
