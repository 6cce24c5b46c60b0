// The program's own source, with its main renamed so that a test can link
// its own, and what the tests need to run a check in every form.  Include it
// in one file of a test executable only.
#pragma once
#define STR2INTS_SWITCHABLE 1   // the tests set the form that runs
#define main str2ints_main
#include "../test.cpp"   // NOLINT(bugprone-suspicious-include): the program is one file, included whole
#undef main

#include <vector>

namespace {

[[maybe_unused]] const char *const form_names[] = {"plain", "sse2", "avx2", "avx512", "neon"};

// The forms this build has and this processor can run, the plain one first.
[[maybe_unused]] std::vector<form> forms_here()
{
    std::vector<form> f;
    for (const form x : widening) {
        f.push_back(x);
        if (x == best_form())
            break;
    }
    return f;
}

// Runs check.template operator()<F>(f) in every form f here, F its steps,
// with f chosen for whatever the check runs of the program; the best form is
// chosen again after, also when a check leaves early.
template <typename fn>
[[maybe_unused]] void in_every_form(fn &&check)
{
    struct restore {
        ~restore() { chosen = best_form(); }
    } r;
    for (const form f : forms_here()) {
        chosen = f;
        with_form(f, [&]<typename F>() { check.template operator()<F>(f); });
    }
}

} // namespace
