// The processor's SIMD level, chosen once at start-up. Nothing reads it yet: choosing selects no code path.
#pragma once

#include <plinth0/cpuinformation.h>
#include <plinth0/platform.h>

class ICommandLine;

// The level for a processor and command line: 20 with SSE2 only, 30 (SSE3), 40 (SSE4.1), 42 (SSE4.2), 50 (AVX2),
// later features overriding earlier ones; the switches -sse2, -sse3, -sse4 and -avx force 20, 30, 40 and 50.
// 0 when SSE or SSE2 is missing.
int ChooseSimdLevel(const CPUInformation& cpu, const ICommandLine* commandLine);
// Runs once (again only after RequestSimdReselection); ends the program without SSE and SSE2.
void SelectSimdLevel();
void RequestSimdReselection();
// 0 until a level was chosen.
int GetSimdLevel();
