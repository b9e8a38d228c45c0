// The shared sample application model of the model tests, built into this
// program too.
#include "tests/objmodel/ObjModelFixtures.cpp"
