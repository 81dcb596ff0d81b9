// Activities of sequences, the per-model activity table, the modifier weights file and the weighted choice.
#include <toolrenderutils/activities.h>

#include <toolrenderutils/animationservices.h>
#include <toolrenderutils/modellib/model.h>
#include <toolrenderutils/modellib/sequence.h>

#include <plinth0/filesystem.h>
#include <plinth0/hashes.h>
#include <plinth0/keyvalues.h>
#include <plinth0/logging.h>
#include <plinth0/strtools_text.h>
#include <plinth0/uniformrandomstream.h>
#include <plinth0/utlbuffer.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// A sequence's activity weight as a whole number. Weights are outside data: the magnitude is clamped to the int32
// range before it is converted (NaN counts as 0), so no weight converts out of range.
int32 WholeActivityWeight(float weight)
{
	const float magnitude = std::fabs(weight);
	// NaN fails every comparison, so the negated test catches it. The sign is dropped and the
	// fraction cut off: -2.7 gives 2, 0.4 gives 0, and infinity gives the cap.
	if (!(magnitude >= 0.0f))
		return 0;
	// The largest float below 2^31.
	constexpr float kLargest = 2147483520.0f;
	return int32(std::min(magnitude, kLargest));
}

// Uniform in [0, total - 1] from the process-wide stream; totals above the int32 range take two draws.
int64 RandomWeightBelow(int64 total)
{
	if (total - 1 <= int64(std::numeric_limits<int32>::max()))
		return RandomInt(0, int32(total - 1));
	// Two 31-bit draws form one 62-bit number, which the remainder brings below the total. With
	// high 1, low 5 and a total of 3,000,000,000 the result is 2,147,483,653.
	const uint64 high = uint64(RandomInt(0, std::numeric_limits<int32>::max()));
	const uint64 low = uint64(RandomInt(0, std::numeric_limits<int32>::max()));
	return int64(((high << 31) | low) % uint64(total));
}

CActivityModifierWeights& ProcessWeights()
{
	static CActivityModifierWeights s_Weights;
	return s_Weights;
}
// Set by the first load attempt, even a failed one, so a missing file is not read again until
// ResetActivityModifierWeights.
bool s_bWeightsTried = false;

const char* ActivityNameOf(const ISequence* sequence)
{
	const char* name = sequence->GetActivityName(0);
	return name ? name : "";
}

// Resolves a valid sequence when its resolved bit is clear; returns its activity index.
int32 ResolvedActivity(const CModel* model, int32 index)
{
	ISequence* sequence = model->GetSequence(index);
	if (!sequence->HasFlag(kSequenceActivityResolved))
		ResolveSequenceActivity(model, index);
	return sequence->GetActivityIndex(0);
}
} // namespace

CUtlSymbolTable& GetActivityModifierSymbols()
{
	static CUtlSymbolTable s_Symbols(0, 16, true);
	return s_Symbols;
}

void ResolveSequenceActivity(const CModel* model, int32 index)
{
	// Without a model there is no sequence to store into.
	if (!model)
		return;
	if (!model->IsValidSequence(index))
	{
		// The sequence this index would reach is another one: nothing is stored.
		Msg("Bad sequence in GetSequenceActivityName() for model '%s'!\n", model->GetName() ? model->GetName() : "");
		return;
	}
	ISequence* sequence = model->GetSequence(index);
	// The bit is set before the lookup, so ResolvedActivity tries a sequence once whatever comes
	// of it. An empty name leaves the index as it was; without an animation system -1 is stored
	// and stays while the bit is set.
	sequence->SetFlag(kSequenceActivityResolved);
	const char* name = ActivityNameOf(sequence);
	if (!*name)
		return;
	int32 activity = -1;
	if (IAnimationSystem* animation = GetAnimationSystem())
	{
		activity = animation->LookupActivity(name);
		if (activity == -1)
			activity = animation->RegisterActivity(name);
	}
	sequence->SetActivityIndex(activity);
}

