// Material replacement lines: every pair read must be two names without a path separator of the other kind.
#include <mapdoclib/document/mapdocutilities.h>

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	CUtlVector<MaterialReplacement_t> pairs;
	ParseMaterialReplacements(reinterpret_cast<const char*>(data), static_cast<int64>(size), &pairs);
	for (const MaterialReplacement_t& pair : pairs)
	{
		if (!pair.m_From.Get() || !*pair.m_From.Get() || std::strchr(pair.m_From.Get(), '\\'))
			std::abort();
		if (pair.m_To.Get() && std::strchr(pair.m_To.Get(), '\\'))
			std::abort();
	}
	return 0;
}
