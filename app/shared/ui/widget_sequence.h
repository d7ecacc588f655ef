#pragma once

#include <vector>

class QBoxLayout;
class QWidget;

namespace pw::ui {

// Makes the widgets of `layout` (followed by one stretch) the sequence `wanted`, moving, adding and hiding only
// what differs from `shown`, the sequence it holds now, which becomes `wanted`. Widgets that stay keep their
// layout items and so the sizes those remember: a long column changes in one place without measuring every row
// again.
void showSequence(QBoxLayout* layout, std::vector<QWidget*>& shown, const std::vector<QWidget*>& wanted);

} // namespace pw::ui