// Takes the first sequence whose activity name matches, ignoring case, and resolves it if needed.
// The result is 0 without a model, but -1 without a name or a match.
int32 FindActivityByName(const CModel* model, const char* name)
{
	if (!model)
		return 0;
	if (!name)
		return -1;
	for (int32 i = model->GetFirstSequence(); i != -1; i = model->GetNextSequence(i))
	{
		if (!Z_stricmp_fast(ActivityNameOf(model->GetSequence(i)), name))
			return ResolvedActivity(model, i);
	}
	return -1;
}

bool CActivityModifierWeights::ReadFromText(const char* text, int32 length, CUtlSymbolTable& symbols)
{
	// Cleared first, so any failure below leaves an empty, unloaded table instead of the previous
	// weights.
	Clear();
	if (!text || length < 0)
		return false;
	KeyValues* root = new KeyValues("ACTIVITY WEIGHTS");
	const bool parsed = root->LoadFromText(kActivityModifierWeightsFile, text, length);
	if (parsed)
	{
		for (const KeyValues* key = root->GetFirstSubKey(); key; key = key->GetNextKey())
		{
			ActivityModifierWeight_t weight;
			weight.m_Symbol = symbols.AddString(key->GetName());
			weight.m_nWeight = key->GetInt(nullptr, 0);
			m_Weights.AddToTail(weight);
		}
		m_bLoaded = true;
	}
	root->deleteThis();
	return parsed;
}

bool CActivityModifierWeights::ReadFromFile(IBaseFileSystem* fileSystem, CUtlSymbolTable& symbols)
{
	Clear();
	if (!fileSystem)
		return false;
	CUtlBuffer buffer;
	if (!fileSystem->ReadFile(kActivityModifierWeightsFile, "MOD", buffer))
		return false;
	return ReadFromText(static_cast<const char*>(buffer.Base()), buffer.TellMaxPut(), symbols);
}

// Leaves *weight alone when the symbol is absent; FindBestSequences counts on this to keep its
// default of 10. The first of duplicate symbols wins.
bool CActivityModifierWeights::Find(CUtlSymbol symbol, int32* weight) const
{
	for (const ActivityModifierWeight_t& entry : m_Weights)
	{
		if (entry.m_Symbol == symbol)
		{
			*weight = entry.m_nWeight;
			return true;
		}
	}
	return false;
}

void CActivityModifierWeights::Clear()
{
	m_Weights.RemoveAll();
	m_bLoaded = false;
}

const CActivityModifierWeights& LoadActivityModifierWeights()
{
	if (!s_bWeightsTried)
	{
		s_bWeightsTried = true;
		ProcessWeights().ReadFromFile(g_pFullFileSystem, GetActivityModifierSymbols());
	}
	return ProcessWeights();
}

void ResetActivityModifierWeights()
{
	ProcessWeights().Clear();
	s_bWeightsTried = false;
}

int32 CActivityToSequenceMap::BucketOf(int32 activity)
{
	return int32(HashIntJenkins32(uint32(activity)) & uint32(kBucketCount - 1));
}

ActivitySequenceRecord_t* CActivityToSequenceMap::FindRecord(int32 activity)
{
	for (ActivitySequenceRecord_t& record : m_ActivityTable[BucketOf(activity)])
	{
		if (record.m_nActivity == activity)
			return &record;
	}
	return nullptr;
}

const ActivitySequenceRecord_t* CActivityToSequenceMap::FindRecord(int32 activity) const
{
	return const_cast<CActivityToSequenceMap*>(this)->FindRecord(activity);
}

