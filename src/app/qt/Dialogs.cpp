// The dialogs' contents. The Hungarian texts are the source; the translator
// installed at start-up answers for them in the "Dialog" context. Texts
// already in English (the buttons, the log's title) are shown as they are, and
// the key legends are the machine's.
#include "app/qt/Dialogs.h"

#include "app/Commands.h"
#include "core/Log.h"
#include "tape/Tape.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QVBoxLayout>

namespace tumo {

namespace {

// A dialog with its title and a column to fill; the OK button comes last.
QVBoxLayout* newDialog(QWidget* parent, const QString& title, QDialog*& dialog)
{
    dialog = new QDialog(parent);
    dialog->setWindowTitle(title);
    return new QVBoxLayout(dialog);
}

// The caption is set by hand because Qt would otherwise supply its own. Accepting ends the
// dialog's exec(), and the dialog owns the button box.
QDialogButtonBox* okButton(QDialog* dialog)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, dialog);
    buttons->button(QDialogButtonBox::Ok)->setText("&OK");
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    return buttons;
}

// The HomeLab 4's keys row by row, each row's offset in half keys.
struct KeyRow {
    int halfKeys;
    std::initializer_list<const char*> legends;
};

// The offsets and widths are grid columns, two to an ordinary key. The second row starts at column
// 2, so Q takes columns 2 and 3 and W takes 4 and 5. The order also fixes each key's object name,
// so inserting a legend renumbers those after it.
const KeyRow keyRows[] = {
    { 0, { "F1", "F2", "!1", "\"2", "#3", "$4", "%5", "&6", "'7", "(8", ")9", "0", "*:", "=-", "BR" } },
    { 2, { "Q", "W", "E", "R", "T", "Z", "U", "I", "O", "P", "@", "INS", "DEL" } },
    { 3, { "A", "S", "D", "F", "G", "H", "J", "K", "L", "+;", "[", "]", "CR" } },
    { 1, { "SH", "Y", "X", "C", "V", "B", "N", "M", "<,", ">.", "?/", "SH", "\u2191" } },
    { 8, { "SPACE", "\u2190", "\u2193", "\u2192" } },
};

} // namespace

QDialog* makeAboutDialog(QWidget* parent)
{
    // newDialog fills this pointer through its reference parameter and returns only the layout.
    // The parent owns the finished dialog, which is returned without being shown.
    QDialog* dialog = nullptr;
    QVBoxLayout* layout
        = newDialog(parent, QCoreApplication::translate("Dialog", "A Tumo! programról..."), dialog);
    auto* icon = new QLabel(dialog);
    icon->setPixmap(dialog->style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(32));
    layout->addWidget(icon);
    layout->addWidget(
        new QLabel(QCoreApplication::translate("Dialog", "Tumo! - HomeLab 4 emulátor\n2.2b verzió"), dialog));
    layout->addWidget(new QLabel("HomeLab 4 and Aircomp emulation for Linux desktops.", dialog));
    layout->addWidget(okButton(dialog));
    return dialog;
}

QDialog* makeKeyboardLayoutDialog(QWidget* parent)
{
    QDialog* dialog = nullptr;
    QVBoxLayout* layout
        = newDialog(parent, QCoreApplication::translate("Dialog", "HomeLab 4 tasztatúra-kiosztás"), dialog);
    auto* grid = new QGridLayout;
    grid->setSpacing(2);
    // The numbering runs on across the rows: F1 is 1012, BR is 1026 and Q on the next row is 1027.
    int id = 1012;
    for (int row = 0; row < static_cast<int>(std::size(keyRows)); ++row) {
        int column = keyRows[row].halfKeys;
        for (const char* legend : keyRows[row].legends) {
            auto* key = new QPushButton(QString::fromUtf8(legend), dialog);
            key->setObjectName(QString::number(id++));
            // Push buttons in a dialog are auto-default, so without this Enter could press a
            // legend instead of OK.
            key->setAutoDefault(false);
            key->setFocusPolicy(Qt::NoFocus);
            // The view compares the characters, not the pointers. The space bar starts at column 8
            // and spans 12, which puts the left arrow at column 20.
            const int span = std::string_view(legend) == "SPACE" ? 12 : 2;
            grid->addWidget(key, row, column, 1, span);
            column += span;
        }
    }
    layout->addLayout(grid);
    layout->addWidget(okButton(dialog));
    return dialog;
}

QDialog* makeLogDialog(QWidget* parent)
{
    QDialog* dialog = nullptr;
    QVBoxLayout* layout = newDialog(parent, "Log", dialog);
    auto* text = new QPlainTextEdit(dialog);
    text->setObjectName("log");
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // The log may not exist, and then the pane stays empty. The text is copied once, so lines
    // logged while the dialog is open do not appear in it.
    if (Log* log = Log::instance())
        text->setPlainText(QString::fromUtf8(log->text()));
    layout->addWidget(text);
    layout->addWidget(okButton(dialog));
    dialog->resize(640, 400);
    return dialog;
}

// The tape is kept by reference and must outlive the dialog. The slider and the field are linked
// one way: moving the slider rewrites the field, but typing in the field leaves the slider where
// it was.
TapeHeadDlg::TapeHeadDlg(QWidget* parent, Tape& device)
    : QDialog(parent)
    , tape(device)
    , track(new QSlider(Qt::Horizontal, this))
    , field(new QLineEdit(this))
{
    setWindowTitle(QCoreApplication::translate("Dialog", "Magnófej beállítása"));
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(
        QCoreApplication::translate("Dialog",
            "Itt állítható be a beolvasott WAV minta komparálási szintje. A beállított értékhez "
            "képest detektálja a magnóemulációs programrész a bemenet fel és lefutó éleit. Az "
            "alapérték 0, változtatni akkor érdemes, ha a minta nagyon túlvezérelt és/vagy zajos."),
        this);
    text->setWordWrap(true);
    layout->addWidget(text);
    // The range has to come before the value: a slider starts with 0 to 99, so an offset of 120
    // set first would be cut to 99.
    track->setRange(0, 127);
    track->setPageStep(7);
    const int offset = tapeHeadOffset(tape.level());
    track->setValue(offset);
    // The slider's signal is not connected yet, so the field gets its first figure here.
    field->setText(QString::number(offset));
    layout->addWidget(track);
    layout->addWidget(field);
    connect(
        track, &QSlider::valueChanged, this, [this](int value) { field->setText(QString::number(value)); });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText("&OK");
    buttons->button(QDialogButtonBox::Cancel)->setText("&Cancel");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// Reads the field, not the slider, so a typed figure counts even if the slider shows another. The
// level is stored before the base class closes the dialog, so it is in place when exec() returns.
// Cancel goes to reject and leaves the tape as it was.
void TapeHeadDlg::accept()
{
    tape.setLevel(tapeHeadLevel(field->text().toStdString()));
    QDialog::accept();
}

} // namespace tumo
