// zsmart text loaded and evaluated. The input is every file of an in-memory set, so nested references to either
// name reach the input itself and cycles are evaluated.
#include <keyvalues3/resourcehandletable.h>
#include <smartprops/smartpropconfiguration.h>
#include <smartprops/smartpropdefinition.h>
#include <smartprops/smartpropevaluationcontext.h>
#include <smartprops/smartpropevaluator.h>
#include <smartprops/smartproplocator.h>
#include <smartprops/smartproppartset.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace
{
// Both accepted paths give the same text, so a definition that names either one is nested in
// itself; any other path is refused, which also takes the loader through failed reads.
class CInputFiles final : public ISmartPropFileSource
{
public:
	explicit CInputFiles(const std::string& text) : m_Text(text) {}
	bool ReadFile(const char* path, CUtlString* text) override
	{
		const std::string name(path);
		if (name != "smartprops/fuzz.zsmart" && name != "smartprops/other.zsmart")
			return false;
		// Set takes a C string, so the loader sees the input only up to its first zero byte.
		text->Set(m_Text.c_str());
		return true;
	}

private:
	std::string m_Text;
};

class CFlatHost final : public CSmartPropEvaluator
{
public:
	bool Trace(const SmartPropTraceRequest_t& request, SmartPropTraceResult_t& result) override
	{
		// Every trace hits halfway along its length: from the origin along (0, 0, -1) with
		// distance 100 the hit is (0, 0, -50).
		result.m_vPosition = request.m_vStart + request.m_vDirection * (request.m_flDistance * 0.5f);
		result.m_vNormal = Vector{0.0f, 0.0f, 1.0f};
		return true;
	}
	bool AllowsExperimentalNodeSets() override { return true; }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	const std::string text(reinterpret_cast<const char*>(data), size);
	CInputFiles files(text);
	CResourceHandleTable handles;
	CSmartPropDefinitionLoader loader(&files, &handles);
	const SmartPropDefinitionResource_t* definition = loader.Load("smartprops/fuzz.zsmart");
	if (!definition)
		return 0;
	CFlatHost host;
	CUtlVector<SmartPropElementConfig_t> configs;
	CUtlVector<SmartPropLocator_t> locators;
	{
		CSmartPropPartSet parts;
		SmartPropEvaluationRequest_t request;
		request.m_pHost = &host;
		request.m_pDefinition = definition;
		request.m_pElementConfigs = &configs;
		request.m_pLocatorsOut = &locators;
		EvaluateSmartPropDefinition(request, parts);
		// Copying and transforming run on whatever parts the input produced. Nothing is compared
		// here, so this target finds only crashes and failed checks inside the library.
		CSmartPropPartSet copy(parts);
		copy.Transform(CTransform());
	}
	return 0;
}
