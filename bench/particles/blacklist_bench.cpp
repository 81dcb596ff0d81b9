// The particle-system blacklist asked about 4,096 system names (one in eight listed, in another letter case) with
// 1,000, 4,000 and 16,000 names on the list. The cost per question must not grow with the list (items/s flat).
#include <pcf_to_quarn2/pcf_to_quarn2.h>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{
constexpr int kQuestions = 4096;

void BM_BlacklistQuestions(benchmark::State& state)
{
	const int listed = int(state.range(0));
	ClearBlacklistedParticleSystems();
	for (int i = 0; i < listed; ++i)
		AddBlacklistedParticleSystem(("Banned_System_" + std::to_string(i)).c_str());
	std::vector<std::string> questions;
	for (int i = 0; i < kQuestions; ++i)
		questions.push_back(i % 8 == 0 ? "banned_SYSTEM_" + std::to_string(i % listed) : "kept_system_" + std::to_string(i));
	for (auto _ : state)
	{
		int hits = 0;
		for (const std::string& name : questions)
			hits += IsParticleSystemBlacklisted(name.c_str());
		if (hits != kQuestions / 8)
		{
			state.SkipWithError("the blacklist answered wrongly");
			break;
		}
	}
	ClearBlacklistedParticleSystems();
	state.SetItemsProcessed(state.iterations() * kQuestions);
	state.SetLabel("questions");
}

BENCHMARK(BM_BlacklistQuestions)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);
} // namespace
