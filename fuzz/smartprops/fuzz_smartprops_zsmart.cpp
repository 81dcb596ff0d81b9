// zsmart text through the definition loader (the input is both files of an in-memory set, so references to either
// name, cycles included, are reached) and back through save: a saved definition loads and saves to the same text.
#include <keyvalues3/resourcehandletable.h>
#include <smartprops/smartpropdefinition.h>
#include <smartprops/smartproproot.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
class CInputFiles final : public ISmartPropFileSource
{
public:
	explicit CInputFiles(const std::string& text) : m_Text(text) {}
	bool ReadFile(const char* path, CUtlString* text) override
	{
		if (std::strcmp(path, "smartprops/a.zsmart") != 0 && std::strcmp(path, "smartprops/b.zsmart") != 0)
			return false;
		text->Set(m_Text.c_str());
		return true;
	}

private:
	std::string m_Text;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	const std::string text(reinterpret_cast<const char*>(data), size);
	CInputFiles files(text.c_str());
	CResourceHandleTable handles;
	CSmartPropDefinitionLoader loader(&files, &handles);
	const SmartPropDefinitionResource_t* definition = loader.Load("smartprops/a.zsmart");
	if (!definition || !definition->m_pRoot)
		return 0;
	CUtlString saved, error;
	if (!SaveSmartPropRootToText(*definition->m_pRoot, &saved, &error))
		return 0;
	CSmartPropRoot* again = LoadSmartPropRootFromText(saved.Get(), "saved.zsmart", &error);
	if (!again)
		std::abort(); // our own output must parse
	CUtlString savedAgain;
	SaveSmartPropRootToText(*again, &savedAgain, &error);
	if (std::strcmp(saved.Get(), savedAgain.Get()) != 0)
		std::abort(); // a saved definition is a fixed point of load and save
	delete again;
	return 0;
}
