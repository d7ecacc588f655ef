/*
 * Answers Qt's queries from the stored rows: the title serves as display and accessible text, and
 * the subtitle as the accessible description. Group titles lack the enabled and selectable flags.
 */
#include "features/lists/overview_rows_model.h"

namespace pw {

QVariant OverviewRowsModel::data(const QModelIndex& index, int role) const
{
    // Only valid top-level indexes get data.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const OverviewRow& shown = row(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return shown.title;
    case Qt::AccessibleDescriptionRole:
        return shown.subtitle;
    default:
        return {};
    }
}

Qt::ItemFlags OverviewRowsModel::flags(const QModelIndex& index) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return Qt::NoItemFlags;
    if (!row(index.row()).tile())
        return Qt::ItemNeverHasChildren;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

} // namespace pw
