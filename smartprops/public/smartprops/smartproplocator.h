// Editable handles created during an evaluation (locators, sizers, rotators) and the stored user adjustments
// that the next evaluation applies to them.
#pragma once

#include <mathlib/transform.h>
#include <plinth0/bufferstring.h>
#include <plinth0/utlintstring.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

// Describes the handles an evaluation creates and the adjustments stored for them, and declares
// the functions that combine the two. A SmartPropLocator_t carries the initial values of one
// handle under a key made of element path and name. The Compute functions take that handle with
// its SmartPropLocatorConfig_t and give the resulting transform, extents or value, so the initial
// values have to be set before they are called.
class CKV3TransferLoadContext;
class CKV3TransferSaveContext;
class KeyValues3;

using SmartPropElementPath_t = CUtlIntString<int32, 6>;

enum SmartPropLocatorKind_t : int32
{
	SMARTPROP_LOCATOR = 1,
	SMARTPROP_LOCATOR_SIZER = 2,
	SMARTPROP_LOCATOR_ROTATOR = 3,
};

// Flags bits: what the user may adjust.
enum : uint32
{
	// Separate bits, so they combine with OR: position and rotation together are 2 | 4 = 6.
	SMARTPROP_LOCATOR_FLAG_POSITION = 2,
	SMARTPROP_LOCATOR_FLAG_ROTATION = 4,
	SMARTPROP_LOCATOR_FLAG_SCALE = 8,
};

// The stored adjustment of one handle (in its element's configuration).
struct SmartPropLocatorConfig_t
{
	void Load(CKV3TransferLoadContext& context);
	void Save(CKV3TransferSaveContext& context) const;

	CUtlString m_LocatorName;
	CTransform m_DeltaTransform;
	Vector m_vDeltaMin{0.0f, 0.0f, 0.0f};
	Vector m_vDeltaMax{0.0f, 0.0f, 0.0f};
	float m_flDeltaValue = 0.0f;
};

// Loads and saves the "m_LocatorConfig" array of an element configuration (the current value of the context).
void LoadLocatorConfigArray(CKV3TransferLoadContext& context, const KeyValues3& array, CUtlVector<SmartPropLocatorConfig_t>& out);
void SaveLocatorConfigArray(CKV3TransferSaveContext& context, KeyValues3& array, const CUtlVector<SmartPropLocatorConfig_t>& list);

struct SmartPropLocatorKey_t
{
	SmartPropElementPath_t m_Path;
	CBufferString m_Name;
};

SmartPropLocatorKey_t MakeLocatorKey(const SmartPropElementPath_t& path, const char* name);
bool LocatorKeyEquals(const SmartPropLocatorKey_t& a, const SmartPropLocatorKey_t& b);
// Keys that LocatorKeyEquals accepts have to hash alike, or a hashed lookup would miss the handle.
uint32 HashLocatorKey(const SmartPropLocatorKey_t& key);

struct SmartPropLocator_t
{
	SmartPropLocatorKey_t m_Key;
	int32 m_nKind = SMARTPROP_LOCATOR;
	uint32 m_nFlags = 0;
	CTransform m_Transform;
	Vector m_vSizerInitialMin{0.0f, 0.0f, 0.0f};
	Vector m_vSizerInitialMax{0.0f, 0.0f, 0.0f};
	float m_flRotatorInitialValue = 0.0f;
	float m_flHandleScale = 1.0f;
	// -1 is no valid index, so a handle without one differs from the handle at index 0.
	int32 m_nHandleIndex = -1;
	int32 m_nHandleStyle = 0;
	Vector m_vSizerConstraintMin{0.0f, 0.0f, 0.0f};
	Vector m_vSizerConstraintMax{0.0f, 0.0f, 0.0f};
};

void ApplyLocatorTransformMask(const SmartPropLocator_t& locator, CTransform& transform);
CTransform ComputeLocatorTransform(const SmartPropLocator_t& locator, const SmartPropLocatorConfig_t* config);
void ComputeSizerExtents(const SmartPropLocator_t& locator, const SmartPropLocatorConfig_t* config, Vector& outMin, Vector& outMax);
float ComputeRotatorValue(const SmartPropLocator_t& locator, const SmartPropLocatorConfig_t* config);
// The result is a reference: copy it if it must outlive the locator or the argument.
const CTransform& StoreLocatorTransform(SmartPropLocator_t& locator, const CTransform& transform);
void SetRotatorInitialValue(SmartPropLocator_t& locator, float value);
void SetSizerInitialExtents(SmartPropLocator_t& locator, const Vector& min, const Vector& max);
void SetSizerConstraints(SmartPropLocator_t& locator, const Vector& min, const Vector& max);
// False for the default m_nFlags of 0; a single bit is enough for true.
inline bool HasLocatorFlags(const SmartPropLocator_t& locator) { return locator.m_nFlags != 0; }
