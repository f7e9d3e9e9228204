// The dialogs' contents. The Hungarian texts are the source; the translator
// installed at start-up answers for them in the "Dialog" context. Texts
// already in English (the buttons, the log's title) are shown as they are, and
// the key legends are the machine's; below each the PC keys that press it, as
// the host's layout labels them.
#include "app/qt/Dialogs.h"

#include "app/Commands.h"
#include "app/qt/KeyLabelsQt.h"
#include "core/Log.h"
#include "machines/KeyTables.h"
#include "tape/Tape.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFrame>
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

// A machine key on the layout dialog: its matrix index, its legends (shifted
// above, plain below) and its width in half keys.
struct MachineKey {
    int index;
    const char* upper;
    const char* lower;
    int span = 2;
};

// A row of keys, and its offset in half keys.
struct KeyRow {
    int halfKeys;
    std::initializer_list<MachineKey> keys;
};

// The HomeLab 4's keyboard as its legends show it, and a space bar below.
const KeyRow homeLabRows[] = {
    { 1,
        { { 17, "!", "1" }, { 18, "\"", "2" }, { 19, "#", "3" }, { 20, "$", "4" }, { 21, "%", "5" },
            { 22, "&", "6" }, { 23, "'", "7" }, { 24, "(", "8" }, { 25, ")", "9" }, { 16, "", "0" },
            { 26, "*", ":" }, { 11, "ALT", "" }, { 1, "BELL", "fel" }, { 0, "TAB", "le" } } },
    { 0,
        { { 13, "F1", "" }, { 53, "Q", "" }, { 60, "W", "" }, { 38, "E", "" }, { 54, "R", "" },
            { 56, "T", "" }, { 62, "Y", "" }, { 57, "U", "" }, { 43, "I", "" }, { 49, "O", "" },
            { 52, "P", "" }, { 51, "Ö", "" }, { 50, "Ó", "" }, { 3, "INS", "bal" }, { 2, "DEL", "jobb" } } },
    { 0,
        { { 14, "F2", "" }, { 33, "A", "" }, { 55, "S", "" }, { 37, "D", "" }, { 40, "F", "" },
            { 41, "G", "" }, { 42, "H", "" }, { 44, "J", "" }, { 45, "K", "" }, { 46, "L", "" },
            { 58, "Ü", "" }, { 32, "^", "" }, { 29, "-", "=" }, { 27, "+", ";" }, { 5, "CR", "" } } },
    { 1,
        { { 9, "SH", "" }, { 63, "Z", "" }, { 61, "X", "" }, { 36, "C", "" }, { 59, "V", "" },
            { 35, "B", "" }, { 48, "N", "" }, { 47, "M", "" }, { 34, "Á", "" }, { 39, "É", "" },
            { 28, "<", "," }, { 30, ">", "." }, { 31, "/", "?" }, { 10, "SH", "" } } },
    { 8, { { 4, "", "SPACE", 12 } } },
};

// The Aircomp's keys as its firmware gives them: one cursor key (down
// shifted), TAB moving right (left shifted), END rubbing out (DEL shifted).
const KeyRow aircompRows[] = {
    { 0,
        { { 32, "~", "`" }, { 17, "!", "1" }, { 18, "@", "2" }, { 19, "#", "3" }, { 20, "$", "4" },
            { 21, "%", "5" }, { 22, "^", "6" }, { 23, "&", "7" }, { 24, "*", "8" }, { 25, "(", "9" },
            { 16, ")", "0" }, { 29, "_", "-" }, { 9, "+", "=" } } },
    { 0,
        { { 11, "\u2190", "TAB" }, { 49, "Q", "" }, { 55, "W", "" }, { 37, "E", "" }, { 50, "R", "" },
            { 52, "T", "" }, { 57, "Y", "" }, { 53, "U", "" }, { 41, "I", "" }, { 47, "O", "" },
            { 48, "P", "" } } },
    { 1,
        { { 33, "A", "" }, { 51, "S", "" }, { 36, "D", "" }, { 38, "F", "" }, { 39, "G", "" },
            { 40, "H", "" }, { 42, "J", "" }, { 43, "K", "" }, { 44, "L", "" }, { 27, ":", ";" },
            { 26, "\"", "'" }, { 13, "CR", "" } } },
    { 0,
        { { 0, "SH", "" }, { 58, "Z", "" }, { 56, "X", "" }, { 35, "C", "" }, { 54, "V", "" },
            { 34, "B", "" }, { 46, "N", "" }, { 45, "M", "" }, { 28, "<", "," }, { 30, ">", "." },
            { 31, "?", "/" }, { 5, "SH", "" }, { 61, "\u2193", "\u2191" } } },
    { 6, { { 8, "INS", "SPACE", 12 }, { 15, "DEL", "END" } } },
};

