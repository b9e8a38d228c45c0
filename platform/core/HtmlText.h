// Text inside HTML written by the platform layers themselves (error and
// information pages), apart from the template language's own encoding.
#pragma once

#include <string>
#include <string_view>

namespace vorlin {

// The text with "<", ">", "&" and '"' as character references, so that it
// shows as text inside an element or a quoted attribute.
std::string HtmlEscape(std::string_view text);

}  // namespace vorlin
