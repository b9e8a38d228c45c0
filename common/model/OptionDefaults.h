// The values the server gives the application options that the
// administration program's settings pages edit, when neither the defaults
// file nor the options file names them. The server's options and the
// program's settings store both start from these, so that a setting the
// administrator leaves alone means the same to both.
#pragma once

namespace vorlin::option_defaults {

inline constexpr int kInitialTableRows = 25;
inline constexpr int kListImageSize = 40;  // pixels, width and height
inline constexpr int kSMTPPort = 25;
inline constexpr int kSMTPAuthType = 1;    // the default login

}  // namespace vorlin::option_defaults
