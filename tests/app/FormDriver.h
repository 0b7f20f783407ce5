#pragma once

// Drives a real TparvexForm the way a user does: shown, focused, typed into with key events
// routed through the window, and read back from the cells, labels and pixels on screen.

#include "ParvexApplication.h"
#include "ParvexUnit.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>

#include <cstdlib>
#include <memory>

// Every test executable runs under the program's own application object.
#define PARVEX_TEST_MAIN(TestObject)                                                               \
    int main(int argc, char* argv[]) {                                                             \
        TparvexApplication application(argc, argv);                                                \
        TestObject test;                                                                           \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&test, argc, argv);                                                    \
    }

// The 33 character cells of a row: the given ones, then empty cells.
inline QStringList padded(QStringList cells) {
    while (cells.size() < 33)
        cells.append(QString());
    return cells;
}

// The characters of a text, a surrogate pair counting as one.
inline QStringList characters(const QString& text) {
    QStringList cells;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype length = text.at(i).isHighSurrogate() ? 2 : 1;
        cells.append(text.mid(i, length));
        i += length - 1;
    }
    return cells;
}

// Counts the paints of a widget, to tell when the grid has gone idle.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* watched) { watched->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

class FormDriver {
public:
    FormDriver() : form(std::make_unique<TparvexForm>()) {}

    TparvexForm& window() { return *form; }

    bool showAndActivate() {
        form->show();
        form->activateWindow();
        return QTest::qWaitForWindowActive(form.get());
    }

    template <typename T> T* control(const char* name) const {
        return form->findChild<T*>(QString::fromLatin1(name));
    }
    QTableWidget* grid() const { return control<QTableWidget>("populationStringGrid"); }
    QString label(const char* name) const { return control<QLabel>(name)->text(); }
    QString populationValue() const { return label("populationDiversityDisplayLabel"); }
    QString nucleotideValue() const { return label("nucleotideDiversityDisplayLabel"); }

    QString cell(int column, int row) const { return grid()->item(row, column)->text(); }
    void setCell(int column, int row, const QString& text) {
        grid()->item(row, column)->setText(text);
    }
    // Cells 1 to 33 of a row, empty ones included, as a list.
    QStringList rowCells(int row) const {
        QStringList cells;
        for (int column = 1; column < grid()->columnCount(); ++column)
            cells.append(cell(column, row));
        return cells;
    }
    void setRowCells(int row, const QStringList& cells) {
        for (int i = 0; i < cells.size(); ++i)
            setCell(i + 1, row, cells.at(i));
    }
    QStringList rowNumbers() const {
        QStringList numbers;
        for (int row = 0; row < grid()->rowCount(); ++row)
            numbers.append(cell(0, row));
        return numbers;
    }

    void makeCurrent(int column, int row) {
        grid()->setFocus();
        grid()->setCurrentCell(row, column);
    }
    QLineEdit* openEditor() const {
        return qobject_cast<QLineEdit*>(grid()->indexWidget(grid()->currentIndex()));
    }

    // One keystroke through the window, as the platform would deliver it.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(form->windowHandle(), key, modifiers);
    }
    // Types each character of `text` (surrogate pairs as one keystroke) into the focus widget.
    void type(const QString& text) {
        for (const QString& character : characters(text))
            typeCharacter(character);
    }

    // Types one character per cell, moving on with Tab as a user does.
    void typeCells(const QString& text) {
        for (const QString& character : characters(text)) {
            typeCharacter(character);
            press(Qt::Key_Tab);
        }
    }

    // Lets every pending paint happen, including those that painting itself asked for.
    void settle() {
        for (int pass = 0; pass < 10; ++pass) {
            QCoreApplication::processEvents();
            QTest::qWait(10);
        }
    }

    QImage gridPixels() const { return grid()->viewport()->grab().toImage(); }
    // A pixel inside the cell away from its text, which starts at the top-left corner.
    QColor cellBackground(int column, int row) const {
        const QRect cellRect = grid()->visualRect(grid()->model()->index(row, column));
        return gridPixels().pixelColor(cellRect.right() - 2, cellRect.bottom() - 2);
    }

    // Whether the cell, inside its edges where the focus frame and grid lines are drawn, has a
    // pixel of the colour, as text drawn in it has at the heart of its strokes.
    bool cellShowsColour(int column, int row, const QColor& colour) const {
        constexpr int edge = 2;
        constexpr int tolerance = 24;
        const QImage pixels = gridPixels();
        const QRect inside = grid()
                                 ->visualRect(grid()->model()->index(row, column))
                                 .adjusted(edge, edge, -edge, -edge);
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            for (int x = inside.left(); x <= inside.right(); ++x) {
                const QColor pixel = pixels.pixelColor(x, y);
                if (std::abs(pixel.red() - colour.red()) <= tolerance &&
                    std::abs(pixel.green() - colour.green()) <= tolerance &&
                    std::abs(pixel.blue() - colour.blue()) <= tolerance)
                    return true;
            }
        }
        return false;
    }

private:
    void typeCharacter(const QString& character) {
        const char latin1 = character.size() == 1 ? character.at(0).toLatin1() : 0;
        if (latin1 > ' ' && latin1 < 127) {
            QTest::keyClick(form->windowHandle(), latin1);
            return;
        }
        // Straight to the focus widget, so that several characters reach an open editor before
        // the grid paints; with no focus widget the window itself gets the key.
        QWidget* target = QApplication::focusWidget();
        if (target == nullptr)
            target = form.get();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, character);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, character);
        QApplication::sendEvent(target, &press);
        QApplication::sendEvent(target, &release);
    }

    std::unique_ptr<TparvexForm> form;
};
