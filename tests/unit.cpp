// str2ints called directly, on chunks in its line buffer, in every form that
// this processor can run; the whole filter in process on streams made for
// the path that takes short lines by the window; and the fast steps of the
// program compared with their plain forms.

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model.h"
#include "program.h"
#include "chunk.h"
#include "filter.h"

namespace {

// Runs check.template operator()<F>() in every form here, F its steps, with
// the form's name traced; stops at the first fatal failure, and says
// whether there was none.
template <typename fn>
bool each_form(fn &&check)
{
    in_every_form([&]<typename F>(form f) {
        if (testing::Test::HasFatalFailure())
            return;
        SCOPED_TRACE(std::string("in the form ") + form_names[static_cast<int>(f)]);
        check.template operator()<F>();
    });
    return !testing::Test::HasFatalFailure();
}

struct row {
    const char *name;
    std::string chunk;
    std::int32_t count;
    std::int32_t last;
    std::vector<std::int32_t> values;
};

const std::vector<row> rows = {
    {"four fields", "10 -3 abc 7\n", 4, 10, {10, -3, 0, 7}},
    {"three numbers", "1 2 3\n", 3, 4, {1, 2, 3}},
    {"newline alone", "\n", 1, 0, {0}},
    {"empty text", "", 1, 0, {0}},
    {"two spaces make an empty field", "1  2\n", 3, 3, {1, 0, 2}},
    {"leading space", " 5\n", 2, 1, {0, 5}},
    {"trailing space", "5 \n", 2, 2, {5, 0}},
    {"only spaces", "   ", 4, 3, {0, 0, 0, 0}},
    {"tab is no separator", "1\t2 3\n", 2, 4, {1, 3}},
    {"leading white space skipped", "\t\n\v\f\r7", 1, 0, {7}},
    {"signs and zeros", "+7 -0 0012", 3, 6, {7, 0, 12}},
    {"range edges", "2147483647 -2147483648 2147483648 -2147483649", 4, 34,
     {INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN}},
    {"huge runs clamp", std::string(60, '9') + " -" + std::string(30, '9'), 2, 61,
     {INT32_MAX, INT32_MIN}},
    {"leading zeros do not overflow", std::string(90, '0') + "42", 1, 0, {42}},
    // Runs of seventeen digits whose last sixteen read as a small number.
    {"long runs with small tails", "1" + std::string(15, '0') + "5 -1" + std::string(15, '0') + "5", 2, 18,
     {INT32_MAX, INT32_MIN}},
    {"long runs with small tails, many fields", std::string(8, ' ') + "1" + std::string(15, '0') + "5 -1" +
     std::string(15, '0') + "7" + std::string(40, ' '), 50, 84,
     [] {
         std::vector<std::int32_t> v(50, 0);
         v[8] = INT32_MAX;
         v[9] = INT32_MIN;
         return v;
     }()},
    // Runs of sixteen digits or more that begin with zeros, among fields
    // that are read sixteen digits at a time.
    {"long runs with leading zeros", std::string(47, ' ') + std::string(16, '0') + "12 -" +
     std::string(20, '0') + "42 " + std::string(9, '0'), 50, 90,
     [] {
         std::vector<std::int32_t> v(50, 0);
         v[47] = 12;
         v[48] = -42;
         return v;
     }()},
    {"letters", "abc 12abc", 2, 4, {0, 12}},
    {"lone sign", "- +", 2, 2, {0, 0}},
    {"sign then white space", "-\t5", 1, 0, {0}},
    {"double sign", "--5 +-5", 2, 4, {0, 0}},
    {"no hex, no groups", "0x1f 1,000 1.5 1e3", 4, 15, {0, 1, 1, 1}},
    {"white space then sign", "\t-5 \r+6\r\n", 2, 4, {-5, 6}},
    // One white space byte is skipped like a sign unless a sign or more
    // white space follows; in a short text and a long one.
    {"one white space byte, then anything", "\t7 \t-5 \t\t6 \tx \n5 \r+3 \n", 7, 21, {7, -5, 6, 0, 5, 3, 0}},
    {"one white space byte, then anything, long", "\t7 \t-5 \t\t6 \tx \n5 " + [] {
         std::string s;
         for (int i = 0; i < 6; i++)
             s += "1234567 ";
         return s;
     }() + "\r+3 \n", 13, 69, {7, -5, 6, 0, 5, 1234567, 1234567, 1234567, 1234567, 1234567, 1234567, 3, 0}},
    {"bytes above 127", "\xa0" "5 \xff 5\xb9", 3, 5, {0, 0, 5}},
    {"zero byte ends the text", std::string("1 2\0 3 4\n", 9), 2, 2, {1, 2}},
    {"zero byte first", std::string("\0 1 2", 5), 1, 0, {0}},
    {"99 characters", std::string(49, '1') + " " + std::string(49, '2'), 2, 50,
     {INT32_MAX, INT32_MAX}},
    {"99 spaces", std::string(99, ' '), 100, 99, std::vector<std::int32_t>(100, 0)},
};

TEST(str2ints, table)
{
    for (const row &t : rows) {
        SCOPED_TRACE(t.name);
        each_form([&]<typename>() {
            const call r = run(t.chunk);
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.trace, trace_of(t.count, t.last));
            EXPECT_EQ(r.values, t.values);
            EXPECT_EQ(r.buffer, expected_buffer(t.chunk));
        });
    }
}

