// tarnhost's exit codes, the same for every subcommand (tarnhost dos exits
// with the DOS program's own code when the program ran).
#pragma once

namespace tarn {

constexpr int kExitOk = 0;
constexpr int kExitInternalError = 1;   // something tarnhost did not foresee
constexpr int kExitBadInput = 2;        // a bad option, tree, settings file, image or input file
constexpr int kExitRunFailed = 3;       // the plug-in's run failed (a fault, a runaway, a hang-up)

}  // namespace tarn
