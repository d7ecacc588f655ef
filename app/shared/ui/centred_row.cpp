#include "shared/ui/centred_row.h"

#include <QHBoxLayout>
#include <QWidget>

namespace pw::ui {

QHBoxLayout* centredRow(QWidget* column)
{
    // The column's stretch outweighs the spacers', so they only share what its maximum width leaves over.
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    row->addWidget(column, 1000);
    row->addStretch(1);
    return row;
}

} // namespace pw::ui
