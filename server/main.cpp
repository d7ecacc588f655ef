#include <cstdio>
#include <string_view>

// The backend stand-in. Its gateway is still to come; for now it only identifies itself.
int main(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--version") {
            std::printf("pemberwick-server %s\n", PEMBERWICK_VERSION_TEXT);
            return 0;
        }
    }
    std::fputs("pemberwick-server: the gateway is not built yet\n", stderr);
    return 2;
}
