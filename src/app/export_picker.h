// The export save dialog's "Format:" popup: one item per export format, and the dialog's file type
// and typed name kept on the chosen format's extension.
#pragma once

#include <QObject>
#include <QPointer>

#include "files/export.h"

class QComboBox;
class QFileDialog;

namespace kelvo::app {

class ExportFormatPicker : public QObject {
public:
    // Adds the row under the dialog's own fields (the dialog must be Qt's own, not the
    // platform's) and applies the format at once.
    ExportFormatPicker(QFileDialog* panel, AudioFormat format);

    AudioFormat format() const;
    void choose(AudioFormat format);
    QComboBox* popup() const { return popup_; }

private:
    void apply();

    QPointer<QFileDialog> panel_;
    QComboBox* popup_ = nullptr;  // owned by the dialog's row
};

}  // namespace kelvo::app
