// The modal dialogs: the about box, the keyboard layout, the log and the tape
// head level. Each is built over the main window and run with exec().
#pragma once

#include <QDialog>

class QLineEdit;
class QSlider;

namespace tumo {

class Tape;

QDialog* makeAboutDialog(QWidget* parent);
class KeyLabelsQt;

// The machine's keyboard, each key with the PC keys that press it on the
// positional keyboard (a note says what the symbolic one does instead).
QDialog* makeKeyboardLayoutDialog(QWidget* parent, bool aircomp, const KeyLabelsQt& labels, bool symbolic);
QDialog* makeLogDialog(QWidget* parent);

// The tape head level: a slider of 0..127 (page 7) and an edit field with the
// offset from 128; OK stores the edit field's figure as the tape's level.
class TapeHeadDlg final : public QDialog {
public:
    TapeHeadDlg(QWidget* parent, Tape& tape);
    QSlider* slider() const { return track; }
    QLineEdit* edit() const { return field; }
    void accept() override;

private:
    Tape& tape;
    QSlider* track;
    QLineEdit* field;
};

} // namespace tumo
