// Password verifications per second on one core, with the server's own hashing code: the floor of a sign-in.
//   server_hash_bench [SECONDS]
#include "auth/passwords.h"

#include <sodium.h>

#include <chrono>
#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (sodium_init() < 0)
        return 1;
    const double seconds = argc > 1 ? std::stod(argv[1]) : 3.0;
    const std::string hash = pws::hashPassword("bench password 0123456789");
    const auto started = std::chrono::steady_clock::now();
    int verified = 0;
    double elapsed = 0;
    while (elapsed < seconds) {
        if (!pws::verifyPassword(hash, "bench password 0123456789"))
            return 1;
        ++verified;
        elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }
    std::printf("password_verify_1_core %.1f verifies/s\n", verified / elapsed);
    return 0;
}
