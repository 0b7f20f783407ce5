#include "ParvexUnit.h"

#include "CellDelegate.h"
#include "FontFallback.h"
#include "ValueText.h"
#include "ui_ParvexUnit.h"

#include <QAction>
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>

#include <algorithm>
#include <array>
#include <string_view>

namespace {

constexpr int fixedColumnCount = 1;
// Cell sizes as the user sees them, inside the grid lines.
constexpr int cellSize = 18;
constexpr int widenedFixedColumnExtra = 5;
// Lines of the instruction text above the row that gets the current cell after it is written.
constexpr int linesBelowCurrentCell = 7;

constexpr std::size_t instructionLineLength = 33;

// One line per grid row; a blank becomes a tab cell when written, so every text row is a
// 33-byte individual and the text itself is the first population on show.
constexpr std::array<std::string_view, 26> instructionLines = {
    "   PARVEX                        ",
    "",
    "   Evaluates the substring       ",
    "   and nucleotide diversity      ",
    "   of a collection of strings    ",
    "   (N x distinct substrings of   ",
    "   all / sum of each one's own;  ",
    "   sum of pairwise Hamming       ",
    "   distances / (L x N x N))      ",
    "",
    "",
    "Right-click for the popup menu   ",
    "and keyboard shortcuts for the   ",
    "copy, paste, and clear operations",
    "",
    "  Type to add your own strings   ",
    "",
    "Nucleotide diversity defined only",
    "for strings with the same length ",
    "",
    "",
    "",
    "        Morlund - Kestova        ",
    "  Population diversity workbench ",
    "   About brings this text back   ",
    "     Nothing is saved or sent    ",
};

consteval bool allLinesEmptyOrFull() {
    for (std::string_view line : instructionLines)
        if (!line.empty() && line.size() != instructionLineLength)
            return false;
    return true;
}
static_assert(allLinesEmptyOrFull(), "every instruction line is empty or fills the 33 columns");

const QString loneBlank = QStringLiteral(" ");
const QString tabCell = QStringLiteral("\t");

// Length in UTF-16 units of the text's first character: a surrogate pair is one character.
qsizetype firstCharacterLength(const QString& text) {
    if (text.size() >= 2 && text.at(0).isHighSurrogate() && text.at(1).isLowSurrogate())
        return 2;
    return text.isEmpty() ? 0 : 1;
}

char32_t firstCodePoint(const QString& text) {
    if (firstCharacterLength(text) == 2)
        return QChar::surrogateToUcs4(text.at(0), text.at(1));
    return text.at(0).unicode();
}

QString textOfCodePoint(char32_t codePoint) {
    return QString::fromUcs4(&codePoint, 1);
}

// Empty cells and cells holding a single blank are gaps; any other text is a character.
bool isCharacterCell(const QString& text) {
    return !text.isEmpty() && text != loneBlank;
}

// The low eight bits of the first UTF-16 unit: a character's own code up to U+00FF.
std::uint8_t cellByte(const QString& text) {
    return static_cast<std::uint8_t>(text.at(0).unicode() & 0xFFu);
}

// The design names families that may be missing. Captions then fall back to the system's
// sans family, and the grid to a family whose characters line up in columns, whatever the
// font matcher would pick first.
void registerFontSubstitutes() {
    // Resolved through QFontInfo: the system fonts may name an alias such as "monospace",
    // which the font matcher does not accept as a substitute.
    const QString sans = QFontInfo(QFontDatabase::systemFont(QFontDatabase::GeneralFont)).family();
    QFont::insertSubstitution(QStringLiteral("MS Shell Dlg"), sans);

    QFont gridFont;
    gridFont.setPixelSize(11);
    gridFont.setBold(true);
    static const QString mono = monospacedFamily(
        QFontInfo(QFontDatabase::systemFont(QFontDatabase::FixedFont)).family(), gridFont);
    QFont::insertSubstitution(QStringLiteral("Courier ial Unicode "), mono);
    QFont::insertSubstitution(QStringLiteral("Courier ial Unicode"), mono);
}

// The program's icon in every size it is drawn in.
QIcon programIcon() {
    QIcon icon;
    const QDir renditions(QStringLiteral(":/icons"));
    for (const QString& name : renditions.entryList(QDir::Files))
        icon.addFile(renditions.filePath(name));
    return icon;
}

// The value labels size themselves to their text.
void setValueCaption(QLabel* label, const QString& text) {
    label->setText(text);
    label->adjustSize();
}

// A caption wider than its label, as with a fallback font broader than the design font, is
// narrowed rather than cut off, keeping a small gap before the value beside it.
void narrowToFit(QLabel* caption) {
    constexpr int gapBeforeValue = 12;
    const int available = caption->width() - gapBeforeValue;
    const int needed = caption->fontMetrics().horizontalAdvance(caption->text());
    if (needed <= available)
        return;
    QFont font = caption->font();
    const int stretch = QFont::Unstretched * available / needed;
    font.setStretch(std::max(static_cast<int>(QFont::UltraCondensed), stretch));
    caption->setFont(font);
}

} // namespace

