#pragma once

#include <QStyledItemDelegate>

class QLineEdit;

// The population grid's cell editor and painter. Every keystroke in the in-place editor is
// stored in the cell at once and reported by editTextChanged, with the editor left open. When
// the cell under an open editor changes from elsewhere, the editor follows and reports the new
// text the same way, once the change that rewrote the cell has finished. Painting is left to
// whoever handles drawCell, which gets the cell's state as the grid shows it: the current cell
// of a grid with the keyboard focus is not shown as selected.
class TCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TCellDelegate)

public:
    explicit TCellDelegate(QObject* parent = nullptr);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

signals:
    void editTextChanged(int column, int row, const QString& text) const;
    void drawCell(QPainter* canvas, int column, int row, const QStyleOptionViewItem& cell) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void storeEditedText(const QPersistentModelIndex& index, const QString& text) const;
    static void showCurrentCellUnselected(QStyleOptionViewItem& option);
    static void drawFocusFrame(QPainter* painter, const QStyleOptionViewItem& option);
};
