// Arbitrary KeyValues3 text loaded as each particle input class and named-value record (short forms included),
// saved, loaded again from what was saved and saved once more: the two saves must be the same text. Each loaded input
// then answers the preparation queries an operator makes, which must stay within what one input can use.
#include <keyvalues3/kv3file.h>
#include <particleslib/particletransforminput.h>
#include <particleslib/particlevecinput.h>
#include <plinth0/logging.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
CUtlString Text(const KeyValues3& value)
{
	CUtlString text;
	CUtlString error;
	SaveKV3Text_NoHeader(&value, &error, &text);
	return text;
}

template <class T>
void RoundTrip(const KeyValues3& source)
{
	T first;
	first.LoadFromKV3(source);
	KeyValues3 saved;
	first.SaveToKV3(&saved);
	T second;
	second.LoadFromKV3(saved);
	KeyValues3 again;
	second.SaveToKV3(&again);
	if (std::strcmp(Text(saved).Get(), Text(again).Get()) != 0)
		std::abort();
}

// The most control points one input of the class may record: a float input one, a vector input three float inputs'
// worth, a transform input its range over the 64 that exist.
template <class T>
void Prepare(const KeyValues3& source, int32 maxUses)
{
	T input;
	input.LoadFromKV3(source);
	CParticleControlPointUseList uses;
	input.ReportControlPointUsage(uses);
	if (uses.Count() > maxUses)
		std::abort();
	CParticleNamedValueTable table;
	table.SetSilent(true);
	input.BindNamedValues(table);
	if (table.GetDeclarationCount() > 1)
		std::abort();
	int32 counter = 0;
	input.AssignRandomStorage(counter);
	if (counter < 0 || counter > 12)
		std::abort();
	input.MarkPrepared();
	(void)input.IsPerParticle();
	(void)input.GetAttributesRead();
	(void)input.GetInitialAttributesRead();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size > (1 << 16))
		return 0;
	static const bool s_bQuiet = (LoggingSystem_PushLoggingState(false, true), true);
	(void)s_bQuiet;
	KeyValues3 root;
	CUtlString error;
	if (!LoadKV3Text_NoHeader(&root, &error, reinterpret_cast<const char*>(data), int(size), "fuzz"))
		return 0;
	RoundTrip<CParticleFloatInput>(root);
	RoundTrip<CParticleRemapFloatInput>(root);
	RoundTrip<CPerParticleFloatInput>(root);
	RoundTrip<CParticleVecInput>(root);
	RoundTrip<CParticleCollectionVecInput>(root);
	RoundTrip<CParticleTransformInput>(root);
	RoundTrip<CParticleModelInput>(root);
	RoundTrip<ParticleNamedValueConfiguration_t>(root);
	RoundTrip<ParticleNamedValueSource_t>(root);
	RoundTrip<CParticleVariableRef>(root);
	Prepare<CParticleFloatInput>(root, 1);
	Prepare<CPerParticleFloatInput>(root, 1);
	Prepare<CParticleVecInput>(root, 3);
	Prepare<CPerParticleVecInput>(root, 3);
	Prepare<CParticleTransformInput>(root, 65);
	Prepare<CParticleModelInput>(root, 1);
	// The default tests load both sides and compare as records.
	CParticleFloatInputDefaultTestFunc(root, CParticleFloatInput::GetClassDefaults());
	CParticleVecInputDefaultTestFunc(root, CParticleVecInput::GetClassDefaults());
	CParticleTransformInputDefaultTestFunc(root, root);
	CParticleModelInputDefaultTestFunc(root, CParticleModelInput::GetClassDefaults());
	return 0;
}
