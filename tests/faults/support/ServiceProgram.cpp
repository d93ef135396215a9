// The framework tests' helpers for the built server program, shared with the fault tests.
#include "framework/support/ServiceProgram.cpp"