TparvexForm::TparvexForm(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TparvexForm>()) {
    registerFontSubstitutes();
    ui->setupUi(this);
    setFixedSize(size());
    setWindowIcon(programIcon());
    fitCaptions();
    setUpGrid();
    setUpContextMenu();
    setUpQuitAction();
    connectHandlers();
    ui->clearAllButton->setFocus();
    centreOnScreen();
    FormCreate();
}

TparvexForm::~TparvexForm() = default;

void TparvexForm::fitCaptions() {
    ensurePolished();
    for (QLabel* caption : {ui->populationDiversityLabel, ui->nucleotideDiversityLabel}) {
        caption->ensurePolished();
        narrowToFit(caption);
    }
}

void TparvexForm::setUpGrid() {
    QTableWidget* grid = ui->populationStringGrid;
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->horizontalHeader()->setDefaultSectionSize(cellSize + gridLineWidth());
    grid->verticalHeader()->setDefaultSectionSize(cellSize + gridLineWidth());
    for (int row = 0; row < grid->rowCount(); ++row) {
        for (int column = 0; column < grid->columnCount(); ++column) {
            auto* item = new QTableWidgetItem(QString());
            // The fixed column shows row numbers: it can be neither edited nor made current.
            if (column < fixedColumnCount)
                item->setFlags(Qt::NoItemFlags);
            grid->setItem(row, column, item);
        }
    }
    cellDelegate = new TCellDelegate(grid);
    grid->setItemDelegate(cellDelegate);
}

void TparvexForm::setUpContextMenu() {
    parvexPopupMenu = new QMenu(this);
    parvexPopupMenu->setObjectName(QStringLiteral("parvexPopupMenu"));
    const QList<QAction*> items = {ui->popupMenuCopyRowItem, ui->popupMenuPasteRowItem,
                                   ui->popupMenuClearRowItem, ui->popupMenuClearAllItem};
    parvexPopupMenu->addActions(items);
    // Added to the grid as well, so that their shortcuts work while it or its editor has focus.
    ui->populationStringGrid->addActions(items);
}

// The window has no menu to quit from; the desktop's Quit keys close it as they close others.
// Ctrl+Q is added where the platform names none, as headless platforms do.
void TparvexForm::setUpQuitAction() {
    QList<QKeySequence> keys = QKeySequence::keyBindings(QKeySequence::Quit);
    const QKeySequence ctrlQ(Qt::CTRL | Qt::Key_Q);
    if (!keys.contains(ctrlQ))
        keys.append(ctrlQ);
    quitAction = new QAction(tr("Quit"), this);
    quitAction->setObjectName(QStringLiteral("quitAction"));
    quitAction->setShortcuts(keys);
    addAction(quitAction);
}

void TparvexForm::connectHandlers() {
    connect(cellDelegate, &TCellDelegate::editTextChanged, this,
            &TparvexForm::populationStringGridSetEditText);
    connect(cellDelegate, &TCellDelegate::drawCell, this,
            &TparvexForm::populationStringGridDrawCell);
    connect(ui->populationStringGrid, &QWidget::customContextMenuRequested, this,
            &TparvexForm::showContextMenu);

    connect(ui->clearAllButton, &QPushButton::clicked, this, &TparvexForm::clearAllButtonClick);
    connect(ui->popupMenuClearAllItem, &QAction::triggered, this,
            &TparvexForm::clearAllButtonClick);
    connect(ui->clearRowButton, &QPushButton::clicked, this, &TparvexForm::clearRowButtonClick);
    connect(ui->popupMenuClearRowItem, &QAction::triggered, this,
            &TparvexForm::clearRowButtonClick);
    connect(ui->Button1, &QPushButton::clicked, this, &TparvexForm::popupMenuCopyRowItemClick);
    connect(ui->popupMenuCopyRowItem, &QAction::triggered, this,
            &TparvexForm::popupMenuCopyRowItemClick);
    connect(ui->Button2, &QPushButton::clicked, this, &TparvexForm::popupMenuPasteRowItemClick);
    connect(ui->popupMenuPasteRowItem, &QAction::triggered, this,
            &TparvexForm::popupMenuPasteRowItemClick);
    connect(ui->aboutButton, &QPushButton::clicked, this, &TparvexForm::aboutButtonClick);
    connect(quitAction, &QAction::triggered, this, &QWidget::close);
}

void TparvexForm::centreOnScreen() {
    const QScreen* desktop = screen();
    if (desktop == nullptr)
        return;
    QRect frame = geometry();
    frame.moveCenter(desktop->availableGeometry().center());
    move(frame.topLeft());
}

