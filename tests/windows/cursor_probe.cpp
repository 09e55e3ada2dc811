// Reads (and with two arguments first sets) the Windows cursor position and prints "x y".
// The black-box test under Wine uses it to see what glideon.exe did to the cursor.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc == 3 && !SetCursorPos(std::atoi(argv[1]), std::atoi(argv[2]))) {
        std::fprintf(stderr, "SetCursorPos failed: %lu\n", GetLastError());
        return 1;
    }
    POINT point{};
    if (!GetCursorPos(&point)) {
        std::fprintf(stderr, "GetCursorPos failed: %lu\n", GetLastError());
        return 1;
    }
    std::printf("%ld %ld\n", point.x, point.y);
    return 0;
}
