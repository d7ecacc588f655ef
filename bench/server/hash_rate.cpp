// Password verifications per second with the server's own hashing code: the floor of a sign-in. On one core, and on
// THREADS cores at once (what the cores give together is less than THREADS times one core's rate when they share
// caches and memory bandwidth).
//   server_hash_bench SECONDS THREADS   prints password_verify_1_core and password_verify_<THREADS>_cores_together
#include "auth/passwords.h"

#include <sodium.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

// Verifications per second of `threads` threads verifying side by side for `seconds`.
double rate(double seconds, int threads)
{
    const std::string hash = pws::hashPassword("bench password 0123456789");
    std::atomic<long> verified{0};
    const auto started = std::chrono::steady_clock::now();
    const auto until = started + std::chrono::duration<double>(seconds);
    std::vector<std::thread> running;
    for (int i = 0; i < threads; ++i) {
        running.emplace_back([&] {
            while (std::chrono::steady_clock::now() < until) {
                if (pws::verifyPassword(hash, "bench password 0123456789"))
                    ++verified;
            }
        });
    }
    for (auto& thread : running)
        thread.join();
    return static_cast<double>(verified) / std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

} // namespace

int main(int argc, char** argv)
{
    if (sodium_init() < 0 || argc < 3)
        return 1;
    const double seconds = std::stod(argv[1]);
    const int threads = std::stoi(argv[2]);
    std::printf("password_verify_1_core %.1f verifies/s\n", rate(seconds, 1));
    std::printf("password_verify_%d_cores_together %.1f verifies/s\n", threads, rate(seconds, threads));
    return 0;
}
