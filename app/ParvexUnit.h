#pragma once

#include "diversity/diversity.h"

#include <QStringList>
#include <QWidget>

#include <memory>
#include <string>

class QAction;
class QMenu;
class QPainter;
class QStyleOptionViewItem;
class QTableWidget;
class TCellDelegate;

namespace Ui {
class TparvexForm;
}

// The main window: the population grid, the two values under it, and the row and grid
// commands. The grid's cells are the only store of the population. Every edit and every row
// command ends in populationStringGridSetEditText, which rebuilds the population and the
// values, blank for an empty population; Clear All blanks the values itself. Painting tidies cells,
// and when that changes the population it has the values recomputed once its pass is over.
class TparvexForm : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TparvexForm)

public:
    explicit TparvexForm(QWidget* parent = nullptr);
    ~TparvexForm() override;

    // Handlers, named after the control and the event they serve.
    void FormCreate();
    void populationStringGridSetEditText(int column, int row, const QString& value);
    void populationStringGridDrawCell(QPainter* canvas, int column, int row,
                                      const QStyleOptionViewItem& cell);
    void clearAllButtonClick();
    void clearRowButtonClick();
    void popupMenuCopyRowItemClick();
    void popupMenuPasteRowItemClick();
    void aboutButtonClick();

    void writeLinesToGrid(int startRow, QStringList lines);

private:
    void fitCaptions();
    void setUpGrid();
    void setUpContextMenu();
    void setUpQuitAction();
    void connectHandlers();
    void centreOnScreen();

    [[nodiscard]] QString cellText(int column, int row) const;
    void setCellText(int column, int row, const QString& text);
    [[nodiscard]] int gridLineWidth() const;
    [[nodiscard]] int visibleColumnWidth(int column) const;
    void setVisibleColumnWidth(int column, int width);
    [[nodiscard]] int lastColumn() const;
    [[nodiscard]] int rowCount() const;
    [[nodiscard]] int currentRow() const;

    void closeUpEditedRow(int column, int row);
    [[nodiscard]] diversity::Individual readIndividual(int row) const;
    [[nodiscard]] diversity::Population readPopulationNumberingRows();
    void showValues(const diversity::Population& population);
    void blankValues();

    void normaliseCell(int column, int row);
    void queueRecompute();
    void trimToFirstCharacter(int column, int row);
    void closeUpLoneBlank(int column, int row);
    void showContextMenu(const QPoint& position);

    std::unique_ptr<Ui::TparvexForm> ui;
    QMenu* parvexPopupMenu = nullptr;
    QAction* quitAction = nullptr;
    TCellDelegate* cellDelegate = nullptr;
    bool recomputeQueued = false;
    // The row last copied, one character per copied cell. Characters up to U+00FF are their
    // Latin-1 byte; any other character is kept whole, so a paste gives back what was copied.
    std::u32string copiedRow;
};
