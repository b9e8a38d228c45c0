// The in-memory request and response of the module tests, built into this
// test program too.
#include "tests/modules/MemoryWebExchange.cpp"
