// Reading a whole file back, for the tests and fuzz targets.
#pragma once

#include <string>

#include <unistd.h>

// Everything in the file open at fd, from its start.
inline std::string read_all(int fd)
{
    std::string s;
    lseek(fd, 0, SEEK_SET);
    char buf[1 << 16];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;)
        s.append(buf, static_cast<std::size_t>(n));
    return s;
}