// str2ints on chunk in every form here against the model: the trace
// fields, the values and the buffer; false at the first failure.
bool agrees_with_model(const std::string &chunk)
{
    const model::line m = model::split(chunk);
    return each_form([&]<typename>() {
        const call r = run(chunk);
        ASSERT_EQ(r.trace, trace_of(m.count, m.last)) << testing::PrintToString(chunk);
        ASSERT_EQ(r.values, m.values) << testing::PrintToString(chunk);
        ASSERT_EQ(r.buffer, expected_buffer(chunk)) << testing::PrintToString(chunk);
    });
}

// Random chunks rich in the characters that matter, against the model.
TEST(str2ints, matches_model)
{
    using namespace std::string_literals;
    const std::string alphabet = "      0123456789999000--++\t\n\r\v\f\0ax\xff"s;
    std::mt19937 rng(20261215);
    for (int i = 0; i < 200000; i++) {
        std::string chunk;
        const std::size_t len = rng() % 100;
        const bool digits_only = rng() % 4 == 0;  // long runs of digits
        for (std::size_t j = 0; j < len; j++) {
            if (digits_only && rng() % 12 != 0)
                chunk += static_cast<char>('0' + rng() % 10);
            else
                chunk += alphabet[rng() % alphabet.size()];
        }
        if (!agrees_with_model(chunk))
            return;
    }
}

// Chunks of one field, the path of a column of numbers: runs of every
// length with signs, leading zeros, white space, and what may end a line.
TEST(str2ints, one_field_chunks)
{
    std::mt19937 rng(27);
    for (std::size_t len = 0; len < chunkmax; len++)
        for (const char *before : {"", "-", "+", "000", "\t", "\t-", "--"})
            for (const char *after : {"", "\n", "x\n", "\r\n"}) {
                std::string chunk = before;
                for (std::size_t i = 0; i < len; i++)
                    chunk += static_cast<char>('0' + rng() % 10);
                chunk += after;
                if (chunk.size() > chunkmax)
                    continue;
                if (!agrees_with_model(chunk))
                    return;
            }
}

// Short lines of random bytes that matter to a line's fields: numbers with
// signs and leading zeros, empty fields, white space alone or before a
// sign (which must not run on into the next line, right after it in the
// input), carriage returns before the newline, lines of many fields, and
// now and then a zero byte, a line of 63 to 65 or 97 to 100 bytes (99 and
// its newline make two chunks), a line of spaces alone (as many fields as
// a line holds), or a field whose digits end 64 bytes or more past its
// start, so that lines end at every place of a window and the window path
// meets every kind of line it must leave to the one-line path.
std::string short_lines(std::mt19937 &rng, std::size_t size)
{
    using namespace std::string_literals;
    const std::vector<std::string> pieces = {"0", "7", "42", "-5", "+3", "0012", "-0", "2147483648", "-2147483649",
                                             "99999999999999999", " ", " ", "\t", "\t-", "\t\t", "\r", "-", "+", "x",
                                             "\v7", "\f"};
    std::string s;
    while (s.size() < size) {
        const auto kind = static_cast<unsigned>(rng() % 64);
        std::string line;
        if (kind == 0)
            line = std::string(63 + rng() % 3, '1');
        else if (kind == 1)
            line = std::string(97 + rng() % 4, '2');
        else if (kind == 2)
            line = "1 2\0 3"s;
        else if (kind == 3)
            line = std::string(96 + rng() % 4, ' ');
        else if (kind == 4)
            line = "7 \t-" + std::string(60 + rng() % 20, '0') + std::to_string(rng() % 1000) + " 8";
        else if (kind < 8)   // many fields: up to 40, so that a line's values take several lanes
            for (auto n = static_cast<unsigned>(rng() % 40); n-- > 0;)
                line += pieces[rng() % pieces.size()] + " ";
        else
            for (auto n = static_cast<unsigned>(rng() % 5); n-- > 0;)
                line += pieces[rng() % pieces.size()];
        s += line + (rng() % 8 == 0 ? "\r\n" : "\n");
    }
    return s;
}

