// A particle system's named-value table resolving 1,000, 4,000 and 16,000 references to names it does not declare
// (each reference adds its fallback declaration), then every reference again (each found). The cost per reference
// must not grow with the number of names (items/s flat across sizes).
#include <particleslib/particlenamedvalues.h>
#include <pulse_runtime_lib/pulsevaluetype.h>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{
void BM_ResolveUndeclaredNames(benchmark::State& state)
{
	const int count = int(state.range(0));
	std::vector<CParticleNamedValueRef> references(static_cast<size_t>(count));
	for (int i = 0; i < count; ++i)
		references[size_t(i)].SetName(("value_" + std::to_string(i)).c_str());
	const CPulseValueFullType type(PVAL_FLOAT);
	for (auto _ : state)
	{
		CParticleNamedValueTable table;
		table.SetSilent(true);
		for (int pass = 0; pass < 2; ++pass)
			for (CParticleNamedValueRef& reference : references)
				table.ResolveReference(reference, type);
		if (table.GetDeclarationCount() != count || table.GetFallbackCount() != count ||
		    references.back().m_nIndex != count - 1)
		{
			state.SkipWithError("a reference did not resolve to its own fallback");
			break;
		}
	}
	state.SetItemsProcessed(state.iterations() * count * 2);
	state.SetLabel("references");
}

BENCHMARK(BM_ResolveUndeclaredNames)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);
} // namespace
