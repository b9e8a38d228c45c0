// Free TCP ports on the loopback interface for servers under test.
#pragma once

namespace vorlin::testing {

// A port that nothing listens on right now (the system picks it); another
// process could take it before the test binds it, which is rare enough.
int FreeLoopbackPort();

}  // namespace vorlin::testing
