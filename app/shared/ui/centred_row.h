#pragma once

class QHBoxLayout;
class QWidget;

namespace pw::ui {

// A row in which `column` takes the width up to its maximum and stays centred in what remains.
QHBoxLayout* centredRow(QWidget* column);

} // namespace pw::ui