void TparvexForm::showContextMenu(const QPoint& position) {
    parvexPopupMenu->popup(ui->populationStringGrid->viewport()->mapToGlobal(position));
}

// --- Grid access -------------------------------------------------------------------------

QString TparvexForm::cellText(int column, int row) const {
    const QTableWidgetItem* item = ui->populationStringGrid->item(row, column);
    return item != nullptr ? item->text() : QString();
}

void TparvexForm::setCellText(int column, int row, const QString& text) {
    if (QTableWidgetItem* item = ui->populationStringGrid->item(row, column))
        item->setText(text);
}

// A section of the grid includes the line drawn at its right or bottom edge.
int TparvexForm::gridLineWidth() const {
    return ui->populationStringGrid->showGrid() ? 1 : 0;
}

int TparvexForm::visibleColumnWidth(int column) const {
    return ui->populationStringGrid->columnWidth(column) - gridLineWidth();
}

void TparvexForm::setVisibleColumnWidth(int column, int width) {
    ui->populationStringGrid->setColumnWidth(column, width + gridLineWidth());
}

int TparvexForm::lastColumn() const {
    return ui->populationStringGrid->columnCount() - 1;
}

int TparvexForm::rowCount() const {
    return ui->populationStringGrid->rowCount();
}

int TparvexForm::currentRow() const {
    return ui->populationStringGrid->currentRow();
}

// --- Recompute ---------------------------------------------------------------------------

void TparvexForm::populationStringGridSetEditText(int column, int row, const QString& /*value*/) {
    closeUpEditedRow(column, row);
    const diversity::Population population = readPopulationNumberingRows();
    // No values for a population that is not there: those of the last one would be misread.
    if (population.empty()) {
        blankValues();
        return;
    }
    showValues(population);
}

// What was typed moves into the first empty cell before it, so individuals stay contiguous
// while typing; gaps left by deletions elsewhere are kept.
void TparvexForm::closeUpEditedRow(int column, int row) {
    for (int i = fixedColumnCount; i < column; ++i) {
        if (!cellText(i, row).isEmpty())
            continue;
        setCellText(i, row, cellText(column, row));
        setCellText(column, row, QString());
        return;
    }
}

diversity::Individual TparvexForm::readIndividual(int row) const {
    diversity::Individual individual;
    for (int column = fixedColumnCount; column <= lastColumn(); ++column) {
        const QString text = cellText(column, row);
        if (isCharacterCell(text))
            individual.push_back(cellByte(text));
    }
    return individual;
}

diversity::Population TparvexForm::readPopulationNumberingRows() {
    diversity::Population population;
    for (int row = 0; row < rowCount(); ++row) {
        diversity::Individual individual = readIndividual(row);
        if (individual.empty()) {
            setCellText(0, row, QString());
            continue;
        }
        population.push_back(std::move(individual));
        setCellText(0, row, QString::number(population.size()));
    }
    return population;
}

void TparvexForm::showValues(const diversity::Population& population) {
    setValueCaption(ui->populationDiversityDisplayLabel,
                    valueText(diversity::substringDiversity(population)));
    const std::optional<double> nucleotide = diversity::nucleotideDiversity(population);
    setValueCaption(ui->nucleotideDiversityDisplayLabel,
                    nucleotide ? valueText(*nucleotide) : QString());
}

void TparvexForm::blankValues() {
    setValueCaption(ui->populationDiversityDisplayLabel, QString());
    setValueCaption(ui->nucleotideDiversityDisplayLabel, QString());
}

// --- Painting ----------------------------------------------------------------------------

void TparvexForm::populationStringGridDrawCell(QPainter* canvas, int column, int row,
                                               const QStyleOptionViewItem& cell) {
    normaliseCell(column, row);

    const bool isFixed = column < fixedColumnCount;
    const bool isSelected = cell.state.testFlag(QStyle::State_Selected);
    const QString text = cellText(column, row);
    QBrush brush = isSelected ? cell.palette.highlight() : cell.palette.base();
    if (isFixed)
        brush = cell.palette.button();
    else if (!text.isEmpty())
        brush = QBrush(QColor(255, 255, 0));
    canvas->fillRect(cell.rect, brush);

    QFont font = cell.font;
    font.setPointSize(10);
    font.setBold(true);
    canvas->setFont(font);
    canvas->setPen(isSelected && !isFixed ? cell.palette.color(QPalette::HighlightedText)
                                          : QColor(0, 0, 0));
    canvas->setClipRect(cell.rect);
    canvas->drawText(cell.rect, 0, text);
}

