// What a smart-prop node stores about its evaluations: per-element settings keyed by element path (seed, chosen
// option, locator adjustments) and the values of the definition's exposed parameters.
#pragma once

#include <keyvalues3/keyvalues3.h>
#include <plinth0/utlintstring.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>
#include <smartprops/smartproptypes.h>

#include <climits>

class CKV3TransferLoadContext;
class CKV3TransferSaveContext;
struct SmartPropLocatorConfig_t;

using SmartPropElementPath_t = CUtlIntString<int32, 6>;

constexpr int32 SMARTPROP_VALUE_UNSET = INT_MIN;

struct SmartPropElementConfig_t
{
	SmartPropElementConfig_t();
	SmartPropElementConfig_t(const SmartPropElementPath_t& path, int32 seed, int32 choiceValue);
	// Copies path, seed, choice value and used flag; starts without locator configurations.
	SmartPropElementConfig_t(const SmartPropElementConfig_t& other);
	// Copies all five fields, locator configurations deeply.
	SmartPropElementConfig_t& operator=(const SmartPropElementConfig_t& other);
	// A move keeps everything: a growing list of records moves them, and must not drop their locators.
	SmartPropElementConfig_t(SmartPropElementConfig_t&& other) noexcept;
	SmartPropElementConfig_t& operator=(SmartPropElementConfig_t&& other) noexcept;
	~SmartPropElementConfig_t();

	SmartPropLocatorConfig_t& FindOrAddLocatorConfig(const char* name);
	// The first of that name is removed and the last moved into its place.
	void RemoveLocatorConfig(const char* name);
	const SmartPropLocatorConfig_t* FindLocatorConfig(const char* name) const;

	void SetRandomSeed(int32 seed) { m_nRandomSeed = seed; }
	void SetChoiceValue(int32 value) { m_nChoiceValue = value; }
	void SetUsed(bool used) { m_bUsed = used; }

	SmartPropElementPath_t m_ElementPath;
	int32 m_nRandomSeed = SMARTPROP_VALUE_UNSET;
	int32 m_nChoiceValue = SMARTPROP_VALUE_UNSET;
	bool m_bUsed = false;
	CUtlVector<SmartPropLocatorConfig_t> m_LocatorConfigs;
};

struct SmartPropParameterValue_t
{
	int32 m_nParameterID = -1;
	CUtlString m_ParameterName;
	KeyValues3 m_Value;

	SmartPropParameterValue_t() = default;
	SmartPropParameterValue_t(const SmartPropParameterValue_t& other) { *this = other; }
	SmartPropParameterValue_t& operator=(const SmartPropParameterValue_t& other);
};

// Jenkins' 32-bit integer hash: the hash of a parameter id.
uint32 HashParameterId(uint32 id);

class CSmartPropParameterValueStore
{
public:
	int FindValueSlotById(int32 id) const;
	bool GetValueById(int32 id, KeyValues3* out) const;
	// Replaces a stored value that differs; false when absent or equal.
	bool SetValueById(int32 id, const KeyValues3& value);
	bool RemoveValueById(int32 id);
	int MatchParameter(const SmartPropParameterDesc_t& desc) const;
	void SyncParameterValues(const CUtlVector<SmartPropParameterDesc_t>& descs);
	void RebuildIdIndex();
	void ResizeValueList(int count);

	int Count() const { return m_Values.Count(); }
	SmartPropParameterValue_t& GetValue(int i) { return m_Values[i]; }
	const SmartPropParameterValue_t& GetValue(int i) const { return m_Values[i]; }
	int AddValue(int32 id, const char* name, const KeyValues3& value);

private:
	struct Slot_t
	{
		uint32 m_nHash = 0x80000000u;
		int32 m_nId = -1;
		int32 m_nPosition = -1;
	};
	int FindSlot(int32 id) const;
	void InsertId(int32 id, int32 position);

	CUtlVector<Slot_t> m_IdIndex;
	int m_nIdCount = 0;
	CUtlVector<SmartPropParameterValue_t> m_Values;
};

struct SmartPropConfiguration_t
{
	SmartPropConfiguration_t() = default;
	SmartPropConfiguration_t(const SmartPropConfiguration_t& other) { *this = other; }
	SmartPropConfiguration_t& operator=(const SmartPropConfiguration_t& other);

	void Load(CKV3TransferLoadContext* context);
	void Save(CKV3TransferSaveContext* context) const;

	void ClearElementConfigs();
	void RebuildPathIndex();
	SmartPropElementConfig_t* FindElementConfig(const SmartPropElementPath_t& path);
	const SmartPropElementConfig_t* FindElementConfig(const SmartPropElementPath_t& path) const;
	const SmartPropLocatorConfig_t* FindLocatorConfig(const SmartPropElementPath_t& path, const char* name) const;
	void RemoveElementConfigs(const SmartPropElementPath_t& path, bool subtree);
	void PurgeStaleElementConfigs();
	// Bit 0 clears seeds, bit 1 choice values, bit 2 removes the locator configurations.
	void ResetElementConfigs(int flags);
	CSmartPropParameterValueStore& GetValueStore() { return m_ParameterValues; }
	const CSmartPropParameterValueStore& GetValueStore() const { return m_ParameterValues; }
	void SyncParameterValues(const CUtlVector<SmartPropParameterDesc_t>& descs) { m_ParameterValues.SyncParameterValues(descs); }

	CUtlVector<SmartPropElementConfig_t> m_ElementConfigs;
	CSmartPropParameterValueStore m_ParameterValues;

private:
	struct PathSlot_t
	{
		uint32 m_nHash = 0x80000000u;
		int32 m_nPosition = -1;
	};
	CUtlVector<PathSlot_t> m_PathIndex;
};

void LoadElementPath(CKV3TransferLoadContext* context, const KeyValues3& array, SmartPropElementPath_t* out);
void SaveElementPath(const SmartPropElementPath_t& path, KeyValues3* out);
