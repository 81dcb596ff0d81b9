#include <plinth0/cpuinformation.h>

#include <thread>

namespace
{
CPUInformation Gather()
{
	CPUInformation info;
#if defined(__x86_64__) || defined(__i386__)
	__builtin_cpu_init();
	info.m_bSSE = __builtin_cpu_supports("sse");
	info.m_bSSE2 = __builtin_cpu_supports("sse2");
	info.m_bSSE3 = __builtin_cpu_supports("sse3");
	info.m_bSSSE3 = __builtin_cpu_supports("ssse3");
	info.m_bSSE41 = __builtin_cpu_supports("sse4.1");
	info.m_bSSE42 = __builtin_cpu_supports("sse4.2");
	info.m_bAVX = __builtin_cpu_supports("avx");
	info.m_bAVX2 = __builtin_cpu_supports("avx2");
	info.m_bPOPCNT = __builtin_cpu_supports("popcnt");
#endif
	const unsigned n = std::thread::hardware_concurrency();
	info.m_nLogicalProcessors = n ? static_cast<int>(n) : 1;
	return info;
}
} // namespace

const CPUInformation& GetCPUInformation()
{
	static const CPUInformation s_Info = Gather();
	return s_Info;
}
