#include "CellDelegate.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>

#include <algorithm>

namespace {

// Marks an editor whose first text has been set: later texts are refreshes.
constexpr char const* initialisedProperty = "parvexEditorInitialised";

// The grid's own shortcuts: a line edit would otherwise claim them as copy, paste, delete
// and select-all while it has the focus.
bool isGridShortcut(const QKeyEvent& key) {
    if (key.modifiers() != Qt::ControlModifier)
        return false;
    switch (key.key()) {
    case Qt::Key_C:
    case Qt::Key_V:
    case Qt::Key_D:
    case Qt::Key_A:
        return true;
    default:
        return false;
    }
}

} // namespace

TCellDelegate::TCellDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QWidget* TCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& /*option*/,
                                     const QModelIndex& index) const {
    auto* editor = new QLineEdit(parent);
    editor->setFrame(false);
    // A right-click on the editor opens the grid's menu, not the editor's own.
    editor->setContextMenuPolicy(Qt::NoContextMenu);
    const QPersistentModelIndex edited(index);
    connect(editor, &QLineEdit::textEdited, this,
            [this, edited](const QString& text) { storeEditedText(edited, text); });
    return editor;
}

void TCellDelegate::storeEditedText(const QPersistentModelIndex& index, const QString& text) const {
    if (!index.isValid())
        return;
    const_cast<QAbstractItemModel*>(index.model())->setData(index, text, Qt::EditRole);
    emit editTextChanged(index.column(), index.row(), text);
}

void TCellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* lineEdit = qobject_cast<QLineEdit*>(editor);
    if (lineEdit == nullptr) {
        QStyledItemDelegate::setEditorData(editor, index);
        return;
    }
    const bool isRefresh = lineEdit->property(initialisedProperty).toBool();
    lineEdit->setProperty(initialisedProperty, true);
    const QString text = index.data(Qt::EditRole).toString();
    // The cell already holds what was typed: leave the cursor and selection alone.
    if (lineEdit->text() == text)
        return;
    const int cursor = lineEdit->cursorPosition();
    lineEdit->setText(text);
    if (!isRefresh)
        return;
    lineEdit->setCursorPosition(std::min(cursor, static_cast<int>(text.size())));
    // Reported once the change that rewrote the cell is complete: whoever rewrites several
    // cells, this one among them, must not have a half-done grid recomputed.
    QMetaObject::invokeMethod(
        const_cast<TCellDelegate*>(this),
        [this, column = index.column(), row = index.row(), text] {
            emit editTextChanged(column, row, text);
        },
        Qt::QueuedConnection);
}

void TCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const {
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    showCurrentCellUnselected(cell);
    painter->save();
    emit drawCell(painter, index.column(), index.row(), cell);
    painter->restore();
    drawFocusFrame(painter, cell);
}

// The view marks the current cell with the focus state only while the grid itself has the
// keyboard focus. That cell then shows its content in the grid's normal colours even inside a
// selection, so that what was just typed stays legible; with the focus elsewhere it is drawn
// like the rest of the selection.
void TCellDelegate::showCurrentCellUnselected(QStyleOptionViewItem& option) {
    if (option.state.testFlag(QStyle::State_HasFocus))
        option.state.setFlag(QStyle::State_Selected, false);
}

void TCellDelegate::drawFocusFrame(QPainter* painter, const QStyleOptionViewItem& option) {
    if (!option.state.testFlag(QStyle::State_HasFocus))
        return;
    QStyleOptionFocusRect frame;
    frame.QStyleOption::operator=(option);
    frame.rect = option.rect.adjusted(0, 0, -1, -1);
    frame.backgroundColor = option.palette.color(QPalette::Base);
    const QStyle* style = option.widget != nullptr ? option.widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, painter, option.widget);
}

bool TCellDelegate::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride &&
        isGridShortcut(*static_cast<QKeyEvent*>(event)))
        return true;
    return QStyledItemDelegate::eventFilter(watched, event);
}
