// The program's own source, with its main renamed so that a test can link
// its own.  Include it in one file of a test executable only.
#pragma once
#define STR2INTS_SWITCHABLE 1   // the tests set the form that runs
#define main str2ints_main
#include "../test.cpp"
#undef main