// The filter in every form on short lines: read whole, cut into small reads
// of random sizes and into reads of every size up to past a window (so that
// what has been read ends at every place of a line and of a window), and
// with a last line without a newline at every place of the first two
// windows.  The streams switch between the window and the one-line path
// wherever a line that the window leaves comes.
TEST(filter, short_lines_by_the_window)
{
    std::mt19937 rng(64);
    const std::string lines = short_lines(rng, 40000);
    std::vector<std::size_t> cuts;
    cuts.reserve(64);
    for (int i = 0; i < 64; i++)
        cuts.push_back(1 + rng() % 100);
    std::vector<std::pair<std::string, std::vector<std::size_t>>> runs;
    for (const auto &sizes : {std::vector<std::size_t>{}, cuts})
        runs.emplace_back(lines, sizes);
    const std::string head = lines.substr(0, 3000);
    for (std::size_t size = 1; size <= windowsize + 70; size += size < 130 ? 1 : 61)
        runs.emplace_back(head, std::vector<std::size_t>{size});
    for (std::size_t at = 0; at < 2 * windowsize + 70; at++)
        runs.emplace_back(lines.substr(0, at) + "-7", std::vector<std::size_t>{});
    each_form([&]<typename F>() {
        for (const auto &[in, sizes] : runs) {
            const filtered r = run_filter(in, sizes);
            ASSERT_EQ(r.status, 0);
            ASSERT_EQ(r.out, model::filter(in))
                << testing::PrintToString(in.substr(0, 300))
                << (sizes.empty() ? " read whole" : " in reads of " + testing::PrintToString(sizes));
        }
    });
}

// Digit runs of every length up to 99, with leading zeros, ended by every
// kind of byte, read a digit at a time and eight at a time; and in every
// form, as a field alone, as one of two in a text shorter than 64 bytes,
// and as the last of a text of 64 bytes or more (where avx2 loads each
// field's digits whole).
TEST(fast, run_value_matches_plain)
{
    std::mt19937 rng(99);
    char buf[linesize + linepad];
    for (int i = 0; i < 200000; i++) {
        std::memset(buf, static_cast<char>(rng()), sizeof buf);
        const std::size_t len = rng() % 100;
        const std::size_t zeros = rng() % 3 == 0 ? rng() % (len + 1) : 0;
        for (std::size_t j = 0; j < len; j++)
            buf[j] = static_cast<char>(j < zeros ? '0' : '0' + rng() % 10);
        if (len < linesize)
            buf[len] = static_cast<char>(rng());
        buf[linesize - 1] = '\0';
        const char *plain = buf;
        const char *fast = buf;
        const std::uint64_t want = run_value_plain(plain);
        ASSERT_EQ(run_value_fast(fast), want) << std::string(buf, len);
        ASSERT_EQ(fast, plain) << std::string(buf, len);
        if (i % 8 != 0)
            continue;
        const std::string digits(buf, static_cast<std::size_t>(plain - buf));
        for (const std::string &chunk : {digits, digits.substr(0, 40) + " 7", std::string(64 - digits.size() % 64, ' ') + digits})
            if (chunk.size() <= chunkmax && !agrees_with_model(chunk))
                return;
    }
}

