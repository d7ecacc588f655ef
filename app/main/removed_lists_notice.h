#pragma once

#include <QString>

#include <string>
#include <vector>

class QWidget;

namespace pw {

// The sentence that tells the user that shared lists were taken from them (`names` as the repository hands them
// out, "" for an unknown name); empty when there are none.
QString removedListsNotice(const QWidget* position, const std::vector<std::string>& names);

} // namespace pw
