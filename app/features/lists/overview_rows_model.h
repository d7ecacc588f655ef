#pragma once

#include "features/lists/overview_row.h"
#include "features/lists/rows_model.h"

namespace pw {

// The rows of the workspace overview: group titles, the lists' tiles and the trash's deleted items, reported by
// their difference (RowsModel), so a list changed elsewhere repaints its row alone. A title is no stop for the
// pointer or the keyboard.
class OverviewRowsModel : public RowsModel<OverviewRow> {
    Q_OBJECT
public:
    using RowsModel::RowsModel;

    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
};

} // namespace pw
