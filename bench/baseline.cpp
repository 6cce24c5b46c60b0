// The straightforward program, as most people would write it: fgets into the
// 100-character buffer, strtol with clamping and printf for every field.  The
// benchmark's yardstick, and its output must equal str2ints's.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static int convert(const char *field)
{
    const long v = std::strtol(field, nullptr, 10);
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
}

int main()
{
    char line[100];
    while (!std::feof(stdin) && std::fgets(line, sizeof line, stdin) != nullptr) {
        const std::size_t len = std::strlen(line);
        int n = 1;
        for (std::size_t i = 0; i < len; i++) {
            if (line[i] == ' ') {
                line[i] = '\0';
                n++;
            }
        }
        int *values = static_cast<int *>(std::malloc(static_cast<std::size_t>(n) * sizeof(int)));
        std::printf("*%d*", n);
        std::size_t start = 0;
        int k = 0;
        for (std::size_t i = 0; i < len; i++) {
            if (line[i] == '\0') {
                values[k++] = convert(line + start);
                start = i + 1;
            }
        }
        std::printf("*%d*", static_cast<int>(start));
        values[k] = convert(line + start);
        for (int i = 0; i < n; i++)
            std::printf("%d ", values[i]);
        std::putchar('\n');
        std::free(values);
    }
    return 0;
}
