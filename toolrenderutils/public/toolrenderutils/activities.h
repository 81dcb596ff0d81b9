// Activities of a model's sequences and the weighted choice among them. A sequence's activity list names its activity
// (entry 0) and its modifiers (entries 1 and up); the activity's name is turned into a process-wide index through the
// animation system's registry, each model keeps a table from activity to its sequences, and a weighted pick chooses
// among the sequences of an activity that best match the modifiers asked for. Main thread only.
#pragma once

#include <plinth0/platform.h>
#include <plinth0/utlsymbol.h>
#include <plinth0/utlvector.h>

class CModel;
class IBaseFileSystem;

// Set on a sequence once its activity index has been looked up.
constexpr uint32 kSequenceActivityResolved = 0x1000;

// The modifier weights, read through the "MOD" search path.
inline constexpr char kActivityModifierWeightsFile[] = "scripts/activity_modifier_weights.txt";

// The process-wide table of modifier names (case-blind): requested modifiers and the weights file's keys.
CUtlSymbolTable& GetActivityModifierSymbols();

// Looks the sequence's activity name up in the animation system's registry (registering a new name) and stores the
// index in the sequence, -1 without an animation system. An empty activity name changes nothing.
void ResolveSequenceActivity(const CModel* model, int32 sequence);
// The activity index of the first sequence whose activity is named so (ignoring case); -1 when none, 0 without a
// model.
int32 FindActivityByName(const CModel* model, const char* name);
// A sequence of the activity that best matches the modifiers (symbols of GetActivityModifierSymbols), picked at
// random in proportion to the sequences' weights through the process-wide random stream; -1 when none qualifies.
int32 SelectWeightedSequence(const CModel* model, int32 activity, const CUtlSymbol* modifiers, int32 count);

struct ActivityModifierWeight_t
{
	CUtlSymbol m_Symbol;
	int32 m_nWeight = 0;
};

// The weights of activity modifiers: one per key directly below the root of the weights file.
class CActivityModifierWeights
{
public:
	// Replaces the table by the keys of a weights file's text, each name interned in symbols and its value read as an
	// integer (0 when it is none); false, the table empty, when the text does not parse.
	bool ReadFromText(const char* text, int32 length, CUtlSymbolTable& symbols);
	// The same from the weights file; false when it cannot be read.
	bool ReadFromFile(IBaseFileSystem* fileSystem, CUtlSymbolTable& symbols);
	bool IsLoaded() const { return m_bLoaded; }
	// The first weight recorded for the symbol; false when the table has none.
	bool Find(CUtlSymbol symbol, int32* weight) const;
	const CUtlVector<ActivityModifierWeight_t>& GetWeights() const { return m_Weights; }
	void Clear();

private:
	CUtlVector<ActivityModifierWeight_t> m_Weights;
	bool m_bLoaded = false;
};

// The process-wide weights: the file is read on the first call only; a missing or unreadable file leaves the table
// empty and is not tried again.
const CActivityModifierWeights& LoadActivityModifierWeights();
// Forgets the table and the try, so that the next call reads the file again (tests; a host that changes its mod).
void ResetActivityModifierWeights();

// The sequences of one activity: entries first .. first + count - 1 of the model's table.
struct ActivitySequenceRecord_t
{
	int32 m_nActivity = -1;
	int32 m_nFirstEntry = 0;
	int32 m_nEntryCount = 0;
	// The sum of the sequences' weights as read (a weight of 0 adds nothing here).
	int64 m_nTotalWeight = 0;
};

struct ActivitySequenceEntry_t
{
	int32 m_nSequence = -1;
	// At least 1.
	int32 m_nWeight = 1;
};

// A model's table from activity to sequences, built once; kept by the model (CModel::m_pActivityMap).
class CActivityToSequenceMap
{
public:
	static constexpr int32 kBucketCount = 8;

	// Fills the table from the model's sequences; nothing when it is filled already or the model has none.
	void Build(const CModel* model);
	// The activity's record (null when the table is empty or has no such activity). entries receives the positions
	// (within the record) of the best-matching sequences and totalWeight their summed weights.
	const ActivitySequenceRecord_t* FindBestSequences(int32 activity, CUtlSymbolTable& symbols,
		const CUtlSymbol* modifiers, int32 count, CUtlVector<int32>& entries, int64* totalWeight) const;
	const ActivitySequenceRecord_t* FindRecord(int32 activity) const;
	int32 GetEntryCount() const { return m_SequenceEntries.Count(); }
	// Valid index.
	const ActivitySequenceEntry_t& GetEntry(int32 index) const { return m_SequenceEntries[index]; }
	const CModel* GetModel() const { return m_pModel; }

private:
	static int32 BucketOf(int32 activity);
	ActivitySequenceRecord_t* FindRecord(int32 activity);

	CUtlVector<ActivitySequenceEntry_t> m_SequenceEntries;
	CUtlVector<ActivitySequenceRecord_t> m_ActivityTable[kBucketCount];
	const CModel* m_pModel = nullptr;
};

// The model's table, built on first use (null without a model).
CActivityToSequenceMap* GetActivityToSequenceMap(const CModel* model);