// The host keys that press matrix key index on the positional keyboard:
// its own, then those of the chords that press it.
QString hostKeysOf(
    int index, const int32_t* table, std::span<const KeyChord> chords, const KeyLabelsQt& labels)
{
    QStringList names;
    if (const int32_t code = table[index])
        names << labels.label(static_cast<HostKey>(code & 0xFF));
    for (const KeyChord& chord : chords)
        if (chord.index == index)
            names << labels.label(chord.key);
    names.removeAll(QString());
    return names.join(' ');
}

} // namespace

QDialog* makeAboutDialog(QWidget* parent)
{
    QDialog* dialog = nullptr;
    QVBoxLayout* layout
        = newDialog(parent, QCoreApplication::translate("Dialog", "A Tumo! programról..."), dialog);
    auto* icon = new QLabel(dialog);
    icon->setPixmap(dialog->style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(32));
    layout->addWidget(icon);
    layout->addWidget(new QLabel(
        QCoreApplication::translate("Dialog", "Tumo! - HomeLab 4 emulátor\n%1 verzió").arg(TUMO_VERSION),
        dialog));
    layout->addWidget(new QLabel("HomeLab 4 and Aircomp emulation for Linux desktops.", dialog));
    layout->addWidget(okButton(dialog));
    return dialog;
}

QDialog* makeKeyboardLayoutDialog(QWidget* parent, bool aircomp, const KeyLabelsQt& labels, bool symbolic)
{
    QDialog* dialog = nullptr;
    QVBoxLayout* layout = newDialog(parent,
        aircomp ? QCoreApplication::translate("Dialog", "Aircomp tasztatúra-kiosztás")
                : QCoreApplication::translate("Dialog", "HomeLab 4 tasztatúra-kiosztás"),
        dialog);
    auto* note = new QLabel(symbolic ? QCoreApplication::translate("Dialog",
                                "A szimbolikus billentyűzet a PC billentyűin írt karaktereket "
                                "adja; alább a gép billentyűi és az alapkiosztás PC billentyűi.")
                                     : QCoreApplication::translate("Dialog",
                                         "Minden gombon fent a gép felirata, alatta a PC billentyű, "
                                         "amely lenyomja."),
        dialog);
    note->setWordWrap(true);
    layout->addWidget(note);
    const int32_t* table = aircomp ? aircompKeyTable.data() : homeLabKeyTable.data();
    const std::span<const KeyChord> chords = aircomp ? aircompKeyChords : homeLabKeyChords;
    QFont small = dialog->font();
    small.setPointSizeF(small.pointSizeF() * 0.8);
    auto* grid = new QGridLayout;
    grid->setSpacing(2);
    int row = 0;
    for (const KeyRow& keys :
        aircomp ? std::span<const KeyRow>(aircompRows) : std::span<const KeyRow>(homeLabRows)) {
        int column = keys.halfKeys;
        for (const MachineKey& key : keys.keys) {
            // A key: its legends above the PC keys that press it. Labels show
            // "&" as it is, which a button would take for a mnemonic.
            auto* cap = new QFrame(dialog);
            cap->setObjectName(QString::number(key.index));
            cap->setFrameStyle(QFrame::Panel | QFrame::Raised);
            auto* inside = new QVBoxLayout(cap);
            inside->setContentsMargins(2, 1, 2, 1);
            inside->setSpacing(0);
            const QString upper = QString::fromUtf8(key.upper);
            const QString lower = QString::fromUtf8(key.lower);
            auto* legend
                = new QLabel(lower.isEmpty() || upper.isEmpty() ? upper + lower : upper + "\n" + lower, cap);
            legend->setObjectName("legend");
            legend->setAlignment(Qt::AlignCenter);
            legend->setFont(small);
            auto* host = new QLabel(hostKeysOf(key.index, table, chords, labels), cap);
            host->setObjectName("host");
            host->setAlignment(Qt::AlignCenter);
            host->setFont(small);
            host->setForegroundRole(QPalette::Link);
            inside->addWidget(legend, 1);
            inside->addWidget(host);
            cap->setFixedHeight(3 * QFontMetrics(small).height() + 6);
            cap->setMinimumWidth(key.span * 21);
            grid->addWidget(cap, row, column, 1, key.span);
            column += key.span;
        }
        ++row;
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
