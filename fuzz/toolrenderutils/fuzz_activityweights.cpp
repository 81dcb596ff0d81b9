// Fuzzed bytes as the activity-modifier weights file: read by the weights reader on its own, then as the process's
// weights file through the file system ("MOD"), and used by a weighted choice among sequences that carry the file's
// first modifier names, asked for with those names. Every choice must be -1 or one of the activity's sequences.
#include "../common/fuzzfilesystem.h"
#include "../common/fuzzscratch.h"

#include <modeltestsupport/testanimationdata.h>
#include <toolrenderutils/activities.h>
#include <toolrenderutils/activityregistry.h>
#include <toolrenderutils/modellib/model.h>

#include <plinth0/logging.h>
#include <plinth0/uniformrandomstream.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// Keeps the process-wide modifier table (which interns every name read) small.
constexpr size_t kMaxInput = 4096;
constexpr int kModifierNames = 4;

class CSilentListener final : public ILoggingListener
{
public:
	void Log(const LoggingContext_t*, const char*) override {}
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size > kMaxInput)
		return 0;
	static const std::string s_Folder = FuzzScratchFolder("activityweights", {"scripts"});
	static CActivityRegistry s_Registry;
	static CSilentListener s_Silent;
	static const bool s_bReady = [] {
		if (!StartFuzzFileSystem(QUARN_BIN_DIR))
			return false;
		g_pFullFileSystem->AddSearchPath(s_Folder.c_str(), "MOD");
		SetAnimationSystem(&s_Registry);
		LoggingSystem_PushLoggingState(false, true);
		LoggingSystem_RegisterLoggingListener(&s_Silent);
		return true;
	}();
	if (!s_bReady)
		std::abort();

	// The reader on its own, over a table of its own.
	{
		CUtlSymbolTable symbols(0, 16, true);
		CActivityModifierWeights weights;
		if (weights.ReadFromText(reinterpret_cast<const char*>(data), int32(size), symbols))
		{
			for (const ActivityModifierWeight_t& weight : weights.GetWeights())
			{
				int32 found = 0;
				if (!weights.Find(weight.m_Symbol, &found))
					std::abort();
			}
		}
		else if (weights.IsLoaded() || weights.GetWeights().Count() != 0)
			std::abort();
	}

	// As the process's weights file.
	FuzzWriteFile(s_Folder + "/" + kActivityModifierWeightsFile, data, size);
	ResetActivityModifierWeights();
	const CActivityModifierWeights& weights = LoadActivityModifierWeights();
	std::vector<std::string> names;
	for (const ActivityModifierWeight_t& weight : weights.GetWeights())
	{
		if (int(names.size()) == kModifierNames)
			break;
		names.emplace_back(GetActivityModifierSymbols().String(weight.m_Symbol));
	}

	// Sequences of one activity: none, each single name, and all names together, with weights from the bytes.
	modeltest::CTestAnimationData animation;
	auto add = [&](const std::vector<std::string>& modifiers, size_t salt) {
		modeltest::CTestSequence& sequence = animation.AddSequence(("s" + std::to_string(salt)).c_str(), nullptr);
		const float weight = size ? float(data[salt % size]) - 100.0f : 1.0f;
		sequence.AddActivityEntry("ACT_FUZZ", weight);
		for (const std::string& modifier : modifiers)
			sequence.AddActivityEntry(modifier.c_str(), 1.0f);
	};
	add({}, 0);
	for (size_t i = 0; i < names.size(); ++i)
		add({names[i]}, i + 1);
	add(names, names.size() + 1);
	CModel model;
	model.m_pAnimationData = &animation;
	const int32 activity = FindActivityByName(&model, "ACT_FUZZ");
	std::vector<CUtlSymbol> requested;
	for (const std::string& name : names)
		requested.push_back(GetActivityModifierSymbols().AddString(name.c_str()));
	RandomSeed(int(size));
	for (int32 count = 0; count <= int32(requested.size()); ++count)
	{
		const int32 chosen = SelectWeightedSequence(&model, activity, requested.data(), count);
		if (chosen != -1 && !model.IsValidSequence(chosen))
			std::abort();
	}
	return 0;
}