// The first pass over the sequences counts them per activity, the records then get consecutive
// ranges, and the second pass fills those ranges. Counts of 2 and 3 give ranges starting at 0 and
// 2, five entries in all. A map that already has entries is left as it is, so later changes to the
// sequences do not reach it.
void CActivityToSequenceMap::Build(const CModel* model)
{
	if (!model || m_SequenceEntries.Count() > 0 || model->GetFirstSequence() == -1)
		return;
	m_pModel = model;
	for (int32 i = model->GetFirstSequence(); i != -1; i = model->GetNextSequence(i))
	{
		const int32 activity = ResolvedActivity(model, i);
		if (activity < 0)
			continue;
		const int32 weight = WholeActivityWeight(model->GetSequence(i)->GetActivityWeight(0));
		if (ActivitySequenceRecord_t* record = FindRecord(activity))
		{
			++record->m_nEntryCount;
			// This sum takes the whole weight as it is, while entries are raised to at least 1
			// below: a weight of 0.4 adds 0 here but becomes 1 in its entry.
			// SelectWeightedSequence draws from the sum of entry weights instead.
			record->m_nTotalWeight += weight;
		}
		else
		{
			ActivitySequenceRecord_t added;
			added.m_nActivity = activity;
			added.m_nEntryCount = 1;
			added.m_nTotalWeight = weight;
			m_ActivityTable[BucketOf(activity)].AddToTail(added);
		}
	}
	int32 entryCount = 0;
	for (CUtlVector<ActivitySequenceRecord_t>& bucket : m_ActivityTable)
	{
		for (ActivitySequenceRecord_t& record : bucket)
		{
			record.m_nFirstEntry = entryCount;
			entryCount += record.m_nEntryCount;
		}
	}
	m_SequenceEntries.SetCount(entryCount);
	for (ActivitySequenceEntry_t& entry : m_SequenceEntries)
		entry = ActivitySequenceEntry_t();
	// Each record's own fill count stands for the per-activity counter; it is rebuilt as the entries are placed.
	CUtlVector<int32> placed;
	// Used sparsely: a record's counter sits at the index of its first entry. Each record has at
	// least one entry, so no two share a slot, and the slots in between are neither set nor read.
	placed.SetCount(entryCount);
	for (CUtlVector<ActivitySequenceRecord_t>& bucket : m_ActivityTable)
	{
		for (ActivitySequenceRecord_t& record : bucket)
			placed[record.m_nFirstEntry] = 0;
	}
	for (int32 i = model->GetFirstSequence(); i != -1; i = model->GetNextSequence(i))
	{
		const ISequence* sequence = model->GetSequence(i);
		const int32 activity = sequence->GetActivityIndex(0);
		const ActivitySequenceRecord_t* record = activity >= 0 ? FindRecord(activity) : nullptr;
		if (!record)
			continue;
		int32& counter = placed[record->m_nFirstEntry];
		ActivitySequenceEntry_t& entry = m_SequenceEntries[record->m_nFirstEntry + counter];
		entry.m_nSequence = i;
		entry.m_nWeight = std::max(WholeActivityWeight(sequence->GetActivityWeight(0)), 1);
		++counter;
	}
}

