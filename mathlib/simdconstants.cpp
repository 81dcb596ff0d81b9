// The SIMD constants are constant-initialised, so they are complete before any dynamic initialiser runs.
#include <mathlib/fltx4.h>
#include <mathlib/transform.h>

#include <plinth0/cpuinformation.h>
#include <plinth0/logging.h>

const fltx4 g_SimdAxisX = {1.0f, 0.0f, 0.0f, 0.0f};
const fltx4 g_SimdAxisY = {0.0f, 1.0f, 0.0f, 0.0f};
const fltx4 g_SimdAxisZ = {0.0f, 0.0f, 1.0f, 0.0f};
const fltx4 g_SimdZero = {0.0f, 0.0f, 0.0f, 0.0f};

const u32x4 g_SimdLaneMasks[4] = {
	{0xFFFFFFFFu, 0u, 0u, 0u},
	{0u, 0xFFFFFFFFu, 0u, 0u},
	{0u, 0u, 0xFFFFFFFFu, 0u},
	{0u, 0u, 0u, 0xFFFFFFFFu},
};

const fltx4 g_NoiseCornerX[2] = {{0, 1, 0, 1}, {0, 1, 0, 1}};
const fltx4 g_NoiseCornerY[2] = {{0, 0, 1, 1}, {0, 0, 1, 1}};
const fltx4 g_NoiseCornerZ[2] = {{0, 0, 0, 0}, {1, 1, 1, 1}};
const fltx4 g_NoiseCornerInvX[2] = {{1, 0, 1, 0}, {1, 0, 1, 0}};
const fltx4 g_NoiseCornerInvY[2] = {{1, 1, 0, 0}, {1, 1, 0, 0}};
const fltx4 g_NoiseCornerInvZ[2] = {{1, 1, 1, 1}, {0, 0, 0, 0}};
const fltx4 g_NoiseCornerSignX[2] = {{-1, 1, -1, 1}, {-1, 1, -1, 1}};
const fltx4 g_NoiseCornerSignY[2] = {{-1, -1, 1, 1}, {-1, -1, 1, 1}};
const fltx4 g_NoiseCornerSignZ[2] = {{-1, -1, -1, -1}, {1, 1, 1, 1}};
const i32x4 g_NoiseCornerOffset[2] = {{0, 1, 1024, 1025}, {1048576, 1048577, 1049600, 1049601}};

const CTransform g_IdentityTransform = CTransform();

void EnsureSimdSupport()
{
	const CPUInformation& cpu = GetCPUInformation();
	if (!cpu.m_bSSE || !cpu.m_bSSE2)
		Plat_FatalError("SSE and SSE2 are required.");
}

namespace
{
// Runs the processor check at start-up; it lives beside the constants so that every user links it in.
struct CSimdSupportCheck
{
	CSimdSupportCheck() { EnsureSimdSupport(); }
} s_SimdSupportCheck;
} // namespace
