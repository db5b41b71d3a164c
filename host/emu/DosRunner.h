// Runs an image as a DOS program in the emulator: loaded behind a PSP, started
// at the MZ entry point with the MZ stack, INT 21h functions 09h (print a
// "$"-terminated string) and 4Ch (end with a code) provided.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

namespace tarn {

struct DosRunResult {
    std::string output;    // every byte printed, as printed
    int exitCode = -1;     // the 4Ch code
};

// HostFault when the file cannot be loaded as a DOS program: no MZ file, a
// relocation outside its load module, more memory than there is. Nothing runs.
void checkDosImage(const std::filesystem::path& image);

// HostFault when the file cannot be loaded (as checkDosImage), or the program
// uses another DOS service, writes outside its memory or runs away.
DosRunResult runDosEntry(const std::filesystem::path& image, std::uint64_t blockBudget = 10'000'000);

}  // namespace tarn
