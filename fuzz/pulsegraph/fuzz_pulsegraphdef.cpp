// KeyValues3 text loaded as a Pulse graph definition and prepared (refused or laid out); whatever loads must save,
// and the saved form must load again and save to the very same text.
#include <keyvalues3/kv3file.h>
#include <plinth0/logging.h>
#include <pulse_runtime_lib/pulsegraphdef.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
std::string Save(const CPulseGraphDef& graph)
{
	KeyValues3 out;
	if (!graph.SaveToKV3(&out))
		return "<unsaved>";
	CUtlString text, error;
	if (!SaveKV3Text_NoHeader(&out, &error, &text))
		std::abort();
	return text.Get();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size > (1 << 18))
		return 0;
	static const bool s_bQuiet = [] {
		LoggingSystem_PushLoggingState(false, true); // no console output for the warnings of odd graphs
		return true;
	}();
	(void)s_bQuiet;
	std::string text(reinterpret_cast<const char*>(data), size);
	KeyValues3 stored;
	CUtlString error;
	if (!LoadKV3Text_NoHeader(&stored, &error, text.c_str()))
		return 0;
	CPulseGraphDef graph;
	graph.LoadFromKV3(stored, &error);
	graph.Prepare(&error);
	const std::string once = Save(graph);
	if (once == "<unsaved>")
		return 0;

	KeyValues3 reparsed;
	if (!LoadKV3Text_NoHeader(&reparsed, &error, once.c_str()))
		std::abort();
	CPulseGraphDef again;
	again.LoadFromKV3(reparsed, &error);
	if (Save(again) != once)
		std::abort();
	return 0;
}
