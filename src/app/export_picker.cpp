#include "app/export_picker.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QWidget>

#include <algorithm>
#include <string>
#include <vector>

#include "app/audio_export.h"

namespace kelvo::app {

ExportFormatPicker::ExportFormatPicker(QFileDialog* panel, AudioFormat format) : QObject(panel), panel_(panel) {
    auto* row = new QWidget(panel);
    row->setObjectName("exportFormatRow");
    auto* line = new QHBoxLayout(row);
    line->setSpacing(8);
    line->setContentsMargins(20, 10, 20, 10);
    line->addWidget(new QLabel("Format:", row));
    popup_ = new QComboBox(row);
    popup_->setObjectName("exportFormat");
    const std::vector<std::string> titles = exportFormatTitles();
    for (std::size_t i = 0; i < titles.size(); ++i)
        popup_->addItem(QString::fromStdString(titles[i]), int(audioFormats()[i].format));
    line->addWidget(popup_);
    line->addStretch(1);
    // Qt's own dialog lays its fields out on a grid: the row goes under them, across.
    if (auto* grid = qobject_cast<QGridLayout*>(panel->layout())) grid->addWidget(row, grid->rowCount(), 0, 1, -1);
    else if (panel->layout()) panel->layout()->addWidget(row);
    popup_->setCurrentIndex(std::max(0, popup_->findData(int(format))));
    connect(popup_, &QComboBox::currentIndexChanged, this, [this](int) { apply(); });
    apply();
}

AudioFormat ExportFormatPicker::format() const { return AudioFormat(std::uint8_t(popup_->currentData().toInt())); }

void ExportFormatPicker::choose(AudioFormat format) {
    const int index = popup_->findData(int(format));
    if (index >= 0 && index != popup_->currentIndex()) popup_->setCurrentIndex(index);  // applies
    else apply();
}

void ExportFormatPicker::apply() {
    if (!panel_) return;
    const AudioFormat chosen = format();
    // The name is read first: Qt's dialog puts a new filter's extension on any name it sees one
    // in, "Take.2" too.
    const QStringList typed = panel_->selectedFiles();
    const QFileInfo file(typed.isEmpty() ? QString() : typed.first());
    const QString name = file.isDir() ? QString() : file.fileName();
    // Only the chosen format's files are offered.
    panel_->setNameFilter(QString::fromStdString(exportFilter(chosen)));
    panel_->setDefaultSuffix(QString::fromStdString(audioFormatInfo(chosen).extension));
    if (!name.isEmpty()) panel_->selectFile(QString::fromStdString(exportFileName(name.toStdString(), chosen)));
}

}  // namespace kelvo::app
