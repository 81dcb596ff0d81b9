// Bytes as the text of an entity's "model_state" or "bodygroups" key: parsed into a model state and into body-group
// choices, then assigned, set and read back. Besides the sanitizers: a second assignment of the same state reports
// no material-group or state-word change, and every parsed choice can be read back by its name.
#include <toolrenderutils/modellib/modelstate.h>

#include <cstdlib>
#include <string>

namespace
{
void Check(bool condition)
{
	if (!condition)
		std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size == 0)
		return 0;
	const uint8 mode = data[0];
	const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

	CModelState parsed;
	parsed.Parse(text.c_str());
	parsed.SetStateWord(uint32(mode) * 0x01010101u);
	CBodyGroupChoices choices;
	choices.FromText(text.c_str());

	CModelState state;
	if (mode & 1)
		state.SetBodyGroupChoices(choices);
	state.Assign(parsed);
	Check((state.Assign(parsed) & (MODEL_STATE_CHANGED_MATERIAL_GROUP | MODEL_STATE_CHANGED_STATE_WORD)) == 0);
	state.AssignBodyGroupChoices(choices);
	for (const BodyGroupChoice_t& entry : choices)
	{
		// The first entry of a name wins a lookup.
		Check(choices.GetChoice(entry.m_Name) == state.m_BodyGroupChoices.GetChoice(entry.m_Name));
		state.GetBodyGroupChoice(entry.m_Name.Get());
	}
	uint32 word = 0;
	state.GetStateWord(word);
	Check(word == uint32(mode) * 0x01010101u);
	return 0;
}