// Collects the entries with the highest score, as offsets from the record's first entry. A
// sequence qualifies only when the matches number as many as its own modifiers; wanted modifiers
// it lacks cost nothing. With A, B and C wanted and no weights file, a sequence with A and B
// scores 1 + 10 + 10 = 21 and beats one without modifiers, which scores 1. A record can be
// returned with no entries.
const ActivitySequenceRecord_t* CActivityToSequenceMap::FindBestSequences(int32 activity, CUtlSymbolTable& symbols,
	const CUtlSymbol* modifiers, int32 count, CUtlVector<int32>& entries, int64* totalWeight) const
{
	*totalWeight = 0;
	entries.RemoveAll();
	if (m_SequenceEntries.Count() == 0 || !m_pModel)
		return nullptr;
	const CActivityModifierWeights& weights = LoadActivityModifierWeights();
	const ActivitySequenceRecord_t* record = FindRecord(activity);
	if (!record)
		return nullptr;
	// Scores add weights from the file, so they are summed in 64 bits like the sequence weights.
	int64 best = -1;
	for (int32 j = 0; j < record->m_nEntryCount; ++j)
	{
		const ActivitySequenceEntry_t& entry = m_SequenceEntries[record->m_nFirstEntry + j];
		const ISequence* sequence = m_pModel->GetSequence(entry.m_nSequence);
		const int32 entryCount = sequence->GetActivityEntryCount();
		// Entry 0 is the activity itself; modifiers start at 1. Here -1 marks a sequence whose
		// modifiers have not matched yet, and the first match counts from 1 instead.
		int64 score = entryCount > 1 ? -1 : 1;
		int32 matched = 0;
		for (int32 k = 0; modifiers && k < count; ++k)
		{
			const char* wanted = symbols.String(modifiers[k]);
			for (int32 e = 1; e < entryCount; ++e)
			{
				const char* own = sequence->GetActivityName(e);
				if (Z_stricmp_fast(own ? own : "", wanted))
					continue;
				++matched;
				int32 weight = 10;
				// The text is looked up again in the shared table because the weights were read
				// with its symbols, while the symbols parameter may be a different table.
				if (weights.IsLoaded())
					weights.Find(GetActivityModifierSymbols().AddString(wanted), &weight);
				score = (score == -1 ? 1 : score) + weight;
			}
		}
		if (matched != entryCount - 1 || score <= 0)
			continue;
		if (score < best)
			continue;
		// Equal scores gather side by side; a higher one discards what was collected, including
		// its weight sum.
		if (score > best)
		{
			best = score;
			entries.RemoveAll();
			*totalWeight = 0;
		}
		entries.AddToTail(j);
		*totalWeight += entry.m_nWeight;
	}
	return record;
}

CActivityToSequenceMap* GetActivityToSequenceMap(const CModel* model)
{
	if (!model)
		return nullptr;
	if (!model->m_pActivityMap)
		model->m_pActivityMap = new CActivityToSequenceMap;
	// Called on every request: it returns at once when the map has entries, while a model whose
	// sequences have no activity is walked again.
	model->m_pActivityMap->Build(model);
	return model->m_pActivityMap;
}

void DestroyActivityToSequenceMap(CActivityToSequenceMap* map)
{
	delete map;
}

int32 SelectWeightedSequence(const CModel* model, int32 activity, const CUtlSymbol* modifiers, int32 count)
{
	if (!model || model->GetFirstSequence() == -1)
		return -1;
	// A lone sequence without modifiers is settled here without a map. One with modifiers goes on,
	// since those have to match too.
	if (model->GetSequenceCount() == 1)
	{
		const int32 own = model->IsValidSequence(0) ? ResolvedActivity(model, 0) : 0;
		if (own != activity)
			return -1;
		if (model->GetSequence(0)->GetActivityEntryCount() < 2)
			return 0;
	}
	const CActivityToSequenceMap* map = GetActivityToSequenceMap(model);
	CUtlVector<int32> entries;
	int64 total = 0;
	const ActivitySequenceRecord_t* record =
		map->FindBestSequences(activity, GetActivityModifierSymbols(), modifiers, count, entries, &total);
	if (!record || entries.Count() == 0 || total <= 0)
		return -1;
	// The pick falls into one of the entry weights laid end to end. With weights 3, 1 and 2 the
	// total is 6; a pick of 4 passes the first (1 left) and the second (0 left) and lands on the
	// third. Stopping at the last entry keeps position in range.
	int64 pick = RandomWeightBelow(total);
	int32 position = 0;
	while (position < entries.Count() - 1)
	{
		const int32 weight = map->GetEntry(record->m_nFirstEntry + entries[position]).m_nWeight;
		if (pick < weight)
			break;
		pick -= weight;
		++position;
	}
	return map->GetEntry(record->m_nFirstEntry + entries[position]).m_nSequence;
}