// The bytes that matter in every position, with the text ending anywhere.
TEST(fast, split_matches_plain)
{
    std::mt19937 rng(5);
    const char bytes[] = {' ', ' ', ' ', '\0', 'a', '1', '\t', '\x20' ^ '\x80', '\xa0', '\x21', '\x1f'};
    for (int i = 0; i < 100000; i++) {
        char a[linesize + linepad];
        for (char &c : a)
            c = bytes[rng() % sizeof bytes];
        const std::size_t len = rng() % linesize;
        a[len] = '\0';
        if (rng() % 4 == 0)  // a zero byte before the terminator ends the text there
            a[rng() % (len + 1)] = '\0';
        char b[sizeof a];
        std::memcpy(b, a, sizeof a);
        text_scan sb;
        const std::int32_t n = plain::steps::split(b, sb);
        const bool ok = each_form([&]<typename F>() {
            char c[sizeof a];
            std::memcpy(c, a, sizeof a);
            typename F::scan sc;
            ASSERT_EQ(F::split(c, sc), n);
            ASSERT_EQ(std::string(c, sizeof c), std::string(b, sizeof b));
            ASSERT_EQ(sc.seps[0], sb.seps[0]);
            ASSERT_EQ(sc.seps[1], sb.seps[1]);
            ASSERT_EQ(sc.len, sb.len);
        });
        if (!ok)
            return;
    }
}

// Lines with and without a newline, cut anywhere, copied over what an
// earlier, longer line left in the buffer: every chunk length with every
// limit, then random lines.
TEST(fast, copy_line_matches_plain)
{
    // The plain copy's bytes and count, against every form's.
    const auto same_copy = [](const char *in, std::size_t lim) {
        char b[linesize + linepad];
        std::memset(b, 'x', sizeof b);
        const std::size_t n = plain::steps::copy(b, in, lim);
        return each_form([&]<typename F>() {
            char a[linesize + linepad];
            std::memset(a, 'x', sizeof a);
            ASSERT_EQ(F::copy(a, in, lim), n);
            ASSERT_EQ(std::string(a, n + 1), std::string(b, n + 1));  // the bytes and the terminator
        });
    };
    for (std::size_t len = 1; len <= chunkmax; len++)
        for (std::size_t lim = 0; lim <= chunkmax; lim++) {
            char in[chunkmax + 128];
            std::memset(in, 'a', sizeof in);
            in[len - 1] = '\n';
            SCOPED_TRACE("len " + std::to_string(len) + " lim " + std::to_string(lim));
            if (!same_copy(in, lim))
                return;
        }
    std::mt19937 rng(11);
    for (int i = 0; i < 100000; i++) {
        char in[chunkmax + 128];
        for (char &c : in)
            c = rng() % 8 == 0 ? '\n' : static_cast<char>('a' + rng() % 3);
        if (!same_copy(in, rng() % (chunkmax + 1)))
            return;
    }
}

// Every way of writing a number, and of writing a line of values.
TEST(fast, put_int_matches_printf)
{
    std::vector<std::int32_t> vs = {0, 1, -1, 9, 10, 99, 100, 999, 1000, INT32_MAX, INT32_MIN, INT32_MIN + 1};
    for (std::int64_t p = 1; p <= 1000000000; p *= 10)
        for (std::int64_t d : {-1, 0, 1})
            for (std::int64_t sign : {-1, 1})
                vs.push_back(static_cast<std::int32_t>(sign * (p + d)));
    std::mt19937 rng(3);
    for (int i = 0; i < 100000; i++)
        vs.push_back(static_cast<std::int32_t>(static_cast<std::uint32_t>(rng() >> (rng() % 32))));
    for (std::int32_t v : vs) {
        char want[16];
        std::snprintf(want, sizeof want, "%d", v);
        char got[32];
        ASSERT_EQ(std::string(got, put_int_fast(got, v)), want);
        ASSERT_EQ(std::string(got, put_int_plain(got, v)), want);
    }
    each_form([&]<typename F>() {
        std::string want;
        // Lines of 1 to 20 values, and of 100, so that every way a line
        // can end within a group of values that are written together occurs.
        std::size_t n = 0;
        for (std::size_t i = 0, line = 0; i < vs.size(); i += n, line++) {
            const std::size_t len = line % 21 == 20 ? 100 : line % 21 + 1;
            n = vs.size() - i < len ? vs.size() - i : len;
            want.clear();
            for (std::size_t j = i; j < i + n; j++)
                want += std::to_string(vs[j]) + ' ';
            out.len = 0;
            put_line<F>(vs.data() + i, static_cast<std::int32_t>(n));
            ASSERT_EQ(std::string(out.buf, out.len), want + '\n');
        }
        out.len = 0;
    });
}

} // namespace
