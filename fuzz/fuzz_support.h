// What the fuzz targets share: a machine in its power-on state with the console captured, a
// working folder of their own (readers that take a file name read the input from a file there),
// and a check that stops the run with a message when a reader breaks its promise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Resets the machine, captures the console and makes the working folder the current one. Call
// once, from LLVMFuzzerInitialize.
void fuzz_init();

// What the program wrote to its console since the last call (cleared by the call).
std::string fuzz_take_console();

// Writes the bytes to name in the working folder and returns its path.
std::string fuzz_write_file(const char* name, const uint8_t* data, size_t size);

// A broken promise: prints what is wrong and aborts, so libFuzzer keeps the input.
[[noreturn]] void fuzz_fail(const char* what);
#define FUZZ_CHECK(condition) \
  do {                        \
    if (!(condition)) fuzz_fail(#condition); \
  } while (0)
