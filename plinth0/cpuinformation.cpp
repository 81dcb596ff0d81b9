/*
 * Reports two things about the host: which x86 instruction sets it has, gathered once and then
 * shared, and how many processors are usable, asked afresh on each call. The two counts can
 * differ, because only the second looks at the affinity mask.
 */
#include <plinth0/cpuinformation.h>

#include <thread>

#if defined(__linux__)
#include <cerrno>
#include <sched.h>
#endif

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
	// hardware_concurrency gives 0 when the count is unknown; callers can rely on at least 1.
	info.m_nLogicalProcessors = n ? static_cast<int>(n) : 1;
	return info;
}
} // namespace

const CPUInformation& GetCPUInformation()
{
	// A function-local static is initialised once even if several threads arrive together, so
	// later calls only read it.
	static const CPUInformation s_Info = Gather();
	return s_Info;
}

int GetUsableProcessorCount()
{
#if defined(__linux__)
	// The kernel refuses a mask smaller than its own; grow it until the call fits (machines past 1024 CPUs).
	for (int nCpus = 1024; nCpus <= (1 << 16); nCpus *= 2)
	{
		cpu_set_t* set = CPU_ALLOC(nCpus);
		if (!set)
			break;
		const size_t size = CPU_ALLOC_SIZE(nCpus);
		CPU_ZERO_S(size, set);
		const bool ok = sched_getaffinity(0, size, set) == 0;
		const int n = ok ? CPU_COUNT_S(size, set) : 0;
		CPU_FREE(set);
		if (n > 0)
			return n;
		if (ok || errno != EINVAL)
			break;
	}
#endif
	const unsigned n = std::thread::hardware_concurrency();
	return n ? static_cast<int>(n) : 1;
}