// Trimming and closing up leave what a row reads as unchanged, except for a text that starts
// with a blank: it reads as a blank character until it is trimmed to a lone blank and taken
// out. The values then follow once this paint pass is over, as they follow a change under the
// editor; a pass that leaves every individual as it was recomputes nothing.
void TparvexForm::normaliseCell(int column, int row) {
    const QString text = cellText(column, row);
    const bool trims = column >= fixedColumnCount && text.size() > firstCharacterLength(text);
    if (!trims && text != loneBlank)
        return;
    const diversity::Individual before = readIndividual(row);
    trimToFirstCharacter(column, row);
    closeUpLoneBlank(column, row);
    if (readIndividual(row) != before)
        queueRecompute();
}

// One recompute, after the paint pass, however many cells of the pass changed the population.
void TparvexForm::queueRecompute() {
    if (recomputeQueued)
        return;
    recomputeQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            recomputeQueued = false;
            populationStringGridSetEditText(0, 0, QString());
        },
        Qt::QueuedConnection);
}

void TparvexForm::trimToFirstCharacter(int column, int row) {
    if (column < fixedColumnCount)
        return;
    const QString text = cellText(column, row);
    const qsizetype length = firstCharacterLength(text);
    if (text.size() > length)
        setCellText(column, row, text.left(length));
}

// A lone blank is taken out of its row: the cells after it move one to the left. The moved
// cells are repainted even where their text happens to be unchanged, so that a chain of blanks
// is taken out one by one until none is left.
void TparvexForm::closeUpLoneBlank(int column, int row) {
    if (cellText(column, row) != loneBlank)
        return;
    for (int k = column; k < lastColumn(); ++k)
        setCellText(k, row, cellText(k + 1, row));
    setCellText(lastColumn(), row, QString());
    QTableWidget* grid = ui->populationStringGrid;
    const QRect moved = grid->visualRect(grid->model()->index(row, column))
                            .united(grid->visualRect(grid->model()->index(row, lastColumn())));
    grid->viewport()->update(moved);
}

// --- Commands ----------------------------------------------------------------------------

void TparvexForm::clearAllButtonClick() {
    for (int row = 0; row < rowCount(); ++row)
        for (int column = 0; column <= lastColumn(); ++column)
            setCellText(column, row, QString());
    blankValues();
    ui->populationStringGrid->setFocus();
}

void TparvexForm::clearRowButtonClick() {
    const int row = currentRow();
    if (row < 0)
        return;
    for (int column = 0; column <= lastColumn(); ++column)
        setCellText(column, row, QString());
    populationStringGridSetEditText(0, row, QString());
    ui->populationStringGrid->setFocus();
}

void TparvexForm::popupMenuCopyRowItemClick() {
    const int row = currentRow();
    if (row < 0)
        return;
    copiedRow.clear();
    for (int column = fixedColumnCount; column <= lastColumn(); ++column) {
        const QString text = cellText(column, row);
        if (!text.isEmpty())
            copiedRow.push_back(firstCodePoint(text));
    }
}

void TparvexForm::popupMenuPasteRowItemClick() {
    const int row = currentRow();
    if (row < 0)
        return;
    int start = fixedColumnCount;
    while (start <= lastColumn() && !cellText(start, row).isEmpty())
        ++start;
    for (std::size_t k = 0; k < copiedRow.size() && start + static_cast<int>(k) <= lastColumn();
         ++k)
        setCellText(start + static_cast<int>(k), row, textOfCodePoint(copiedRow[k]));
    populationStringGridSetEditText(0, row, QString());
}

// --- Instruction text and About ----------------------------------------------------------

void TparvexForm::FormCreate() {
    QTableWidget* grid = ui->populationStringGrid;
    if (visibleColumnWidth(0) == visibleColumnWidth(1))
        setVisibleColumnWidth(0, visibleColumnWidth(1) + widenedFixedColumnExtra);

    QStringList lines;
    for (std::string_view line : instructionLines)
        lines.append(QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size())));
    const int startRow = 0;
    writeLinesToGrid(startRow, lines);
    populationStringGridSetEditText(0, startRow, QString());
    grid->setCurrentCell(static_cast<int>(lines.size()) + startRow - linesBelowCurrentCell,
                         lastColumn());
}

void TparvexForm::writeLinesToGrid(int startRow, QStringList lines) {
    const int lineCount = static_cast<int>(lines.size());
    for (int row = startRow; row < startRow + lineCount && row < rowCount(); ++row) {
        const QString& line = lines.at(row - startRow);
        const int lineLength = static_cast<int>(line.size());
        for (int column = fixedColumnCount; column < lineLength + 1 && column <= lastColumn();
             ++column) {
            const QString character = line.mid(column - 1, 1);
            setCellText(column, row, character == loneBlank ? tabCell : character);
        }
    }
}

void TparvexForm::aboutButtonClick() {
    clearAllButtonClick();
    FormCreate();
}
