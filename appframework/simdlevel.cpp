/*
 * Picks a SIMD level number from the processor's features, lets command-line switches replace it,
 * and stores it for later queries. SelectSimdLevel does this once; a further call chooses again
 * only after RequestSimdReselection. GetSimdLevel returns 0 until a selection has run.
 */
#include <appframework/simdlevel.h>

#include <plinth0/commandline.h>

namespace
{
int s_nSimdLevel = 0;
bool s_bChosen = false;
bool s_bReselect = false;

struct ForcedLevel_t
{
	CUtlStringToken m_Switch;
	int m_nLevel;
};
constexpr ForcedLevel_t s_ForcedLevels[] = {
    {MakeStringToken("-sse2"), 20},
    {MakeStringToken("-sse3"), 30},
    {MakeStringToken("-sse4"), 40},
    {MakeStringToken("-avx"), 50},
};
static_assert(s_ForcedLevels[0].m_Switch.GetHashCode() == 0xFECDB1A0u);
static_assert(s_ForcedLevels[1].m_Switch.GetHashCode() == 0xA58313EAu);
static_assert(s_ForcedLevels[2].m_Switch.GetHashCode() == 0x6E35AE38u);
static_assert(s_ForcedLevels[3].m_Switch.GetHashCode() == 0xB4064E6Au);
} // namespace

int ChooseSimdLevel(const CPUInformation& cpu, const ICommandLine* commandLine)
{
	if (!cpu.m_bSSE || !cpu.m_bSSE2)
		return 0;
	int level = 20;
	if (cpu.m_bSSE3)
		level = 30;
	if (cpu.m_bSSE41)
		level = 40;
	if (cpu.m_bSSE42)
		level = 42;
	if (cpu.m_bAVX2)
		level = 50;
	// The loop has no break, so the last table entry present wins: with both -avx and -sse2 given
	// the level is 50, whatever their order on the command line.
	if (commandLine)
		for (const ForcedLevel_t& forced : s_ForcedLevels)
			if (commandLine->HasParm(forced.m_Switch))
				level = forced.m_nLevel;
	return level;
}

void SelectSimdLevel()
{
	if (s_bChosen && !s_bReselect)
		return;
	const int level = ChooseSimdLevel(GetCPUInformation(), CommandLine());
	if (level == 0)
		Plat_FatalError("SSE and SSE2 are required.");
	s_nSimdLevel = level;
	s_bChosen = true;
	s_bReselect = false;
}

void RequestSimdReselection()
{
	s_bReselect = true;
}

int GetSimdLevel()
{
	return s_nSimdLevel;
}
