// Error messages as the administration program shows them. The shared
// layers (files, INI files, the data layer, value conversion) raise their
// errors in English, since the server logs them; the program is Czech
// throughout, so it says them in Czech. A message of another kind (the
// database's own text, an error already in Czech) is shown as it is.
#pragma once

#include <QString>

#include <exception>
#include <string_view>

namespace vorlin {

// The message in Czech where its English form is known, else unchanged.
QString CzechErrorText(std::string_view message);
QString ErrorText(const std::exception& error);

}  // namespace vorlin
